// List and directory files on POSIX systems.
#include "platform/files.h"

#include "platform/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kadrix {

namespace {

constexpr std::size_t io_buffer_size = 64 * 1024;

std::optional<FileId> id_of(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

}  // namespace

// ---- the list ----------------------------------------------------------

std::unique_ptr<InputFile> InputFile::open(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<InputFile>(new InputFile(fd));
}

std::unique_ptr<InputFile> InputFile::standard_input()
{
    int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<InputFile>(new InputFile(fd));
}

InputFile::~InputFile() { ::close(fd_); }

long InputFile::read(std::uint8_t* buf, std::size_t n) { return read_some(fd_, buf, n); }

std::optional<FileId> InputFile::id() const { return id_of(fd_); }

// ---- the directory -----------------------------------------------------

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<OutputFile>(new OutputFile(fd));
}

OutputFile::OutputFile(int fd) : fd_(fd) { buf_.reserve(io_buffer_size); }

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<FileId> OutputFile::id() const { return id_of(fd_); }

bool OutputFile::flush()
{
    if (failed_)
        return false;
    if (!buf_.empty() && !write_fully(fd_, buf_, std::nullopt, &stored_))
        failed_ = true;
    buf_.clear();
    return !failed_;
}

bool OutputFile::write(std::span<const std::uint8_t> bytes)
{
    if (failed_)
        return false;
    if (buf_.size() + bytes.size() > io_buffer_size && !flush())
        return false;
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
    return true;
}

bool OutputFile::write_at_start(std::span<const std::uint8_t> bytes)
{
    // Tried even after a failed write: the header must tell what the file
    // holds, and rewriting bytes already stored needs no new space.
    if (!failed_)
        (void)flush();
    return write_fully(fd_, bytes, 0) && !failed_;
}

bool OutputFile::finish(std::uint64_t length)
{
    bool ok = flush();
    struct stat st;
    // Only a regular file has a length to cut; a device or a pipe has none.
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) != length &&
        ::ftruncate(fd_, static_cast<off_t>(length)) != 0)
        ok = false;
    if (::close(fd_) != 0)
        ok = false;
    fd_ = -1;
    return ok;
}

void OutputFile::abandon()
{
    buf_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

}  // namespace kadrix
