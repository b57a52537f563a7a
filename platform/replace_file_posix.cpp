// Replacing a file whole on POSIX systems: mkostemp beside it, flock, fsync, rename.
#include "platform/replace_file.h"

#include "platform/fd_io.h"
#include "platform/path_posix.h"
#include "platform/signal_cleanup.h"
#include "platform/temp_files_posix.h"
#include "platform/unique_fd_posix.h"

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

class PosixFileReplacement final : public FileReplacement {
public:
    PosixFileReplacement(std::string path, const struct stat& st, std::vector<std::uint8_t> original)
        : path_(std::move(path)), read_(st), mode_(st.st_mode & 07777), owner_(st.st_uid), group_(st.st_gid),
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
            UniqueFd dir(::open(folder_of(temp_path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (dir && lock_new_temp_file(dir.get(), base_of(temp_path_), fd_.get()))
                return true;
            discard();
            on_signal_.emplace(remove_temp_file);
        }
        return false;
    }

    const std::vector<std::uint8_t>& original() const override { return original_; }

    int error() const override { return error_; }

    Status commit(std::span<const std::uint8_t> contents, const ReplacementStep& before_rename) override
    {
        error_ = 0;
        if (!fd_ || temp_path_.empty()) {
            error_ = EBADF;
            return Status::write_failed;
        }
        // The owner first: a change of owner clears the set-user-ID bits that
        // the mode may then give back. Only a privileged user can give a file
        // away; for anyone else the new file is theirs already.
        if (geteuid() == 0)
            (void)fchown(fd_.get(), static_cast<uid_t>(owner_), static_cast<gid_t>(group_));
        if (!write_fully(fd_.get(), contents) || fchmod(fd_.get(), static_cast<mode_t>(mode_)) != 0 ||
            fsync(fd_.get()) != 0) {
            error_ = errno != 0 ? errno : EIO;
            discard();
            return Status::write_failed;
        }
        // The file stays open, and so locked, until it has its place: closed
        // before, it could be taken for a leftover. Its data are on disk
        // already, so a close that fails afterwards loses nothing.
        errno = EIO;  // a step given that fails says no more
        if (before_rename && !before_rename()) {
            error_ = errno != 0 ? errno : EIO;
            discard();
            return Status::rename_failed;
        }
        // The file at the path is locked while it is looked at and renamed
        // over, so that of two replacements ending at once the later one
        // finds the earlier one's new file, not the one both read.
        UniqueFd old(::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        struct stat held, named;
        if (!old || ::flock(old.get(), LOCK_EX) != 0 || ::fstat(old.get(), &held) != 0 ||
            ::stat(path_.c_str(), &named) != 0 || !same_file(held, named) || !same_file(held, read_) ||
            held.st_size != read_.st_size || held.st_mtim.tv_sec != read_.st_mtim.tv_sec ||
            held.st_mtim.tv_nsec != read_.st_mtim.tv_nsec) {
            discard();
            return Status::changed;
        }
        if (::rename(temp_path_.c_str(), path_.c_str()) != 0) {
            error_ = errno != 0 ? errno : EIO;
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
    struct stat read_;  // the file as it was read
    std::string temp_path_;
    UniqueFd fd_;
    int error_ = 0;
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

    UniqueFd dir(::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        remove_abandoned_temp_files(dir.get(), base_of(path));
    auto r = std::make_unique<PosixFileReplacement>(path, st, std::move(bytes));
    if (!r->make_temp_file())
        return nullptr;
    return r;
}

}  // namespace kadrix
