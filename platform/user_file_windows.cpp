// The user's files on Windows: file ids and link counts, LockFileEx, a
// temporary file made with CREATE_NEW beside its target and moved over it.
#include "platform/user_file.h"

#include "platform/executable.h"
#include "platform/io_windows.h"
#include "platform/wide_windows.h"
#include "text/temp_names.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace kadrix {

namespace {

Failure win32_failure() { return Failure{errno_from_win32(GetLastError())}; }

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

/// Marks the open file for deletion: it goes when its last handle closes.
bool delete_through(HANDLE h)
{
    FILE_DISPOSITION_INFO gone = {TRUE};
    return SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone) != 0;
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
    int shared = 0;
    for (int i = 0; i < 2 && id; ++i) {
        // A console or NUL is no file on a disk.
        HANDLE h = GetStdHandle(i == 0 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
        if (h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK && file_id_of(h) == id)
            shared |= 1 << i;
    }
    return static_cast<SharedStream>(shared);
}

// ---- a file open ----------------------------------------------

struct OpenFile::Handle {
    // Of a file on a disk, or a TempFile's folder as the prefix of a name in
    // it; empty for a stream, a TempFile's own file, and once it is replaced.
    std::wstring path;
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
    return read_whole(*h, at, buf);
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

// ---- the steps of the new file beside its target ------------------------------

std::string TempSteps::name_in_folder(const std::string& path) { return place_of(path).name; }

std::uint64_t TempSteps::random_bits()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<std::uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15u ^ GetCurrentProcessId();
}

// Nothing is opened: Windows has no calls relative to a folder held open.
Result<OpenFile> TempSteps::open_folder(const std::string& final_path)
{
    auto h = std::make_unique<OpenFile::Handle>();
    h->path = place_of(final_path).folder;
    return OpenFile(std::move(h));
}

// Whole names of kadrix's form, plain files (no folder, no link) that can be
// opened for deletion. A live run's file shares no deletion, and a running
// program's file cannot be deleted: both stay.
void TempSteps::remove_leftovers(const OpenFile& folder, const std::string& base)
{
    const std::wstring& prefix = folder.h_->path;
    const std::wstring pattern = prefix + wide_from_utf8(temp_prefix(base)) + L"*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::wstring> names;
    do {
        // The pattern matches the short 8.3 names too: the long name decides.
        if (is_temp_name(utf8_from_wide(found.cFileName), base))
            names.push_back(prefix + found.cFileName);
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

// It gets the folder's permissions, as every new file on Windows does.
Result<OpenFile> TempSteps::create_file(const OpenFile& folder, const std::string& name, bool)
{
    // DELETE lets Ctrl+C remove it through its own handle, which shares no
    // deletion: its lock, so that no other run takes it for a leftover.
    const std::wstring path = folder.h_->path + wide_from_utf8(name);
    auto h = std::make_unique<OpenFile::Handle>();
    h->access = GENERIC_READ | GENERIC_WRITE | DELETE;
    h->file.reset(
        CreateFileW(path.c_str(), h->access, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    const DWORD why = GetLastError();
    if (!h->file)
        return Failure{why == ERROR_FILE_EXISTS || why == ERROR_ALREADY_EXISTS ? EEXIST
                                                                               : errno_from_win32_open(why, path)};
    return OpenFile(std::move(h));
}

Result<void> TempSteps::take_mode(OpenFile&, const FileLook&) { return {}; }

void TempSteps::start_writeback(OpenFile&, std::uint64_t, std::size_t) {}

namespace {

// Windows neither moves a file over a running program nor removes one, but
// renames it: the old file goes aside under a temporary name of its own,
// which the program's next start removes, and the new one takes its place.
// On a failure the old one is put back.
bool replace_running_program(const std::wstring& folder, const std::string& base, const std::wstring& temp,
                             std::uint64_t bits)
{
    const std::wstring target = folder + wide_from_utf8(base);
    std::wstring aside;
    for (std::uint64_t attempt = 0; aside.empty(); ++attempt) {
        const std::wstring name = folder + wide_from_utf8(temp_name(base, bits + attempt));
        if (MoveFileExW(target.c_str(), name.c_str(), MOVEFILE_WRITE_THROUGH))
            aside = name;
        else if (attempt == 99 || (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS))
            return false;
    }
    if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD why = GetLastError();
    (void)MoveFileExW(aside.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
    SetLastError(why);
    return false;
}

}  // namespace

Result<void> TempSteps::rename_over(const OpenFile& folder, OpenFile& file, const std::string& name,
                                    const std::string& base)
{
    const std::wstring& prefix = folder.h_->path;
    const std::wstring target = prefix + wide_from_utf8(base);
    const std::wstring temp = prefix + wide_from_utf8(name);
    const std::optional<FileId> target_id = id_at(target);
    const bool running = target_id && target_id == id_at(wide_from_utf8(own_path()));
    // A running program is renamed, which its lock allows: it holds on.
    for (OpenFile::Handle* f : locked_files)
        if (!running && f->file && file_id_of(f->file.get()) == target_id) {
            f->file.reset();
            f->path.clear();
        }
    // Moved by its name, which its own handle, sharing no deletion, refuses.
    file.h_->file.reset();
    const bool moved =
        running ? replace_running_program(prefix, base, temp, random_bits())
                : MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    // Held open by another program, say: left as it was.
    return moved ? Result<void>() : win32_failure();
}

void TempSteps::remove(const OpenFile& folder, const OpenFile& file, const std::string& name)
{
    if (!file.h_->file || !delete_through(file.h_->file.get()))
        (void)DeleteFileW((folder.h_->path + wide_from_utf8(name)).c_str());
}

}  // namespace kadrix
