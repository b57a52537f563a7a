// A file read whole on POSIX systems, never opening what is not a regular file.
#include "platform/whole_file.h"

#include "platform/fd_io.h"
#include "platform/unique_fd_posix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace kadrix {

WholeFile read_regular_file(const std::string& path, std::uint64_t limit)
{
    WholeFile file;
    auto failed = [&file] {
        file.status = WholeFile::Status::failed;
        file.error = errno != 0 ? errno : EIO;
        return file;
    };
    // Opening a device can act on it (a tape rewinds) and opening a FIFO
    // waits for a writer: only what the name shows to be a regular file is
    // opened, and without waiting, should the name change meanwhile.
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT)
            return failed();
        file.status = WholeFile::Status::missing;
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.status = WholeFile::Status::not_regular;
        return file;
    }
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd)
        return failed();
    if (::fstat(fd.get(), &st) != 0)
        return failed();
    if (!S_ISREG(st.st_mode)) {
        file.status = WholeFile::Status::not_regular;
        return file;
    }
    file.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(st.st_size, limit + 1)));
    std::uint8_t buf[64 * 1024];
    while (file.bytes.size() <= limit) {
        long got =
            read_some(fd.get(), buf,
                      static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, limit + 1 - file.bytes.size())));
        if (got < 0)
            return failed();
        if (got == 0)
            break;
        file.bytes.insert(file.bytes.end(), buf, buf + got);
    }
    file.id = FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    file.status = WholeFile::Status::ok;
    return file;
}

}  // namespace kadrix
