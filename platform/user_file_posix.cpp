// The user's files on POSIX systems: stat and readlink, flock, a temporary
// file made with O_EXCL beside its target, fsync and rename.
#include "platform/user_file.h"

#include "platform/fd_io.h"
#include "platform/path_posix.h"
#include "platform/signal_cleanup.h"
#include "platform/unique_fd_posix.h"
#include "text/temp_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace kadrix {

namespace {

constexpr int max_link_steps = 40;  // as the system's own limit on a path
constexpr std::size_t block_size = 64 * 1024;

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

// True when renaming a new file over target (a regular file of stat file, in
// a folder of stat folder) is known to fail: in a sticky folder only the
// owner of the file or of the folder may, and a name that is a mount point,
// or leads into another mount than its folder's, cannot be renamed over.
bool rename_refused_in_advance(const std::string& target, const struct stat& file, const struct stat& folder)
{
    const uid_t me = ::geteuid();
    if ((folder.st_mode & S_ISVTX) != 0 && me != 0 && file.st_uid != me && folder.st_uid != me)
        return true;
#if defined(STATX_ATTR_MOUNT_ROOT) && defined(STATX_MNT_ID)
    struct statx named, held;
    if (::statx(AT_FDCWD, target.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID, &named) != 0)
        return false;
    if ((named.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 && (named.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0)
        return true;
    if ((named.stx_mask & STATX_MNT_ID) != 0 &&
        ::statx(AT_FDCWD, folder_of(target).c_str(), 0, STATX_MNT_ID, &held) == 0 &&
        (held.stx_mask & STATX_MNT_ID) != 0 && held.stx_mnt_id != named.stx_mnt_id)
        return true;
#else
    (void)target;
#endif
    return false;
}

std::uint64_t random_bits()
{
    std::uint64_t bits = 0;
    if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
        struct timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        bits ^= static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(::getpid()) << 32);
    }
    return bits;
}

Result<void> done_or_failure(bool done) { return done ? Result<void>() : Result<void>(last_failure()); }

// ---- the temporary files that a signal removes ------------------------------
//
// The handler reads these slots and calls unlinkat alone. A slot is filled
// and emptied with the signals held, so it is never seen half written.

constexpr int max_live_temp_files = 4;
struct LiveTemp {
    int folder = -1;
    char name[NAME_MAX + 1] = {};
};
LiveTemp live_temps[max_live_temp_files];

void remove_live_temp_files()
{
    for (const LiveTemp& t : live_temps)
        if (t.folder >= 0)
            (void)::unlinkat(t.folder, t.name, 0);
}

/// Removes the temporary files of the file called base in the folder open
/// at folder that killed runs left: whole names of kadrix's form, regular
/// files of this user that nobody holds locked, still under that name.
void remove_leftovers(int folder, const std::string& base)
{
    DIR* listing = ::fdopendir(::dup(folder));
    if (!listing)
        return;
    std::vector<std::string> found;
    while (const struct dirent* e = ::readdir(listing))
        if (is_temp_name(e->d_name, base))
            found.emplace_back(e->d_name);
    ::closedir(listing);
    for (const std::string& name : found) {
        UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat held, named;
        if (!fd || ::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid())
            continue;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            continue;  // a live run's
        if (::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_object(held, named))
            (void)::unlinkat(folder, name.c_str(), 0);
    }
}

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
    struct stat folder;
    look.replaceable = look.kind == FileKind::regular && st.st_nlink == 1 && look.create_error == 0 &&
                       ::stat(folder_name.c_str(), &folder) == 0 && folder.st_dev == st.st_dev &&
                       !rename_refused_in_advance(*final_path, st, folder);
    return look;
}

SharedStream standard_streams_at(const std::string& path)
{
    struct stat named, null;
    if (path.empty() || ::stat(path.c_str(), &named) != 0)
        return SharedStream::none;
    if (S_ISCHR(named.st_mode) && ::stat("/dev/null", &null) == 0 && same_object(named, null))
        return SharedStream::none;
    bool shared[2] = {false, false};
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat st;
        // A terminal shows the messages: it is refused as the output later.
        if (::fstat(fd, &st) == 0 && same_object(named, st) && ::isatty(fd) != 1)
            shared[fd - STDOUT_FILENO] = true;
    }
    return shared[0] && shared[1] ? SharedStream::both
           : shared[0]            ? SharedStream::output
           : shared[1]            ? SharedStream::error
                                  : SharedStream::none;
}

// ---- a file of the user's, open ----------------------------------------------

