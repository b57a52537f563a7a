// The directory file of a conversion on Windows: a new file beside it, moved
// over it with MoveFileExW; in place when it cannot be replaced; or a stream.
#include "platform/output_file.h"

#include "platform/output_blocks.h"

#include "platform/io_windows.h"
#include "platform/signal_cleanup.h"
#include "platform/wide_windows.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <vector>

namespace kadrix {

namespace {

using Way = OutputWay;

// What Ctrl+C or the closing of the console undoes when it ends the program:
// the temporary file of a replacement is removed, a file written in place is
// given back the latest start and length that reached it whole. The handler
// runs on a thread of its own, so it and every step of the main thread that
// it could cut take this lock; once it has run, the main thread writes
// nothing more. At most one output exists at a time.
SRWLOCK lock = SRWLOCK_INIT;
std::wstring signal_temp_path;
HANDLE signal_temp_handle = nullptr;  // while the temporary file is open
bool cancelled = false;

// The file in place and the state it holds whole, for the handler.
struct WholeInPlace {
    HANDLE file = nullptr;  // nullptr while no file is written in place
    std::vector<std::uint8_t> start;
    std::uint64_t length = 0;
    bool known = false;         // a whole state reached the file
    std::uint64_t on_disk = 0;  // the length whose start the file is known to hold
} in_place;

bool cut_to(HANDLE h, std::uint64_t length);

void undo_on_signal()
{
    Locked guard(lock);
    if (!signal_temp_path.empty()) {
        delete_temp_file(signal_temp_handle, signal_temp_path);
        signal_temp_path.clear();
        cancelled = true;
    } else if (in_place.file != nullptr) {
        if (in_place.known) {
            const bool put = write_whole(in_place.file, in_place.start, 0);
            (void)cut_to(in_place.file, put ? in_place.length : in_place.on_disk);
            (void)FlushFileBuffers(in_place.file);
        }
        in_place.file = nullptr;
        cancelled = true;
    }
}

bool cut_to(HANDLE h, std::uint64_t length)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size))
        return false;
    if (static_cast<std::uint64_t>(size.QuadPart) == length)
        return true;
    FILE_END_OF_FILE_INFO end = {};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
    return SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) != 0;
}

// True for a console's handle (CON, CONOUT$, \\.\CON): its mode can be
// read. That takes read access, which the handle written to may lack, so
// the name is opened again for reading (CON then gives the console's input,
// which tells as well).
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

}  // namespace

struct OutputFile::State : OutputBlocks {
    UniqueHandle file;       // the temporary file, the file in place, or the stream
    std::wstring path;       // the file replaced
    std::wstring temp_path;  // the temporary file; empty once gone
    bool target_on_disk = false;
    bool console = false;  // the output is a console (CON, CONOUT$)
    std::optional<ScopedSignalCleanup> on_signal;

    // Keeps the system's reason for the call that just failed, unless one
    // is kept already; false, for the caller to return.
    bool note_error(DWORD why = GetLastError()) { return keep_error(why != 0 ? errno_from_win32(why) : EIO); }

    bool flush_to_file()
    {
        if (failed)
            return false;
        if (buf.empty())
            return true;
        // In place, the handler of Ctrl+C must find the file between blocks.
        std::optional<Locked> guard;
        if (way == Way::in_place) {
            guard.emplace(lock);
            touched = true;
            if (cancelled) {
                failed = true;
                buf.clear();
                return false;
            }
        }
        if (!write_whole(file.get(), buf, stored, &stored)) {
            note_error();
            failed = true;
        }
        buf.clear();
        // In place, the file holds a whole directory again as soon as this
        // block has reached it.
        if (!failed && way == Way::in_place && mark_length == stored && !put_start_and_cut(mark, mark_length))
            failed = true;
        return !failed;
    }

    // In place, called with the lock held.
    bool put_start_and_cut(std::span<const std::uint8_t> start, std::uint64_t length)
    {
        if (!covers(start, length))
            return note_error(ERROR_WRITE_FAULT);
        if (way == Way::in_place) {
            // Published before it is written, so that an end at any moment
            // leaves a whole file.
            in_place.start.assign(start.begin(), start.end());
            in_place.length = length;
            in_place.known = true;
        }
        if (!write_whole(file.get(), start, 0)) {
            note_error();
            // The start that was there before still holds for its own length.
            if (way == Way::in_place)
                (void)cut_to(file.get(), in_place.on_disk);
            return false;
        }
        if (!cut_to(file.get(), length))
            return note_error();
        if (way == Way::in_place)
            in_place.on_disk = length;
        return true;
    }

    // Closes a replacement's temporary file; false when the system reported
    // an error. The handler of Ctrl+C no longer uses the handle.
    bool close_temp_file()
    {
        {
            Locked guard(lock);
            signal_temp_handle = nullptr;
        }
        return file.close();
    }

    void remove_temp_file()
    {
        (void)close_temp_file();
        Locked guard(lock);
        if (!temp_path.empty() && !cancelled)
            (void)DeleteFileW(temp_path.c_str());
        temp_path.clear();
        signal_temp_path.clear();
    }
};

namespace {

// Creates the temporary file of a replacement beside the file; false when
// the folder takes no new file.
bool open_temp_file(OutputFile::State& s)
{
    remove_abandoned_temp_files(s.path);
    s.on_signal.emplace(undo_on_signal);
    // DELETE lets the handler of Ctrl+C remove it through this handle.
    std::wstring name;
    HANDLE h = create_temp_file(s.path, GENERIC_READ | GENERIC_WRITE | DELETE, name);
    if (h != INVALID_HANDLE_VALUE) {
        s.file.reset(h);
        s.temp_path = name;
        Locked guard(lock);
        signal_temp_path = name;
        signal_temp_handle = h;
        cancelled = false;
        return true;
    }
    s.note_error();
    s.on_signal.reset();
    return false;
}

}  // namespace

