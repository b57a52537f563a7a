// Reads and writes on file descriptors that go on through EINTR, for the platform code.
#include "platform/fd_io.h"

#include <unistd.h>

#include <cerrno>

namespace kadrix {

// Wraps read, write and pwrite so that callers see neither EINTR nor a half-done write. A read
// that a signal interrupts before any byte came is issued again, and read_to_end repeats that
// single read until it returns 0. A failed read leaves errno as the system set it.
long read_some(int fd, void* buf, std::size_t n)
{
    for (;;) {
        ssize_t got = ::read(fd, buf, n);
        if (got < 0 && errno == EINTR)
            continue;
        return static_cast<long>(got);
    }
}

bool read_to_end(int fd, std::vector<std::uint8_t>& bytes)
{
    std::uint8_t buf[64 * 1024];
    for (;;) {
        long got = read_some(fd, buf, sizeof buf);
        // Blocks read before the error stay in bytes.
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.insert(bytes.end(), buf, buf + got);
    }
}

Result<std::size_t> read_fully_at(int fd, std::uint64_t at, std::span<std::uint8_t> buf)
{
    std::size_t have = 0;
    while (have < buf.size()) {
        ssize_t got = ::pread(fd, buf.data() + have, buf.size() - have, static_cast<off_t>(at + have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return last_failure();
        if (got == 0)
            break;
        have += static_cast<std::size_t>(got);
    }
    return have;
}

bool write_fully(int fd, std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> at, std::uint64_t* written)
{
    while (!bytes.empty()) {
        // One call may take only part: when 60 of 100 bytes go out, the next round offers the last
        // 40, at offset at + 60 if at was given.
        ssize_t done = at ? ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(*at))
                          : ::write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0) {
            // A write that takes nothing and gives no reason.
            if (done == 0)
                errno = EIO;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(done));
        if (at)
            *at += static_cast<std::uint64_t>(done);
        if (written)
            *written += static_cast<std::uint64_t>(done);
    }
    return true;
}

}  // namespace kadrix
