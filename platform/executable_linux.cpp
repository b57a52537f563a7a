// The own executable on Linux: /proc/self/exe (or what the program was
// started by), its bytes, an ELF file, and the way to a copy of the user's own.
#include "platform/executable.h"

#include "platform/fd_io.h"
#include "platform/path_posix.h"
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

namespace {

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
    if (entry == dir)
        return true;
    struct stat a, b;
    return ::stat(entry.c_str(), &a) == 0 && ::stat(dir.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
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

bool same_file(const std::string& a, const std::string& b)
{
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

}  // namespace

std::vector<std::string> own_copy_advice(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (path.empty() || slash == std::string::npos)
        return {};
    const std::string folder = folder_of(path);
    int error = 0;
    if (::access(path.c_str(), W_OK) != 0 || ::access(folder.c_str(), W_OK | X_OK) != 0)
        error = errno;
    if (error != EACCES && error != EPERM && error != EROFS)
        return {};
    const std::string reason = path + ": " + error_text(error);
    // ~/.local/bin: on PATH for Debian's login shells once it exists.
    const std::string name = base_of(path);
    const std::string shown_copy = "~/.local/bin/" + shell_word(name);
    const std::string home = home_folder();
    const std::string copy_folder = home + "/.local/bin";
    const std::string copy = copy_folder + "/" + name;
    std::vector<std::string> lines;
    struct stat st;
    if (!home.empty() && same_file(copy, path))
        return {reason};  // the copy itself: nothing else to run
    if (!home.empty() && ::lstat(copy.c_str(), &st) == 0)
        // Copying over it would put the shipped settings back.
        lines.push_back(reason + "; your own copy is " + shown_copy + ": run " + shown_copy +
                        " /C to change its settings, rather than copying over it");
    else
        lines.push_back(reason + "; to keep settings of your own, copy it: install -D -m 755 " + shell_word(path) +
                        " " + shown_copy + ", then run " + shown_copy + " /C");
    if (home.empty())
        return lines;
    // The name starts the copy only when its folder comes first in PATH, and
    // a shell that has run the program remembers where it found it.
    const std::size_t copy_place = place_on_path(copy_folder, home);
    const std::size_t program_place = place_on_path(folder, home);
    if (copy_place != std::string::npos && copy_place < program_place) {
        lines.push_back("in a shell that has run " + shell_word(path) + ", hash -r makes " + shell_word(name) +
                        " start " + shown_copy);
        return lines;
    }
    lines.push_back(std::string("~/.local/bin ") +
                    (copy_place == std::string::npos ? "is not in PATH" : "comes after " + folder + " in PATH") +
                    ": for " + shell_word(name) +
                    " to start the copy, log in again (Debian's ~/.profile puts ~/.local/bin first once it "
                    "exists) or run export PATH=\"$HOME/.local/bin:$PATH\", then hash -r");
    return lines;
}

}  // namespace kadrix
