// The list file on Windows, through the Win32 file API: binary, with no
// change of line ends and no end-of-data byte.
#include "platform/files.h"

#include "platform/io_windows.h"
#include "platform/wide_windows.h"

#include <cerrno>
#include <cstring>

namespace kadrix {

// ---- the list ----------------------------------------------------------

struct InputFile::Handle {
    UniqueHandle handle;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

Result<std::unique_ptr<InputFile>> InputFile::open(const std::string& path)
{
    // Others may go on reading and writing it, as on POSIX systems. A folder
    // opens too (FILE_FLAG_BACKUP_SEMANTICS) and fails at the first read, as
    // there: the list is then one that cannot be read, not a missing one.
    HANDLE h =
        CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return Failure{errno_from_win32_open(GetLastError(), wide_from_utf8(path))};
    return std::unique_ptr<InputFile>(new InputFile(std::make_unique<Handle>(Handle{UniqueHandle(h)})));
}

Result<std::unique_ptr<InputFile>> InputFile::standard_input()
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE own = INVALID_HANDLE_VALUE;
    if (in == nullptr || in == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), in, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return Failure{in == nullptr || in == INVALID_HANDLE_VALUE ? EBADF : errno_from_win32(GetLastError())};
    return std::unique_ptr<InputFile>(new InputFile(std::make_unique<Handle>(Handle{UniqueHandle(own)})));
}

InputFile::~InputFile() = default;

long InputFile::read(std::uint8_t* buf, std::size_t n)
{
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!ReadFile(handle_->handle.get(), buf, want, &got, nullptr)) {
        // A pipe whose writer has gone has simply ended.
        DWORD why = GetLastError();
        if (why == ERROR_BROKEN_PIPE)
            return 0;
        // A folder opens, and then cannot be read.
        BY_HANDLE_FILE_INFORMATION info;
        error_ = GetFileInformationByHandle(handle_->handle.get(), &info) &&
                         (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                     ? EISDIR
                     : errno_from_win32(why);
        return -1;
    }
    return static_cast<long>(got);
}

std::optional<FileId> InputFile::id() const { return file_id_of(handle_->handle.get()); }

bool InputFile::may_wait() const
{
    // Only a file on a disk has all its bytes at hand; a pipe or the console
    // may keep a read waiting.
    return GetFileType(handle_->handle.get()) != FILE_TYPE_DISK;
}

}  // namespace kadrix
