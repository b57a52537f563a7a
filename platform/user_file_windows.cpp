// The user's files on Windows: file ids and link counts, LockFileEx, a
// temporary file made with CREATE_NEW beside its target and moved over it.
#include "platform/user_file.h"

#include "platform/executable.h"
#include "platform/io_windows.h"
#include "platform/signal_cleanup.h"
#include "platform/user_file_windows.h"
#include "platform/wide_windows.h"
#include "text/temp_names.h"

#include <algorithm>
#include <cerrno>

namespace kadrix {

namespace {

constexpr std::size_t block_size = 64 * 1024;

Failure win32_failure()
{
    const DWORD why = GetLastError();
    return Failure{why != 0 ? errno_from_win32(why) : EIO};
}

Result<void> done_or_failure(bool done) { return done ? Result<void>() : Result<void>(win32_failure()); }

/// A name split where its folder ends: the folder as the prefix of a name
/// in it ("" for the current folder), and the name.
struct Place {
    std::wstring folder;
    std::string name;
};

Place place_of(const std::string& path)
{
    const std::size_t cut = path.find_last_of("\\/:");
    const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    return {wide_from_utf8(path.substr(0, start)), path.substr(start)};
}

/// The file at path opened for its attributes alone, which no sharing mode
/// of another program refuses; a folder opens too.
UniqueHandle open_attributes(const std::wstring& path)
{
    return UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

/// Which file on a disk stands at path, if one does.
std::optional<FileId> id_at(const std::wstring& path)
{
    UniqueHandle h = open_attributes(path);
    return h && GetFileType(h.get()) == FILE_TYPE_DISK ? file_id_of(h.get()) : std::nullopt;
}

/// 0 when a new file can be made in folder, else why not: the folder is
/// opened asking for the right to add a file, which the open checks.
int create_error_in(const std::wstring& folder)
{
    const std::wstring name = folder + L".";
    UniqueHandle h(CreateFileW(name.c_str(), FILE_ADD_FILE, share_all, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!h)
        return errno_from_win32_open(GetLastError(), name);
    return GetFileInformationByHandle(h.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? 0
               : ENOTDIR;
}

// True for a console (CON, CONOUT$): its mode can be read. That takes read
// access, which the handle written to may lack, so the name is opened again
// for reading (CON then gives the console's input, which tells as well).
bool is_console(HANDLE h, const std::wstring& path)
{
    DWORD mode;
    if (GetFileType(h) != FILE_TYPE_CHAR)
        return false;
    if (GetConsoleMode(h, &mode))
        return true;
    for (DWORD access : {GENERIC_READ | GENERIC_WRITE, GENERIC_READ}) {
        UniqueHandle again(CreateFileW(path.c_str(), access, share_all, nullptr, OPEN_EXISTING, 0, nullptr));
        if (again && GetConsoleMode(again.get(), &mode))
            return true;
    }
    return false;
}

/// Reads at offset at until buf is full or the file ends: how many bytes.
Result<std::size_t> read_fully(HANDLE h, std::uint64_t at, std::span<std::uint8_t> buf)
{
    std::size_t have = 0;
    while (have < buf.size()) {
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at + have);
        where.OffsetHigh = static_cast<DWORD>((at + have) >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buf.size() - have, 1u << 30));
        if (!ReadFile(h, buf.data() + have, want, &got, &where) && GetLastError() != ERROR_HANDLE_EOF)
            return win32_failure();
        if (got == 0)
            break;
        have += got;
    }
    return have;
}

std::uint64_t random_bits()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15u ^ GetCurrentProcessId();
}

/// Calls make with new temporary names for the file called base in folder
/// until it succeeds on one, or fails for another reason than a name in use.
template <class Make> bool on_a_free_name(const std::wstring& folder, const std::string& base, Make make)
{
    for (std::uint64_t attempt = 0; attempt < 100; ++attempt) {
        if (make(folder + wide_from_utf8(temp_name(base, random_bits() + attempt))))
            return true;
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return false;
}

/// Marks the open file for deletion: it goes when its last handle closes.
bool delete_through(HANDLE h)
{
    FILE_DISPOSITION_INFO gone = {TRUE};
    return SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone) != 0;
}

/// Removes the temporary files of the file called base in folder that ended
/// runs left: whole names of kadrix's form, plain files (no folder, no link)
/// that can be opened for deletion. A live run's file shares no deletion,
/// and a running program's file cannot be deleted: both stay.
void remove_leftovers(const std::wstring& folder, const std::string& base)
{
    const std::wstring pattern = folder + wide_from_utf8(temp_prefix(base)) + L"*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::wstring> names;
    do {
        // The pattern matches the short 8.3 names too: the long name decides.
        if (is_temp_name(utf8_from_wide(found.cFileName), base))
            names.push_back(folder + found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& name : names) {
        UniqueHandle h(CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        BY_HANDLE_FILE_INFORMATION info;
        if (h && GetFileInformationByHandle(h.get(), &info) &&
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
            (void)delete_through(h.get());
    }
}

// ---- the temporary files that Ctrl+C removes --------------------------------
//
// The console handler, on a thread of its own, reads these slots only while
// the main thread holds no SignalsHeld, under which they are filled and
// emptied, and it lets the main thread start no such step again.

constexpr int max_live_temp_files = 4;
struct LiveTemp {
    HANDLE file = nullptr;  // while it is open
    std::wstring name;      // empty for a free slot
};
LiveTemp live_temps[max_live_temp_files];

void remove_temp(HANDLE file, const std::wstring& name)
{
    if (!file || !delete_through(file))
        (void)DeleteFileW(name.c_str());
}

void remove_live_temp_files()
{
    for (const LiveTemp& t : live_temps)
        if (!t.name.empty())
            remove_temp(t.file, t.name);
}

// The handles of this process that hold a lock on a user's file. Windows
// moves no file over one that is open, so the lock of a file about to be
// replaced goes just before the move.
std::vector<OpenFile::Handle*> locked_files;

}  // namespace

// ---- what stands at a name -------------------------------------------------

Result<FileLook> look_at(const std::string& path)
{
    if (path.empty())
        return Failure{ENOENT};
    // Windows moves a new file over a symbolic link, not over its target:
    // the name itself is the one replaced.
    FileLook look;
    look.final_path = path;
    look.create_error = create_error_in(place_of(path).folder);
    const std::wstring wide = wide_from_utf8(path);
    UniqueHandle h = open_attributes(wide);
    if (!h) {
        const DWORD why = GetLastError();
        if (why != ERROR_FILE_NOT_FOUND && why != ERROR_PATH_NOT_FOUND)
            return Failure{errno_from_win32_open(why, wide)};
        look.replaceable = look.create_error == 0;
        return look;
    }
    look.kind = FileKind::stream;  // NUL, CON, a pipe
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(h.get()) != FILE_TYPE_DISK)
        return look;
    if (!GetFileInformationByHandle(h.get(), &info))
        return win32_failure();
    look.id = file_id_of(h.get());
    look.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::folder : FileKind::regular;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
        look.write_error = EACCES;
    look.replaceable = look.kind == FileKind::regular && info.nNumberOfLinks == 1 && look.create_error == 0;
    return look;
}

SharedStream standard_streams_at(const std::string& path)
{
    const std::optional<FileId> id = path.empty() ? std::nullopt : id_at(wide_from_utf8(path));
    bool shared[2] = {false, false};
    for (int i = 0; i < 2 && id; ++i) {
        // A console or NUL is no file on a disk.
        HANDLE h = GetStdHandle(i == 0 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        shared[i] =
            h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK && file_id_of(h) == id;
    }
    return shared[0] && shared[1] ? SharedStream::both
           : shared[0]            ? SharedStream::output
           : shared[1]            ? SharedStream::error
                                  : SharedStream::none;
}

// ---- a file of the user's, open ----------------------------------------------

struct OpenFile::Handle {
    std::wstring path;  // of a file on a disk; empty for a stream, and once the file is replaced
    DWORD access = 0;
    UniqueHandle file;
    std::optional<FileId> id;  // of the file first opened
    bool terminal = false;

    ~Handle() { std::erase(locked_files, this); }

    /// The handle, the name opened again when it was let go: then whatever
    /// file stands there now.
    Result<HANDLE> opened()
    {
        if (!file && !path.empty())
            file.reset(CreateFileW(path.c_str(), access, share_all, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file)
            return path.empty() ? Failure{EBADF} : Failure{errno_from_win32_open(GetLastError(), path)};
        return file.get();
    }

    /// The handle to read and write through: only while it is the file
    /// first opened.
    Result<HANDLE> data()
    {
        Result<HANDLE> h = opened();
        if (h && !path.empty() && file_id_of(*h) != id)
            return Failure{ENOENT};
        return h;
    }
};

OpenFile::OpenFile(std::unique_ptr<Handle> h) : h_(std::move(h)) {}
OpenFile::OpenFile(OpenFile&&) noexcept = default;
OpenFile& OpenFile::operator=(OpenFile&&) noexcept = default;
OpenFile::~OpenFile() = default;

namespace {

Result<OpenFile::Handle*> open_file(const std::string& path, DWORD access, OpenFile::Handle& h)
{
    h.path = wide_from_utf8(path);
    h.access = access;
    h.file.reset(CreateFileW(h.path.c_str(), access, share_all, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h.file)
        return Failure{errno_from_win32_open(GetLastError(), h.path)};
    if (GetFileType(h.file.get()) == FILE_TYPE_DISK) {
        h.id = file_id_of(h.file.get());
    } else {
        h.terminal = is_console(h.file.get(), h.path);
        h.path.clear();
    }
    return &h;
}

}  // namespace

Result<OpenFile> OpenFile::for_writing(const std::string& path)
{
    auto h = std::make_unique<Handle>();
    // Write access alone where reading is refused (CON takes one of them).
    Result<Handle*> opened = open_file(path, GENERIC_READ | GENERIC_WRITE, *h);
    if (!opened)
        opened = open_file(path, GENERIC_WRITE, *h);
    if (!opened)
        return Failure{opened.error()};
    // A file on a disk is not held open until it is next used: Windows moves
    // no file over one that is open, and another program (or kadrix run)
    // may still replace it meanwhile, which the run then finds.
    if (!h->path.empty())
        h->file.reset();
    return OpenFile(std::move(h));
}

Result<OpenFile> OpenFile::for_reading(const std::string& path)
{
    auto h = std::make_unique<Handle>();
    Result<Handle*> opened = open_file(path, GENERIC_READ, *h);
    if (!opened)
        return Failure{opened.error()};
    return OpenFile(std::move(h));
}

std::optional<FileId> OpenFile::id() const { return h_->file ? file_id_of(h_->file.get()) : h_->id; }

bool OpenFile::is_terminal() const { return h_->terminal; }

Result<void> OpenFile::write_at(std::uint64_t at, std::span<const std::uint8_t> bytes)
{
    Result<HANDLE> h = h_->data();
    return h ? done_or_failure(write_whole(*h, bytes, at)) : Failure{h.error()};
}

Result<void> OpenFile::write(std::span<const std::uint8_t> bytes)
{
    Result<HANDLE> h = h_->data();
    return h ? done_or_failure(write_whole(*h, bytes)) : Failure{h.error()};
}

Result<std::size_t> OpenFile::read_at(std::uint64_t at, std::span<std::uint8_t> buf)
{
    Result<HANDLE> h = h_->data();
    if (!h || (h_->access & GENERIC_READ) == 0)
        return Failure{h ? EBADF : h.error()};
    return read_fully(*h, at, buf);
}

Result<void> OpenFile::set_length(std::uint64_t length)
{
    Result<HANDLE> h = h_->data();
    LARGE_INTEGER size;
    if (!h)
        return Failure{h.error()};
    if (GetFileType(*h) != FILE_TYPE_DISK)
        return {};
    if (!GetFileSizeEx(*h, &size))
        return win32_failure();
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return done_or_failure(static_cast<std::uint64_t>(size.QuadPart) == length ||
                           SetFileInformationByHandle(*h, FileEndOfFileInfo, &end, sizeof end));
}

Result<void> OpenFile::sync()
{
    Result<HANDLE> h = h_->data();
    return h ? done_or_failure(FlushFileBuffers(*h)) : Failure{h.error()};
}

Result<void> OpenFile::lock()
{
    // Whatever file stands at the name now is locked, and id() tells which.
    Result<HANDLE> h = h_->opened();
    OVERLAPPED whole = {};
    if (!h)
        return Failure{h.error()};
    if (!LockFileEx(*h, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return win32_failure();
    locked_files.push_back(h_.get());
    return {};
}

// ---- the new file beside its target -----------------------------------------

struct TempFile::Handle {
    std::wstring folder;  // as the prefix of a name in it
    std::string base;     // the target's name
    std::wstring name;    // the temporary file's path; empty once it is gone
    UniqueHandle file;    // open without FILE_SHARE_DELETE: its lock
    int slot = -1;        // in live_temps
    std::vector<std::uint8_t> block;
    std::uint64_t written = 0;  // bytes that reached the file
    int error = 0;
    std::optional<ScopedSignalCleanup> on_signal;

    bool write_block()
    {
        if (error == 0 && !write_whole(file.get(), block, written))
            error = win32_failure().error;
        written += block.size();
        block.clear();
        return error == 0;
    }

    void forget()  // the file is gone or moved: nothing more for Ctrl+C to remove
    {
        SignalsHeld held;
        if (slot >= 0)
            live_temps[slot] = LiveTemp{};
        slot = -1;
        name.clear();
    }
};

TempFile::TempFile(std::unique_ptr<Handle> h) : h_(std::move(h)) {}
TempFile::TempFile(TempFile&&) noexcept = default;
TempFile& TempFile::operator=(TempFile&&) noexcept = default;

TempFile::~TempFile()
{
    if (h_)
        discard();
}

Result<TempFile> TempFile::create(const std::string& final_path, bool)
{
    // It gets the folder's permissions, as every new file on Windows does.
    auto h = std::make_unique<Handle>();
    Place place = place_of(final_path);
    if (place.name.empty() || place.name == "." || place.name == "..")
        return Failure{EISDIR};
    h->folder = std::move(place.folder);
    h->base = std::move(place.name);
    remove_leftovers(h->folder, h->base);
    h->on_signal.emplace(remove_live_temp_files);
    SignalsHeld held;
    for (int i = 0; i < max_live_temp_files && h->slot < 0; ++i)
        if (live_temps[i].name.empty())
            h->slot = i;
    if (h->slot < 0)
        return Failure{EMFILE};
    // DELETE lets Ctrl+C remove it through its own handle, which shares no
    // deletion: no other run takes it for a leftover.
    const bool made = on_a_free_name(h->folder, h->base, [&h](const std::wstring& name) {
        h->file.reset(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        h->name = name;
        return static_cast<bool>(h->file);
    });
    if (!made)
        return Failure{errno_from_win32_open(GetLastError(), h->name)};
    live_temps[h->slot] = LiveTemp{h->file.get(), h->name};
    h->block.reserve(block_size);
    return TempFile(std::move(h));
}

bool TempFile::write(std::span<const std::uint8_t> bytes)
{
    Handle& h = *h_;
    h.block.insert(h.block.end(), bytes.begin(), bytes.end());
    return h.block.size() < block_size ? h.error == 0 : h.write_block();
}

Result<void> TempFile::write_at(std::uint64_t at, std::span<const std::uint8_t> bytes)
{
    if (!h_->write_block())
        return Failure{h_->error};
    return done_or_failure(write_whole(h_->file.get(), bytes, at));
}

Result<void> TempFile::read_at(std::uint64_t at, std::span<std::uint8_t> buf)
{
    if (!h_->write_block())
        return Failure{h_->error};
    Result<std::size_t> got = read_fully(h_->file.get(), at, buf);
    return !got ? Failure{got.error()} : *got == buf.size() ? Result<void>() : Failure{EIO};
}

int TempFile::error() const { return h_->error; }

namespace {

// Windows neither moves a file over a running program nor removes one, but
// renames it: the old file goes aside under a temporary name of its own,
// which the program's next start removes, and the new one takes its place.
// On a failure the old one is put back.
bool replace_running_program(const std::wstring& folder, const std::string& base, const std::wstring& temp)
{
    const std::wstring target = folder + wide_from_utf8(base);
    std::wstring aside;
    if (!on_a_free_name(folder, base, [&](const std::wstring& name) {
            aside = name;
            return MoveFileExW(target.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        }))
        return false;
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD why = GetLastError();
    (void)MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    SetLastError(why);
    return false;
}

}  // namespace

Result<void> TempFile::keep(const FileLook*)
{
    Handle& h = *h_;
    if (!h.write_block() || !FlushFileBuffers(h.file.get())) {
        const Failure why = h.error != 0 ? Failure{h.error} : win32_failure();
        discard();
        return why;
    }
    SignalsHeld held;
    const std::wstring target = h.folder + wide_from_utf8(h.base);
    const std::optional<FileId> target_id = id_at(target);
    const bool running = target_id && target_id == id_at(wide_from_utf8(own_path()));
    // A running program is renamed, which its lock allows: it holds on.
    for (OpenFile::Handle* f : locked_files)
        if (!running && f->file && file_id_of(f->file.get()) == target_id) {
            f->file.reset();
            f->path.clear();
        }
    // Moved by its name, which its own handle, sharing no deletion, refuses.
    h.file.reset();
    live_temps[h.slot].file = nullptr;
    const bool moved =
        running ? replace_running_program(h.folder, h.base, h.name)
                : MoveFileExW(h.name.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (!moved) {
        // Held open by another program, say: left as it was.
        const Failure why = win32_failure();
        discard();
        return why;
    }
    h.forget();
    h.on_signal.reset();
    return {};
}

void TempFile::discard()
{
    Handle& h = *h_;
    SignalsHeld held;
    if (!h.name.empty()) {
        remove_temp(h.file ? h.file.get() : nullptr, h.name);
        h.forget();
    }
    h.file.reset();
    h.on_signal.reset();
}

void remove_set_aside_executable()
{
    const std::string self = own_path();
    if (self.empty())
        return;
    const Place place = place_of(self);
    remove_leftovers(place.folder, place.name);
}

}  // namespace kadrix
