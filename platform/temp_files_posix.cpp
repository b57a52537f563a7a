// Temporary files that replace a file, and the ones earlier runs left behind, on POSIX systems.
#include "platform/temp_files_posix.h"

#include "platform/unique_fd_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace kadrix {

namespace {

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

// Lists the matching names first and removes them afterwards, so that the folder does not change
// while readdir walks it.
void remove_abandoned_temp_files(int dir_fd, const std::string& name)
{
    // closedir closes the descriptor it was given; the copy keeps dir_fd open for the openat and
    // unlinkat calls below.
    DIR* listing = ::fdopendir(::dup(dir_fd));
    if (!listing)
        return;
    const std::string prefix = name + std::string(temp_infix);
    std::vector<std::string> found;
    while (const struct dirent* e = ::readdir(listing)) {
        std::string_view entry(e->d_name);
        // For the name "a.txt" this takes "a.txt.new-Ab3xYz": a prefix of 10 characters and 6
        // more. The last six are not checked to be letters or digits.
        if (entry.size() == prefix.size() + temp_random_chars && entry.starts_with(prefix))
            found.emplace_back(entry);
    }
    ::closedir(listing);
    for (const std::string& temp : found) {
        // A symbolic link fails to open here, and a FIFO does not make the open wait.
        UniqueFd fd(::openat(dir_fd, temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held, named;
        if (!fd || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;  // a live run's
        // Between the open and the lock the name may have passed to another file, so it is
        // compared again under the lock, which fd holds until the end of this turn.
        if (::fstatat(dir_fd, temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named))
            (void)::unlinkat(dir_fd, temp.c_str(), 0);
    }
}

bool lock_new_temp_file(int dir_fd, const std::string& name, int fd)
{
    struct stat locked, named;
    // The lock comes first: while this waits, a cleanup holding it may unlink the name, and only a
    // comparison made afterwards shows that.
    return ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &locked) == 0 &&
           ::fstatat(dir_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(locked, named);
}

}  // namespace kadrix