struct OpenFile::Handle {
    UniqueFd fd;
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
    std::size_t have = 0;
    while (have < buf.size()) {
        ssize_t got = ::pread(h_->fd.get(), buf.data() + have, buf.size() - have, static_cast<off_t>(at + have));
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

// ---- the new file beside its target -----------------------------------------

struct TempFile::Handle {
    UniqueFd folder;
    bool folder_syncs = false;  // open for reading, so that fsync works on it
    std::string base;           // the target's name in folder
    std::string name;           // the temporary file's; empty once it is gone
    UniqueFd fd;                // holds its lock
    int slot = -1;              // in live_temps
    std::vector<std::uint8_t> block;
    std::uint64_t written = 0;  // bytes that reached the file
    int error = 0;
    std::optional<ScopedSignalCleanup> on_signal;

    bool write_block()
    {
        if (error != 0)
            return false;
        if (!block.empty() && !write_fully(fd.get(), block, written)) {
            error = last_failure().error;
            return false;
        }
#ifdef SYNC_FILE_RANGE_WRITE
        // The disk starts on the block while the conversion goes on, so that
        // the fsync before the rename has little left to wait for.
        if (!block.empty())
            (void)::sync_file_range(fd.get(), static_cast<off_t>(written), static_cast<off_t>(block.size()),
                                    SYNC_FILE_RANGE_WRITE);
#endif
        written += block.size();
        block.clear();
        return true;
    }

    void forget()  // the file is gone or renamed: nothing more for a signal to remove
    {
        SignalsHeld held;
        if (slot >= 0)
            live_temps[slot].folder = -1;
        slot = -1;
        name.clear();
    }
};

TempFile::TempFile(std::unique_ptr<Handle> h) : h_(std::move(h)) {}
TempFile::TempFile(TempFile&&) noexcept = default;
TempFile& TempFile::operator=(TempFile&&) noexcept = default;

TempFile::~TempFile()
{
    if (h_)
        discard();
}

Result<TempFile> TempFile::create(const std::string& final_path, bool private_until_kept)
{
    auto h = std::make_unique<Handle>();
    h->base = base_of(final_path);
    if (h->base.empty() || h->base == "." || h->base == "..")
        return Failure{EISDIR};
    const std::string folder = folder_of(final_path);
    // A folder this user may add to but not list takes a file all the same.
    h->folder.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    h->folder_syncs = static_cast<bool>(h->folder);
    if (!h->folder)
        h->folder.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!h->folder)
        return last_failure();
    if (h->folder_syncs)
        remove_leftovers(h->folder.get(), h->base);
    h->on_signal.emplace(remove_live_temp_files);
    {
        SignalsHeld held;
        for (int i = 0; i < max_live_temp_files && h->slot < 0; ++i)
            if (live_temps[i].folder < 0)
                h->slot = i;
    }
    if (h->slot < 0)
        return Failure{EMFILE};
    // A new file gets 0666 less the umask from the system; one that will
    // hold another file's bytes is this user's alone until it is kept.
    const mode_t mode = private_until_kept ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temp_name(h->base, random_bits());
        {
            SignalsHeld held;
            int fd = ::openat(h->folder.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd < 0 && errno != EEXIST)
                return last_failure();
            if (fd < 0)
                continue;
            h->fd.reset(fd);
            h->name = name;
            live_temps[h->slot].folder = h->folder.get();
            std::memcpy(live_temps[h->slot].name, name.c_str(), name.size() + 1);
        }
        // Another run's removal of leftovers may take the file between its
        // making and its lock: then it is gone, and another is made.
        struct stat locked, named;
        if (::flock(h->fd.get(), LOCK_EX) == 0 && ::fstat(h->fd.get(), &locked) == 0 &&
            ::fstatat(h->folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && same_object(locked, named)) {
            h->block.reserve(block_size);
            return TempFile(std::move(h));
        }
        {
            SignalsHeld held;
            (void)::unlinkat(h->folder.get(), name.c_str(), 0);
            live_temps[h->slot].folder = -1;
            h->name.clear();
        }
        h->fd.reset();
    }
    return Failure{EEXIST};
}

bool TempFile::write(std::span<const std::uint8_t> bytes)
{
    Handle& h = *h_;
    if (h.error != 0)
        return false;
    if (h.block.size() + bytes.size() > block_size && !h.write_block())
        return false;
    if (bytes.size() >= block_size) {
        h.block.assign(bytes.begin(), bytes.end());
        return h.write_block();
    }
    h.block.insert(h.block.end(), bytes.begin(), bytes.end());
    return true;
}

Result<void> TempFile::write_at(std::uint64_t at, std::span<const std::uint8_t> bytes)
{
    if (!h_->write_block())
        return Failure{h_->error};
    return done_or_failure(write_fully(h_->fd.get(), bytes, at));
}

Result<void> TempFile::read_at(std::uint64_t at, std::span<std::uint8_t> buf)
{
    if (!h_->write_block())
        return Failure{h_->error};
    std::size_t have = 0;
    while (have < buf.size()) {
        ssize_t got = ::pread(h_->fd.get(), buf.data() + have, buf.size() - have, static_cast<off_t>(at + have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0 ? Failure{EIO} : last_failure();
        have += static_cast<std::size_t>(got);
    }
    return {};
}

int TempFile::error() const { return h_->error; }

Result<void> TempFile::keep(const FileLook* like)
{
    Handle& h = *h_;
    bool ok = h.write_block();
    errno = h.error;
    if (ok && like && like->id) {
        // The owner first: a change of owner clears the set-user-ID bits
        // that the mode then gives back. Only a privileged user can give a
        // file away; for anyone else the new file is theirs already.
        if (::geteuid() == 0)
            (void)::fchown(h.fd.get(), like->owner, like->group);
        ok = ::fchmod(h.fd.get(), like->mode) == 0;
    }
    ok = ok && ::fsync(h.fd.get()) == 0;
    if (!ok) {
        Failure why = last_failure();
        discard();
        return why;
    }
    if (::renameat(h.folder.get(), h.name.c_str(), h.folder.get(), h.base.c_str()) != 0) {
        Failure why = last_failure();
        if (why.error != EPERM && why.error != EBUSY && why.error != EXDEV)
            discard();
        return why;
    }
    h.forget();
    // Makes the rename itself last; a failure here no longer undoes it.
    if (h.folder_syncs)
        (void)::fsync(h.folder.get());
    h.fd.reset();
    h.on_signal.reset();
    return {};
}

void TempFile::discard()
{
    Handle& h = *h_;
    if (!h.name.empty()) {
        SignalsHeld held;
        (void)::unlinkat(h.folder.get(), h.name.c_str(), 0);
        h.forget();
    }
    h.fd.reset();
    h.on_signal.reset();
}

}  // namespace kadrix
