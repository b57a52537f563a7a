// Replacing a file whole on POSIX systems: mkstemp beside it, fsync, rename.
#include "platform/replace_file.h"

#include "platform/fd_io.h"

#include "platform/signal_cleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kadrix {

namespace {

// The temporary file to remove when a signal ends the program. One
// replacement is under way at a time.
char signal_temp_path[PATH_MAX];

void remove_temp_file()
{
    if (signal_temp_path[0] != '\0')
        unlink(signal_temp_path);
}

bool read_whole(int fd, std::vector<std::uint8_t>& bytes)
{
    std::uint8_t buf[64 * 1024];
    for (;;) {
        long got = read_some(fd, buf, sizeof buf);
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        bytes.insert(bytes.end(), buf, buf + got);
    }
}

std::string directory_of(const std::string& path)
{
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes the rename itself last; a failure here no longer undoes it.
void sync_directory(const std::string& dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

#ifdef KADRIX_TEST_HOOKS
// Test builds only: stop the replacement between the new file and the rename.
bool test_hook_before_rename()
{
    const char* hook = getenv("KADRIX_TEST_BEFORE_RENAME");
    if (hook && std::strcmp(hook, "kill") == 0)
        raise(SIGTERM);
    return !(hook && std::strcmp(hook, "fail") == 0);
}
#else
bool test_hook_before_rename() { return true; }
#endif

}  // namespace

std::unique_ptr<FileReplacement> FileReplacement::open(const std::string& path)
{
    if (path.empty())
        return nullptr;
    int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return nullptr;
    struct stat st;
    std::vector<std::uint8_t> bytes;
    bool ok = fstat(in, &st) == 0 && S_ISREG(st.st_mode) && read_whole(in, bytes);
    ::close(in);
    // A file this user may not write is not replaced either.
    if (!ok || access(path.c_str(), W_OK) != 0)
        return nullptr;

    std::string temp = path + ".new-XXXXXX";
    if (temp.size() >= sizeof signal_temp_path)
        return nullptr;
    int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    auto r = std::unique_ptr<FileReplacement>(new FileReplacement(path, temp, fd, std::move(bytes)));
    std::memcpy(signal_temp_path, temp.c_str(), temp.size() + 1);
    r->on_signal_.emplace(remove_temp_file);
    r->mode_ = static_cast<unsigned>(st.st_mode & 07777);
    r->owner_ = static_cast<unsigned>(st.st_uid);
    r->group_ = static_cast<unsigned>(st.st_gid);
    return r;
}

FileReplacement::FileReplacement(std::string path, std::string temp_path, int fd, std::vector<std::uint8_t> original)
    : path_(std::move(path)), temp_path_(std::move(temp_path)), fd_(fd), original_(std::move(original))
{
}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::forget_temp_file()
{
    on_signal_.reset();
    signal_temp_path[0] = '\0';
    temp_path_.clear();
}

void FileReplacement::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!temp_path_.empty()) {
        ::unlink(temp_path_.c_str());
        forget_temp_file();
    }
}

FileReplacement::Status FileReplacement::commit(std::span<const std::uint8_t> contents)
{
    if (fd_ < 0 || temp_path_.empty())
        return Status::write_failed;
    // The owner first: a change of owner clears the set-user-ID bits that
    // the mode may then give back. Only a privileged user can give a file
    // away; for anyone else the new file is theirs already.
    if (geteuid() == 0)
        (void)fchown(fd_, static_cast<uid_t>(owner_), static_cast<gid_t>(group_));
    bool written = write_fully(fd_, contents) && fchmod(fd_, static_cast<mode_t>(mode_)) == 0 && fsync(fd_) == 0;
    int fd = fd_;
    fd_ = -1;
    written = ::close(fd) == 0 && written;
    if (!written) {
        discard();
        return Status::write_failed;
    }
    if (!test_hook_before_rename() || ::rename(temp_path_.c_str(), path_.c_str()) != 0) {
        discard();
        return Status::rename_failed;
    }
    forget_temp_file();
    sync_directory(directory_of(path_));
    return Status::ok;
}

}  // namespace kadrix
