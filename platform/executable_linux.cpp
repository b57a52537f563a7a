// The own executable on Linux: /proc/self/exe (or what the program was
// started by), its bytes, an ELF file, and the way to a copy of the user's own.
#include "platform/executable.h"

#include "platform/fd_io.h"
#include "platform/process.h"
#include "platform/program_path.h"
#include "platform/unique_fd_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace kadrix {

namespace {

/// The full path of the regular file that name leads to, its symbolic links
/// followed as /proc/self/exe follows them; empty when there is none.
std::string real_file(const std::string& name)
{
    if (name.empty())
        return {};
    char* real = ::realpath(name.c_str(), nullptr);
    if (!real)
        return {};
    std::string path(real);
    std::free(real);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return path;
}

}  // namespace

std::string own_path(std::string_view invoked_as)
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<std::size_t>(n));
    // Without /proc (a chroot, a container): the name the kernel was given
    // to run, relative to the folder the program started in, which it has
    // not left yet...
    if (const auto* exec_name = reinterpret_cast<const char*>(::getauxval(AT_EXECFN)))
        if (std::string path = real_file(exec_name); !path.empty())
            return path;
    // ...else the name it was started by, found as the shell found it.
    const std::string name(invoked_as);
    if (name.empty())
        return {};
    return real_file(name.find('/') != std::string::npos ? name : find_on_path(name));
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

namespace {

/// A word as the shell reads it back.
std::string shell_word(const std::string& text)
{
    if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "/._+-=:,@%") == std::string::npos)
        return text;
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

std::string own_copy_advice(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos)
        return {};
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    int error = 0;
    if (::access(path.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK | X_OK) != 0)
        error = errno;
    if (error != EACCES && error != EPERM && error != EROFS)
        return {};
    // ~/.local/bin: on PATH for Debian's login shells once it exists.
    const std::string copy = "~/.local/bin/" + shell_word(path.substr(slash + 1));
    return path + ": " + error_text(error) + "; to keep settings of your own, copy it: install -D -m 755 " +
           shell_word(path) + " " + copy + ", then run " + copy + " /C";
}

}  // namespace kadrix
