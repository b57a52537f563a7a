// The own executable on Linux: /proc/self/exe (or what the program was
// started by), its bytes, an ELF file, and where a copy of the user's own goes.
#include "platform/executable.h"

#include "platform/fd_io.h"
#include "platform/path_posix.h"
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

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

/// Whether the PATH entry entry names the folder dir: the same text (a
/// leading ~/ for home, as bash reads it), or the same folder on disk.
bool names_folder(std::string entry, const std::string& dir, const std::string& home)
{
    if (entry.empty())
        entry = ".";
    if (entry.starts_with("~/"))
        entry = home + entry.substr(1);
    while (entry.size() > 1 && entry.back() == '/')
        entry.pop_back();
    return entry == dir || same_file(entry, dir);
}

/// Where dir comes in PATH, counted from 0; npos when it is not there.
std::size_t place_on_path(const std::string& dir, const std::string& home)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return std::string::npos;
    std::string_view dirs = path;
    for (std::size_t place = 0;; ++place) {
        const std::size_t colon = dirs.find(':');
        if (names_folder(std::string(dirs.substr(0, colon)), dir, home))
            return place;
        if (colon == std::string_view::npos)
            return std::string::npos;
        dirs.remove_prefix(colon + 1);
    }
}

/// The user's home folder, as the shell's ~ names it: HOME; empty when it
/// is not a full path. (The password database is not asked: a static
/// program cannot load the system's ways of reading it.)
std::string home_folder()
{
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? home : std::string();
}

}  // namespace

OwnCopyFacts own_copy_facts(const std::string& path)
{
    OwnCopyFacts facts;
    if (path.empty() || path.rfind('/') == std::string::npos)
        return facts;
    const std::string folder = folder_of(path);
    int error = 0;
    if (::access(path.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK | X_OK) != 0)
        error = errno;
    if (error != EACCES && error != EPERM && error != EROFS)
        return facts;
    facts.refusal = error;
    facts.folder = folder;
    facts.name = base_of(path);
    // ~/.local/bin: on PATH for Debian's login shells once it exists.
    facts.copy_folder = "~/.local/bin";
    const std::string home = home_folder();
    if (home.empty())
        return facts;
    facts.copy_folder_known = true;
    const std::string copy_folder = home + "/.local/bin";
    const std::string copy = copy_folder + "/" + facts.name;
    struct stat st;
    facts.copy_is_it = same_file(copy, path);
    if (facts.copy_is_it)
        return facts;
    facts.copy_exists = ::lstat(copy.c_str(), &st) == 0;
    facts.copy_place = place_on_path(copy_folder, home);
    facts.program_place = place_on_path(folder, home);
    return facts;
}

}  // namespace kadrix
