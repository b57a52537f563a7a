// The own executable on Linux: /proc/self/exe, its bytes, an ELF file.
#include "platform/executable.h"

#include "platform/fd_io.h"
#include "platform/unique_fd_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kadrix {

std::string own_path()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf)
        return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

std::optional<std::vector<std::uint8_t>> read_executable(const std::string& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st;
    // Only a regular file has an end: a device such as /dev/zero has none.
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    if (!read_to_end(fd.get(), bytes))
        return std::nullopt;
    return bytes;
}

ExecutableFormat executable_format() { return ExecutableFormat::elf; }

}  // namespace kadrix
