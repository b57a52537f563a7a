// Replacing a file whole on Windows: a new file beside it, flushed, moved in
// with MoveFileExW; the running executable is first renamed aside.
#include "platform/replace_file.h"
#include "platform/replace_file_windows.h"

#include "platform/executable.h"
#include "platform/files.h"
#include "platform/io_windows.h"
#include "platform/signal_cleanup.h"
#include "platform/wide_windows.h"

#include <cerrno>
#include <optional>
#include <vector>

namespace kadrix {

namespace {

// Ctrl+C and the closing of the console run their handler on a thread of
// its own while the main thread may be committing: the commit and the
// removal of the temporary file take this lock, and a removal before the
// commit cancels it. One replacement is under way at a time.
SRWLOCK lock = SRWLOCK_INIT;
std::wstring signal_temp_path;
HANDLE signal_temp_handle = nullptr;  // while the temporary file is open
bool cancelled = false;

// The temporary file is open without FILE_SHARE_DELETE, which is its lock
// against a later /C that clears leftovers: the handler marks it for
// deletion through its own handle, and it goes when the program ends.
void remove_temp_file()
{
    Locked guard(lock);
    if (!signal_temp_path.empty()) {
        delete_temp_file(signal_temp_handle, signal_temp_path);
        signal_temp_path.clear();
        cancelled = true;
    }
}

// The last steps of a replacement, one program at a time in this session.
class Turn {
public:
    Turn() : mutex_(CreateMutexW(nullptr, FALSE, L"Local\\kadrix-file-replacement"))
    {
        held_ = mutex_ && WaitForSingleObject(mutex_.get(), INFINITE) != WAIT_FAILED;
    }
    ~Turn()
    {
        if (held_)
            (void)ReleaseMutex(mutex_.get());
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    UniqueHandle mutex_;
    bool held_ = false;
};

std::optional<FileId> id_of_path(const std::wstring& path)
{
    UniqueHandle h(CreateFileW(path.c_str(), 0, share_all, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return h ? file_id_of(h.get()) : std::nullopt;
}

// Where the running executable goes while its new copy takes its place.
std::wstring set_aside_path_of(const std::wstring& path) { return path + L".set-aside"; }

bool is_own_executable(const std::wstring& path)
{
    auto id = id_of_path(path);
    return id && id == id_of_path(wide_from_utf8(own_path()));
}

// Windows neither renames over nor deletes a running executable, but it
// renames one: the old copy is moved aside, the new one moved in, and the
// old one removed at the next run. On failure the old copy is put back.
bool replace_running_executable(const std::wstring& temp, const std::wstring& path)
{
    const std::wstring aside = set_aside_path_of(path);
    (void)DeleteFileW(aside.c_str());  // left by an earlier run that still ran
    if (!MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH))
        return false;
    if (!MoveFileExW(temp.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        (void)MoveFileExW(aside.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH);
        return false;
    }
    return true;
}

}  // namespace

void remove_set_aside_executable()
{
    const std::string self = own_path();
    if (!self.empty())
        (void)DeleteFileW(set_aside_path_of(wide_from_utf8(self)).c_str());
}

namespace {

class WindowsFileReplacement final : public FileReplacement {
public:
    WindowsFileReplacement(std::wstring path, const BY_HANDLE_FILE_INFORMATION& read,
                           std::vector<std::uint8_t> original)
        : path_(std::move(path)), read_(read), original_(std::move(original))
    {
    }
    ~WindowsFileReplacement() override { discard(); }

    const std::vector<std::uint8_t>& original() const override { return original_; }

    int error() const override { return error_; }

    // The temporary file beside the file, named as the output file's are.
    bool make_temp_file()
    {
        // DELETE lets the handler of Ctrl+C remove it through this handle.
        std::wstring temp;
        HANDLE h = create_temp_file(path_, GENERIC_WRITE | DELETE, temp);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        file_.reset(h);
        temp_path_ = temp;
        {
            Locked guard(lock);
            signal_temp_path = temp;
            signal_temp_handle = h;
            cancelled = false;
        }
        on_signal_.emplace(remove_temp_file);
        return true;
    }

    Status commit(std::span<const std::uint8_t> contents, const ReplacementStep& before_rename) override
    {
        error_ = 0;
        if (!file_ || temp_path_.empty()) {
            error_ = EBADF;
            return Status::write_failed;
        }
        Status status = Status::ok;
        {
            Locked guard(lock);
            HANDLE h = file_.release();
            signal_temp_handle = nullptr;
            // The new copy reaches the disk before it is moved in:
            // MOVEFILE_WRITE_THROUGH makes only the move itself last.
            bool written = !cancelled && write_whole(h, contents) && FlushFileBuffers(h);
            if (!written)
                error_ = errno_from_win32(GetLastError());
            written = CloseHandle(h) && written;
            // Replacements of this user's session take turns (a named
            // mutex: a file that is open, or locked, cannot be moved over)
            // while the file is compared with the one read and moved over,
            // so that of two ending at once the later one finds the
            // earlier one's file.
            Turn turn;
            if (!written) {
                status = Status::write_failed;
                if (error_ == 0)
                    error_ = errno_from_win32(GetLastError());
            } else if (before_rename && !before_rename()) {
                status = Status::rename_failed;
                error_ = EIO;
            } else if (!still_the_file_read()) {
                status = Status::changed;
            } else if (!MoveFileExW(temp_path_.c_str(), path_.c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) &&
                       !(GetLastError() == ERROR_ACCESS_DENIED && is_own_executable(path_) &&
                         replace_running_executable(temp_path_, path_))) {
                status = Status::rename_failed;
                error_ = errno_from_win32(GetLastError());
            }
            // Cancelled: the handler of Ctrl+C has removed the file already.
            if (status != Status::ok && !cancelled)
                (void)DeleteFileW(temp_path_.c_str());
            signal_temp_path.clear();
        }
        forget_temp_file();
        return status;
    }

private:
    // True while the file at the path is the file read, of the same size
    // and time of its last write.
    bool still_the_file_read()
    {
        UniqueHandle old(CreateFileW(path_.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        BY_HANDLE_FILE_INFORMATION now;
        return old && GetFileInformationByHandle(old.get(), &now) &&
               now.dwVolumeSerialNumber == read_.dwVolumeSerialNumber && now.nFileIndexHigh == read_.nFileIndexHigh &&
               now.nFileIndexLow == read_.nFileIndexLow && now.nFileSizeHigh == read_.nFileSizeHigh &&
               now.nFileSizeLow == read_.nFileSizeLow &&
               now.ftLastWriteTime.dwLowDateTime == read_.ftLastWriteTime.dwLowDateTime &&
               now.ftLastWriteTime.dwHighDateTime == read_.ftLastWriteTime.dwHighDateTime;
    }

    void forget_temp_file()
    {
        on_signal_.reset();
        {
            Locked guard(lock);
            signal_temp_path.clear();
            signal_temp_handle = nullptr;
        }
        temp_path_.clear();
    }

    void discard()
    {
        {
            Locked guard(lock);
            signal_temp_handle = nullptr;
        }
        file_.reset();
        if (!temp_path_.empty()) {
            (void)DeleteFileW(temp_path_.c_str());
            forget_temp_file();
        }
    }

    std::wstring path_;
    BY_HANDLE_FILE_INFORMATION read_;  // the file as it was read
    std::wstring temp_path_;
    UniqueHandle file_;
    int error_ = 0;
    std::vector<std::uint8_t> original_;
    std::optional<ScopedSignalCleanup> on_signal_;
};

}  // namespace

std::unique_ptr<FileReplacement> FileReplacement::open(const std::string& path)
{
    if (path.empty())
        return nullptr;
    std::wstring wide_path = wide_from_utf8(path);
    // A file this user may not write (read-only) is not replaced either.
    DWORD attributes = GetFileAttributesW(wide_path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return nullptr;
    std::vector<std::uint8_t> bytes;
    BY_HANDLE_FILE_INFORMATION read;
    {
        UniqueHandle in(CreateFileW(wide_path.c_str(), GENERIC_READ, share_all, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!in || GetFileType(in.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(in.get(), &read) ||
            !read_whole(in.get(), bytes))
            return nullptr;
    }
    remove_abandoned_temp_files(wide_path);
    auto r = std::make_unique<WindowsFileReplacement>(std::move(wide_path), read, std::move(bytes));
    if (!r->make_temp_file())
        return nullptr;
    return r;
}

}  // namespace kadrix
