// Replacing a file whole on POSIX systems: mkostemp beside it, flock, fsync, rename.
#include "platform/replace_file.h"

#include "platform/fd_io.h"
#include "platform/path_posix.h"
#include "platform/signal_cleanup.h"
#include "platform/unique_fd_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace kadrix {

namespace {

constexpr std::string_view temp_infix = ".new-";
constexpr std::size_t temp_random_chars = 6;  // mkostemp's XXXXXX
// Attempts at a temporary file that an earlier run's cleanup removes at once.
constexpr int max_temp_attempts = 8;

// The temporary file to remove when a signal ends the program. One
// replacement is under way at a time.
char signal_temp_path[PATH_MAX];

void remove_temp_file()
{
    if (signal_temp_path[0] != '\0')
        unlink(signal_temp_path);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Makes the rename itself last; a failure here no longer undoes it.
void sync_directory(const std::string& dir)
{
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd)
        (void)::fsync(fd.get());
}

// Removes the temporary files of earlier replacements of the file called
// name in dir that no live replacement holds locked: those of a program
// killed without a chance to clean up. Only regular files of this user are
// taken, and only while the name still leads to the file locked.
void remove_abandoned_temp_files(const std::string& dir, const std::string& name)
{
    UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd)
        return;
    DIR* listing = ::fdopendir(::dup(dir_fd.get()));
    if (!listing)
        return;
    const std::string prefix = name + std::string(temp_infix);
    std::vector<std::string> found;
    while (const struct dirent* e = ::readdir(listing)) {
        std::string_view entry(e->d_name);
        if (entry.size() == prefix.size() + temp_random_chars && entry.starts_with(prefix))
            found.emplace_back(entry);
    }
    ::closedir(listing);
    for (const std::string& temp : found) {
        UniqueFd fd(::openat(dir_fd.get(), temp.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held, named;
        if (!fd || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;  // a live replacement's
        if (::fstatat(dir_fd.get(), temp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(held, named))
            (void)::unlinkat(dir_fd.get(), temp.c_str(), 0);
    }
}

class PosixFileReplacement final : public FileReplacement {
public:
    PosixFileReplacement(std::string path, const struct stat& st, std::vector<std::uint8_t> original)
        : path_(std::move(path)), mode_(st.st_mode & 07777), owner_(st.st_uid), group_(st.st_gid),
          original_(std::move(original))
    {
    }

    ~PosixFileReplacement() override { discard(); }

    // Creates the temporary file, locked. False when none can be made.
    bool make_temp_file()
    {
        std::string temp = path_ + std::string(temp_infix) + std::string(temp_random_chars, 'X');
        if (temp.size() >= sizeof signal_temp_path)
            return false;
        // The cleanup is in force before the file exists, and the file is
        // made and noted for it with the signals held back: no moment is left
        // when a signal could end the program and leave the file behind.
        on_signal_.emplace(remove_temp_file);
        for (int attempt = 0; attempt < max_temp_attempts; ++attempt) {
            {
                SignalsHeld held;
                std::string name = temp;
                fd_.reset(::mkostemp(name.data(), O_CLOEXEC));
                if (!fd_)
                    return false;
                temp_path_ = name;
                std::memcpy(signal_temp_path, name.c_str(), name.size() + 1);
            }
            // Another run's cleanup may have taken the file between its
            // creation and the lock; then it is gone, and another is made.
            struct stat locked, named;
            if (::flock(fd_.get(), LOCK_EX) == 0 && ::fstat(fd_.get(), &locked) == 0 &&
                ::stat(temp_path_.c_str(), &named) == 0 && same_file(locked, named))
                return true;
            discard();
            on_signal_.emplace(remove_temp_file);
        }
        return false;
    }

    const std::vector<std::uint8_t>& original() const override { return original_; }

    Status commit(std::span<const std::uint8_t> contents, const ReplacementStep& before_rename) override
    {
        if (!fd_ || temp_path_.empty())
            return Status::write_failed;
        // The owner first: a change of owner clears the set-user-ID bits that
        // the mode may then give back. Only a privileged user can give a file
        // away; for anyone else the new file is theirs already.
        if (geteuid() == 0)
            (void)fchown(fd_.get(), static_cast<uid_t>(owner_), static_cast<gid_t>(group_));
        if (!write_fully(fd_.get(), contents) || fchmod(fd_.get(), static_cast<mode_t>(mode_)) != 0 ||
            fsync(fd_.get()) != 0) {
            discard();
            return Status::write_failed;
        }
        // The file stays open, and so locked, until it has its place: closed
        // before, it could be taken for a leftover. Its data are on disk
        // already, so a close that fails afterwards loses nothing.
        if ((before_rename && !before_rename()) || ::rename(temp_path_.c_str(), path_.c_str()) != 0) {
            discard();
            return Status::rename_failed;
        }
        forget_temp_file();
        fd_.reset();
        sync_directory(folder_of(path_));
        return Status::ok;
    }

private:
    void forget_temp_file()  // it is gone or renamed: nothing more to remove
    {
        signal_temp_path[0] = '\0';
        on_signal_.reset();
        temp_path_.clear();
    }

    void discard()
    {
        if (!temp_path_.empty()) {
            ::unlink(temp_path_.c_str());
            forget_temp_file();
        }
        fd_.reset();
    }

    std::string path_;
    std::string temp_path_;
    UniqueFd fd_;
    unsigned mode_;   // permission bits of the file
    unsigned owner_;  // its user and group
    unsigned group_;
    std::vector<std::uint8_t> original_;
    std::optional<ScopedSignalCleanup> on_signal_;
};

}  // namespace

std::unique_ptr<FileReplacement> FileReplacement::open(const std::string& path)
{
    if (path.empty())
        return nullptr;
    UniqueFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in)
        return nullptr;
    struct stat st;
    std::vector<std::uint8_t> bytes;
    bool ok = fstat(in.get(), &st) == 0 && S_ISREG(st.st_mode) && read_to_end(in.get(), bytes);
    in.reset();
    // A file this user may not write is not replaced either.
    if (!ok || access(path.c_str(), W_OK) != 0)
        return nullptr;

    remove_abandoned_temp_files(folder_of(path), base_of(path));
    auto r = std::make_unique<PosixFileReplacement>(path, st, std::move(bytes));
    if (!r->make_temp_file())
        return nullptr;
    return r;
}

}  // namespace kadrix
