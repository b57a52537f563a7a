// The user's files on POSIX systems: stat and readlink, flock, a temporary
// file made with O_EXCL in its target's folder, fsync and rename.
#include "platform/user_file.h"

#include "platform/fd_io.h"
#include "platform/path_posix.h"
#include "platform/unique_fd_posix.h"
#include "text/temp_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace kadrix {

namespace {

constexpr int max_link_steps = 40;  // as the system's own limit on a path

FileId id_of(const struct stat& st)
{
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// One object behind two names or descriptors: the same device for two
// device files (two names of it may be two inodes), else the same inode.
bool same_object(const struct stat& a, const struct stat& b)
{
    const bool a_device = S_ISCHR(a.st_mode) || S_ISBLK(a.st_mode);
    if (a_device || S_ISCHR(b.st_mode) || S_ISBLK(b.st_mode))
        return a_device && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// The name that symbolic links at path lead to in the end: a name that is
/// not a link, or that does not exist. Nothing on a loop or an error.
std::optional<std::string> resolve_links(std::string path)
{
    for (int step = 0; step <= max_link_steps; ++step) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::optional(path) : std::nullopt;
        if (!S_ISLNK(st.st_mode))
            return path;
        std::vector<char> target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(n) >= target.size()) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        std::string to(target.data(), static_cast<std::size_t>(n));
        path = !to.empty() && to[0] == '/' ? to : folder_of(path) + "/" + to;
    }
    errno = ELOOP;
    return std::nullopt;
}

Result<void> done_or_failure(bool done) { return done ? Result<void>() : Result<void>(last_failure()); }

}  // namespace

// ---- what stands at a name -------------------------------------------------

Result<FileLook> look_at(const std::string& path)
{
    if (path.empty())
        return Failure{ENOENT};
    std::optional<std::string> final_path = resolve_links(path);
    if (!final_path)
        return last_failure();
    FileLook look;
    look.final_path = *final_path;
    const std::string folder_name = folder_of(*final_path);
    if (::access(folder_name.c_str(), W_OK | X_OK) != 0)
        look.create_error = last_failure().error;
    struct stat st;
    if (::stat(final_path->c_str(), &st) != 0) {
        if (errno != ENOENT)
            return last_failure();
        look.replaceable = look.create_error == 0;
        return look;
    }
    look.id = id_of(st);
    if (::access(final_path->c_str(), W_OK) != 0)
        look.write_error = last_failure().error;
    look.mode = st.st_mode & 07777;
    look.owner = st.st_uid;
    look.group = st.st_gid;
    if (S_ISDIR(st.st_mode))
        look.kind = FileKind::folder;
    else if (S_ISBLK(st.st_mode))
        look.kind = FileKind::block_device;
    else if (!S_ISREG(st.st_mode))
        look.kind = FileKind::stream;
    else
        look.kind = FileKind::regular;
    look.replaceable = look.kind == FileKind::regular && st.st_nlink == 1 && look.create_error == 0;
    return look;
}

SharedStream standard_streams_at(const std::string& path)
{
    struct stat named, null;
    if (path.empty() || ::stat(path.c_str(), &named) != 0)
        return SharedStream::none;
    if (S_ISCHR(named.st_mode) && ::stat("/dev/null", &null) == 0 && same_object(named, null))
        return SharedStream::none;
    int shared = 0;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat st;
        // A terminal shows the messages: it is refused as the output later.
        if (::fstat(fd, &st) == 0 && same_object(named, st) && ::isatty(fd) != 1)
            shared |= fd == STDOUT_FILENO ? 1 : 2;
    }
    return static_cast<SharedStream>(shared);
}

// ---- a file open ---------------------------------------------------------------

struct OpenFile::Handle {
    UniqueFd fd;
    bool listed = false;  // a TempFile's folder opened for reading: it can be listed and flushed
};

OpenFile::OpenFile(std::unique_ptr<Handle> h) : h_(std::move(h)) {}
OpenFile::OpenFile(OpenFile&&) noexcept = default;
OpenFile& OpenFile::operator=(OpenFile&&) noexcept = default;
OpenFile::~OpenFile() = default;

Result<OpenFile> OpenFile::for_writing(const std::string& path)
{
    struct stat st;
    const bool seekable = ::stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
    // A FIFO opened for reading too would be its own reader.
    int fd = seekable ? ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0)
        fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return last_failure();
    return OpenFile(std::make_unique<Handle>(Handle{UniqueFd(fd)}));
}

Result<OpenFile> OpenFile::for_reading(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return last_failure();
    return OpenFile(std::make_unique<Handle>(Handle{UniqueFd(fd)}));
}

std::optional<FileId> OpenFile::id() const
{
    struct stat st;
    if (::fstat(h_->fd.get(), &st) != 0)
        return std::nullopt;
    return id_of(st);
}

bool OpenFile::is_terminal() const { return ::isatty(h_->fd.get()) == 1; }

Result<void> OpenFile::write_at(std::uint64_t at, std::span<const std::uint8_t> bytes)
{
    return done_or_failure(write_fully(h_->fd.get(), bytes, at));
}

