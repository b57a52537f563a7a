// The list file on POSIX systems, and which file a handle is.
#include "platform/files.h"

#include "platform/fd_io.h"
#include "platform/unique_fd_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kadrix {

namespace {

// Opens the list by its path or from standard input and reads it through one owned descriptor.
// Both ways of opening build an InputFile only around a valid descriptor, so its methods use it
// without checking. Identity and kind are asked of the open descriptor, not of the path, so a
// later rename cannot change the answer.
std::optional<FileId> id_of(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

// ---- the list ----------------------------------------------------------

struct InputFile::Handle {
    UniqueFd fd;
};

InputFile::InputFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

Result<std::unique_ptr<InputFile>> InputFile::open(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return last_failure();
    return std::unique_ptr<InputFile>(new InputFile(std::make_unique<Handle>(Handle{UniqueFd(fd)})));
}

Result<std::unique_ptr<InputFile>> InputFile::standard_input()
{
    int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return last_failure();
    return std::unique_ptr<InputFile>(new InputFile(std::make_unique<Handle>(Handle{UniqueFd(fd)})));
}

InputFile::~InputFile() = default;

long InputFile::read(std::uint8_t* buf, std::size_t n)
{
    long got = read_some(handle_->fd.get(), buf, n);
    if (got < 0)
        error_ = errno;
    return got;
}

std::optional<FileId> InputFile::id() const { return id_of(handle_->fd.get()); }

bool InputFile::may_wait() const
{
    struct stat st;
    // If fstat fails the kind is unknown, and the answer is that a read may wait.
    return ::fstat(handle_->fd.get(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
}

}  // namespace kadrix