namespace {

// No output, with the system's reason for opening path in *error when asked for.
std::unique_ptr<OutputFile> refused(int* error, DWORD why, const std::wstring& path = {})
{
    if (error)
        *error = why != 0 ? errno_from_win32_open(why, path) : EIO;
    return nullptr;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, int* error)
{
    if (path.empty())
        return refused(error, ERROR_FILE_NOT_FOUND);
    std::unique_ptr<State, StateEnd> s(new State());
    s->path = wide_from_utf8(path);
    // The open says whether this user may write the file: a read-only file
    // is refused, not replaced.
    UniqueHandle existing(
        CreateFileW(s->path.c_str(), GENERIC_WRITE, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!existing) {
        DWORD why = GetLastError();
        // No such folder, a folder, a file this user may not write, one held
        // by another program.
        if (why != ERROR_FILE_NOT_FOUND)
            return refused(error, why, s->path);
        if (!open_temp_file(*s))
            return refused(error, GetLastError());
        s->way = Way::replace;
        return std::unique_ptr<OutputFile>(new OutputFile(std::move(s)));
    }

    s->target_on_disk = GetFileType(existing.get()) == FILE_TYPE_DISK;
    if (!s->target_on_disk) {
        // NUL, a pipe: the bytes go out in one piece at the commit.
        s->console = is_console(existing.get(), s->path);
        s->file = std::move(existing);
        s->way = Way::stream;
        return std::unique_ptr<OutputFile>(new OutputFile(std::move(s)));
    }
    s->target = file_id_of(existing.get());
    BY_HANDLE_FILE_INFORMATION info;
    const bool one_name = GetFileInformationByHandle(existing.get(), &info) == 0 || info.nNumberOfLinks <= 1;
    if (one_name && open_temp_file(*s)) {
        s->way = Way::replace;
        return std::unique_ptr<OutputFile>(new OutputFile(std::move(s)));
    }
    // Other names for the file, or a folder that takes no new file: the file
    // is written where it is.
    s->file = std::move(existing);
    s->way = Way::in_place;
    {
        Locked guard(lock);
        in_place = WholeInPlace{};
        in_place.file = s->file.get();
        cancelled = false;
    }
    s->on_signal.emplace(undo_on_signal);
    return std::unique_ptr<OutputFile>(new OutputFile(std::move(s)));
}

void OutputFile::StateEnd::operator()(State* state) const { delete state; }

int OutputFile::shared_standard_stream() const
{
    if (state_->console)
        return 3;
    if (!state_->target)
        return 0;
    const DWORD streams[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 2; ++i) {
        HANDLE h = GetStdHandle(streams[i]);
        if (h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
            file_id_of(h) == state_->target)
            return i + 1;
    }
    return 0;
}

OutputBlocks& OutputFile::blocks() { return *state_; }

const OutputBlocks& OutputFile::blocks() const { return *state_; }

bool OutputFile::write_block() { return state_->flush_to_file(); }

bool OutputFile::send_stream(std::span<const std::uint8_t> bytes)
{
    return write_whole(state_->file.get(), bytes) || state_->note_error();
}

bool OutputFile::close_output() { return state_->file.close() || state_->note_error(); }

OutputFile::Status OutputFile::commit_in_place(bool written, std::span<const std::uint8_t> start, std::uint64_t length)
{
    State& s = *state_;
    bool ok = written;
    {
        Locked guard(lock);
        if (cancelled) {
            ok = false;
        } else {
            s.touched = true;
            ok = s.put_start_and_cut(start, length) && ok;
            ok = (FlushFileBuffers(s.file.get()) || s.note_error()) && ok;
        }
        in_place = WholeInPlace{};
    }
    ok = close_output() && ok;
    s.on_signal.reset();
    return ok ? Status::ok : Status::write_failed;
}

OutputFile::Status OutputFile::commit_replacement(bool written, std::span<const std::uint8_t> start,
                                                  std::uint64_t length)
{
    State& s = *state_;
    // The new file reaches the disk before it is moved in: MOVEFILE_WRITE_THROUGH
    // makes only the move itself last.
    bool ok = written && s.put_start_and_cut(start, length) && (FlushFileBuffers(s.file.get()) || s.note_error());
    ok = (s.close_temp_file() || s.note_error()) && ok;
    Status status = Status::ok;
    {
        SignalsHeld held;
        Locked guard(lock);
        if (!ok || cancelled)
            status = Status::write_failed;
        else if (!MoveFileExW(s.temp_path.c_str(), s.path.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            // Held open by another program (a sharing violation): left as it was.
            s.note_error();
            status = Status::rename_failed;
        } else
            s.temp_path.clear();
    }
    s.remove_temp_file();
    s.on_signal.reset();
    return status;
}

void OutputFile::abandon_in_place(std::span<const std::uint8_t> start, std::uint64_t length)
{
    State& s = *state_;
    // What reached the file cannot be given back: it is left whole, at the
    // state given or else the latest one that reached it.
    Locked guard(lock);
    if (s.touched && !cancelled) {
        if (s.covers(start, length)) {
            (void)s.put_start_and_cut(start, length);
        } else if (in_place.known) {
            const std::vector<std::uint8_t> whole = in_place.start;
            (void)s.put_start_and_cut(whole, in_place.length);
        }
    }
    in_place = WholeInPlace{};
}

void OutputFile::abandon_replacement() { state_->remove_temp_file(); }

void OutputFile::release()
{
    state_->file.reset();
    state_->on_signal.reset();
}

}  // namespace kadrix