Result<void> OpenFile::write(std::span<const std::uint8_t> bytes)
{
    return done_or_failure(write_fully(h_->fd.get(), bytes));
}

Result<std::size_t> OpenFile::read_at(std::uint64_t at, std::span<std::uint8_t> buf)
{
    return read_fully_at(h_->fd.get(), at, buf);
}

Result<void> OpenFile::set_length(std::uint64_t length)
{
    struct stat st;
    if (::fstat(h_->fd.get(), &st) != 0)
        return last_failure();
    if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) == length)
        return {};
    return done_or_failure(::ftruncate(h_->fd.get(), static_cast<off_t>(length)) == 0);
}

Result<void> OpenFile::sync() { return done_or_failure(::fsync(h_->fd.get()) == 0); }

Result<void> OpenFile::lock()
{
    for (;;) {
        if (::flock(h_->fd.get(), LOCK_EX) == 0)
            return {};
        if (errno != EINTR)
            return last_failure();
    }
}

// ---- the steps of the new file beside its target ------------------------------

std::string TempSteps::name_in_folder(const std::string& path) { return base_of(path); }

std::uint64_t TempSteps::random_bits()
{
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        bits ^= static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    }
    return bits;
}

Result<OpenFile> TempSteps::open_folder(const std::string& final_path)
{
    const std::string name = folder_of(final_path);
    // A folder this user may add to but not list takes a file all the same.
    auto h = std::make_unique<OpenFile::Handle>();
    h->fd.reset(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    h->listed = static_cast<bool>(h->fd);
    if (!h->fd)
        h->fd.reset(::open(name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!h->fd)
        return last_failure();
    return OpenFile(std::move(h));
}

void TempSteps::remove_leftovers(const OpenFile& folder, const std::string& base)
{
    const int dir = folder.h_->fd.get();
    DIR* listing = folder.h_->listed ? ::fdopendir(::dup(dir)) : nullptr;
    if (!listing)
        return;
    std::vector<std::string> found;
    while (const struct dirent* e = ::readdir(listing))
        if (is_temp_name(e->d_name, base))
            found.emplace_back(e->d_name);
    ::closedir(listing);
    // Regular files of this user's that nobody holds locked, still under
    // the name found.
    for (const std::string& name : found) {
        UniqueFd fd(::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held, named;
        if (!fd || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;  // a live run's
        if (::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_object(held, named))
            (void)::unlinkat(dir, name.c_str(), 0);
    }
}

Result<OpenFile> TempSteps::create_file(const OpenFile& folder, const std::string& name, bool private_until_kept)
{
    const int dir = folder.h_->fd.get();
    // A new file gets 0666 less the umask from the system; one that will
    // hold another file's bytes is this user's alone until it is kept.
    UniqueFd fd(::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, private_until_kept ? 0600 : 0666));
    if (!fd)
        return last_failure();
    // Another run's removal of leftovers may take the file between its
    // making and its lock: then it is gone, and another is made.
    struct stat locked, named;
    if (::flock(fd.get(), LOCK_EX) == 0 && ::fstat(fd.get(), &locked) == 0 &&
        ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_object(locked, named))
        return OpenFile(std::make_unique<OpenFile::Handle>(OpenFile::Handle{std::move(fd)}));
    (void)::unlinkat(dir, name.c_str(), 0);
    return Failure{EEXIST};
}

Result<void> TempSteps::take_mode(OpenFile& file, const FileLook& like)
{
    // The owner first: a change of owner clears the set-user-ID bits that
    // the mode then gives back. Only a privileged user can give a file
    // away; for anyone else the new file is theirs already.
    if (::geteuid() == 0)
        (void)::fchown(file.h_->fd.get(), like.owner, like.group);
    return done_or_failure(::fchmod(file.h_->fd.get(), like.mode) == 0);
}

void TempSteps::start_writeback([[maybe_unused]] OpenFile& file, [[maybe_unused]] std::uint64_t at,
                                [[maybe_unused]] std::size_t length)
{
#ifdef SYNC_FILE_RANGE_WRITE
    // The disk starts on the block while the conversion goes on, so that the
    // fsync before the rename has little left to wait for.
    (void)::sync_file_range(file.h_->fd.get(), static_cast<off_t>(at), static_cast<off_t>(length),
                            SYNC_FILE_RANGE_WRITE);
#endif
}

Result<void> TempSteps::rename_over(const OpenFile& folder, OpenFile&, const std::string& name, const std::string& base)
{
    const int dir = folder.h_->fd.get();
    if (::renameat(dir, name.c_str(), dir, base.c_str()) != 0)
        return last_failure();
    // Makes the rename itself last; a failure here no longer undoes it.
    if (folder.h_->listed)
        (void)::fsync(dir);
    return {};
}

void TempSteps::remove(const OpenFile& folder, const OpenFile&, const std::string& name)
{
    (void)::unlinkat(folder.h_->fd.get(), name.c_str(), 0);
}

}  // namespace kadrix
