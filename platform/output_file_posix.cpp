// The directory file of a conversion on POSIX systems: a temporary file and
// rename, pwrite and ftruncate in place, or one write down a stream.
#include "platform/output_file.h"

#include "platform/output_blocks.h"

#include "platform/fd_io.h"
#include "platform/path_posix.h"
#include "platform/signal_cleanup.h"
#include "platform/temp_files_posix.h"
#include "platform/unique_fd_posix.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kadrix {

namespace {

constexpr int max_link_steps = 40;  // as the system's own limit on a path

using Way = OutputWay;

// ---- what the signal handler undoes --------------------------------------
//
// Only one output exists at a time. The handler reads this state and makes
// async-signal-safe calls only: unlinkat, pwrite, ftruncate.
//
// A file in place is whole again once its start and length are put back
// after a block: a pwrite to a regular file may have stored any part of its
// bytes, but none outside its range, so a start and a length written after
// it make the file whole whatever it left. Before the first new state has
// reached the file, the state to put back is the old file itself: the bytes
// that the blocks written so far cover are read and kept before each such
// block is written, and the old length with them.

// Bits of undo: a conversion written in place from its temporary file, after
// the rename was refused, has both to do.
enum : int { nothing_to_undo = 0, remove_temp_file = 1, restore_in_place = 2 };

struct WholeState {
    std::uint8_t start[max_whole_start];
    std::size_t start_size;
    std::uint64_t length;
};

volatile sig_atomic_t undo = nothing_to_undo;
int undo_folder_fd = -1;
char undo_temp_name[NAME_MAX + 1];
int undo_file_fd = -1;
// Two states, so that the one the handler may read is never half written.
WholeState undo_states[2];
volatile sig_atomic_t undo_state = -1;      // which of them holds, or -1: none yet
constexpr sig_atomic_t old_file_state = 2;  // undo_state: the file as it was
const std::uint8_t* undo_old_bytes = nullptr;
std::size_t undo_old_size = 0;
std::uint64_t undo_old_length = 0;
// The length whose start the file is known to hold; 0 while there is none.
std::atomic<std::uint64_t> undo_on_disk{0};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

void undo_on_signal()
{
    if ((undo & restore_in_place) != 0 && undo_state == old_file_state) {
        (void)pwrite(undo_file_fd, undo_old_bytes, undo_old_size, 0);
        (void)ftruncate(undo_file_fd, static_cast<off_t>(undo_old_length));
    } else if ((undo & restore_in_place) != 0 && undo_state >= 0) {
        const WholeState& s = undo_states[undo_state];
        bool put = pwrite(undo_file_fd, s.start, s.start_size, 0) == static_cast<ssize_t>(s.start_size);
        (void)ftruncate(undo_file_fd, static_cast<off_t>(put ? s.length : undo_on_disk.load()));
    }
    if ((undo & remove_temp_file) != 0)
        (void)unlinkat(undo_folder_fd, undo_temp_name, 0);
}

void publish_whole_state(std::span<const std::uint8_t> start, std::uint64_t length)
{
    int next = undo_state == 0 ? 1 : 0;  // never the one in force
    WholeState& s = undo_states[next];
    s.start_size = std::min(start.size(), max_whole_start);
    std::memcpy(s.start, start.data(), s.start_size);
    s.length = length;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    undo_state = next;
}

// The disk starts taking a block of the new file while the conversion goes
// on, so that the fsync before the rename has little left to wait for. Only
// a hint: where the system has no such call, the fsync does it all.
void start_writeback_of(int fd, std::uint64_t offset, std::uint64_t length)
{
#ifdef SYNC_FILE_RANGE_WRITE
    (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)offset, (void)length;
#endif
}

// ---- names ----------------------------------------------------------------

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

/// A name for the temporary file beside base: "base.new-XXXXXX", or a short
/// one when that would be longer than a name may be.
std::string temp_name_for(const std::string& base)
{
    const std::string suffix = std::string(temp_infix) + temp_letters(random_bits());
    std::string name = base + suffix;
    return name.size() <= NAME_MAX ? name : ".kadrix" + suffix;
}

std::optional<FileId> id_of(const struct stat& st)
{
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// One object behind two descriptors: the same device for two device files
// (two names of it may be two inodes), else the same inode.
bool same_object(const struct stat& a, const struct stat& b)
{
    const bool a_device = S_ISCHR(a.st_mode) || S_ISBLK(a.st_mode);
    if (a_device || S_ISCHR(b.st_mode) || S_ISBLK(b.st_mode))
        return a_device && (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT) && a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when renaming a new file over the one at target (a regular file of
// stat file, in a folder of stat folder) is known to fail: in a sticky
// folder only the owner of the file or of the folder may, and a name that
// is a mount point, or leads into another mount than its folder's, cannot be
// renamed over at all.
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

// No output, with errno (the reason of the call that just failed) in *error
// when asked for. Called in the return statement itself, before any
// destructor of the opening can change errno.
std::unique_ptr<OutputFile> refused(int* error)
{
    if (error)
        *error = errno != 0 ? errno : EIO;
    return nullptr;
}

}  // namespace

// ---- the output -------------------------------------------------------------

struct OutputFile::State : OutputBlocks {
    UniqueFd fd;                          // the temporary file, the file in place, or the stream
    UniqueFd folder;                      // a replacement's folder
    bool folder_syncs = false;            // folder is open for reading, so fsync works on it
    std::string base;                     // the name replaced, in folder
    std::string temp_name;                // the temporary file, in folder; empty once gone
    UniqueFd temp_lock;                   // the temporary file's lock, held until it is gone
    std::optional<struct stat> old;       // the file replaced, when it existed
    std::optional<struct stat> opened;    // what the output is, when it existed
    UniqueFd existing;                    // a replacement's old file, to write in place when the rename is refused
    UniqueFd reader;                      // the old file, for reading what the first blocks in place cover
    bool replaced_whole = false;          // in place: a new whole state has reached the file
    std::vector<std::uint8_t> old_bytes;  // in place: the file's first bytes as they were
    std::uint64_t old_length = 0;
    struct Checkpoint {
        std::vector<std::uint8_t> start;
        std::uint64_t length;
    };
    std::vector<Checkpoint> checkpoints;  // a replacement's whole states at the ends of its blocks
    std::optional<ScopedSignalCleanup> on_signal;

    void write_in_place();  // the undo state and way of a file written where it is
    bool keep_old_bytes(std::uint64_t end);
    void put_back_old_file();
    bool in_place_from_temp(std::span<const std::uint8_t> start, std::uint64_t length);
    bool flush_to_file();
    void start_writeback(std::uint64_t offset, std::uint64_t length) { start_writeback_of(fd.get(), offset, length); }
    void note_error();  // keeps errno as the reason, unless one is kept already
    bool noted(bool done)
    {
        if (!done)
            note_error();
        return done;
    }
    void remove_temp_file();
    bool put_start_and_cut(std::span<const std::uint8_t> start, std::uint64_t length);
};

namespace {

// Creates the temporary file of a replacement; false with errno set when the
// folder takes no new file.
bool create_temp_file(OutputFile::State& s, const std::string& target)
{
    std::string folder = folder_of(target);
    s.base = base_of(target);
    if (s.base.empty() || s.base == "." || s.base == "..") {
        errno = EISDIR;
        return false;
    }
    s.folder.reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    s.folder_syncs = static_cast<bool>(s.folder);
    if (!s.folder)
        s.folder.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!s.folder)
        return false;
    remove_abandoned_temp_files(s.folder.get(), s.base);
    // A new file gets 0666 less the umask from the system; a file replaced
    // gets the old file's mode at the commit, and nobody else may read the
    // new one before that.
    const mode_t mode = s.old ? 0600 : 0666;
    s.on_signal.emplace(undo_on_signal);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = temp_name_for(s.base);
        {
            SignalsHeld held;
            int fd = ::openat(s.folder.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd < 0 && errno != EEXIST)
                return false;
            if (fd < 0)
                continue;
            s.fd.reset(fd);
            s.temp_name = name;
            undo_folder_fd = s.folder.get();
            std::memcpy(undo_temp_name, name.c_str(), name.size() + 1);
            undo = remove_temp_file;
        }
        // Locked while it lives, against another run's removal of leftovers
        // (a second descriptor keeps the lock once the first is closed); one
        // that took it before the lock did leaves a new name to try.
        s.temp_lock.reset(::dup(s.fd.get()));
        if (s.temp_lock && lock_new_temp_file(s.folder.get(), name, s.temp_lock.get()))
            return true;
        s.remove_temp_file();
        s.fd.reset();
        s.temp_lock.reset();
    }
    errno = EEXIST;
    return false;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path, int* error)
{
    errno = ENOENT;  // as the system says of an empty name
    if (path.empty())
        return refused(error);
    std::unique_ptr<State, StateEnd> s(new State());
    // The open says whether this user may write the file: a file its owner
    // protected is refused, not replaced.
    UniqueFd existing(::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!existing && errno != ENOENT)
        return refused(error);
    if (!existing) {
        // No such file (or a dangling link): the name the links lead to is created.
        auto target = resolve_links(path);
        if (!target || !create_temp_file(*s, *target))
            return refused(error);
        s->way = Way::replace;
        return std::unique_ptr<OutputFile>(new OutputFile(std::move(s)));
    }

    struct stat st;
    if (::fstat(existing.get(), &st) != 0)
        return refused(error);
    s->opened = st;
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
        s->target = id_of(st);
        // What a file written in place held is read back through a
        // descriptor of its own: the output itself is opened for writing
        // only, as a FIFO must be. A file this user may not read cannot be
        // kept that way.
        UniqueFd reader(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
        struct stat read_st;
        if (reader && ::fstat(reader.get(), &read_st) == 0 && same_object(read_st, st))
            s->reader = std::move(reader);
        // A device has the length it has: it is read up to its end.
        s->old_length = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : UINT64_MAX;
    }
    if (S_ISREG(st.st_mode) && st.st_nlink == 1) {
        // Replaced only under the name that leads to this very file, in a
        // folder on the same file system, and where the rename is not known
        // to be refused (a sticky folder, a file mounted over a name).
        auto target = resolve_links(path);
        struct stat named, folder;
        if (target && ::stat(target->c_str(), &named) == 0 && named.st_dev == st.st_dev && named.st_ino == st.st_ino &&
            ::stat(folder_of(*target).c_str(), &folder) == 0 && folder.st_dev == st.st_dev &&
            !rename_refused_in_advance(*target, named, folder)) {
            s->old = st;
            if (create_temp_file(*s, *target)) {
                s->way = Way::replace;
                s->existing = std::move(existing);
                return std::unique_ptr<OutputFile>(new OutputFile(std::move(s)));
            }
            // A folder this user may not write: the file is written in place.
            if (errno != EACCES && errno != EPERM)
                return refused(error);
            s->on_signal.reset();
            s->folder.reset();
            s->old.reset();
        }
    }
    s->fd = std::move(existing);
    if (S_ISREG(st.st_mode)) {
        // Written in place, it still clears what earlier runs that replaced
        // it left behind.
        auto target = resolve_links(path);
        UniqueFd folder(target ? ::open(folder_of(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
        if (folder)
            remove_abandoned_temp_files(folder.get(), base_of(*target));
    }
    if (S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)) {
        s->on_signal.emplace(undo_on_signal);
        s->write_in_place();
    } else {
        s->way = Way::stream;
    }
    return std::unique_ptr<OutputFile>(new OutputFile(std::move(s)));
}

void OutputFile::State::write_in_place()
{
    SignalsHeld held;
    way = Way::in_place;
    undo_file_fd = fd.get();
    undo_state = -1;
    undo_on_disk = 0;
    undo = undo | restore_in_place;
}

void OutputFile::StateEnd::operator()(State* state) const { delete state; }

void OutputFile::State::note_error() { (void)keep_error(errno); }

int OutputFile::shared_standard_stream() const
{
    const State& s = *state_;
    if (!s.opened)
        return 0;  // made by this run: nothing else writes into it
    // Nothing is mixed in the null device, whoever else writes there.
    struct stat null;
    if (S_ISCHR(s.opened->st_mode) && ::stat("/dev/null", &null) == 0 && same_object(*s.opened, null))
        return 0;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && same_object(*s.opened, st))
            return fd;
    }
    // A terminal shows the messages, under whatever name it was given.
    if (s.way == Way::stream && ::isatty(s.fd.get()))
        return 3;
    return 0;
}

void OutputFile::State::remove_temp_file()
{
    if (temp_name.empty())
        return;
    SignalsHeld held;
    (void)::unlinkat(folder.get(), temp_name.c_str(), 0);
    temp_name.clear();
    undo = nothing_to_undo;
}

bool OutputFile::State::flush_to_file()
{
    if (failed)
        return false;
    if (buf.empty())
        return true;
    if (way == Way::in_place) {
        // Until a new whole state has reached the file, what the block
        // covers of the old one is kept first, to be put back.
        if (!replaced_whole && !keep_old_bytes(stored + buf.size())) {
            note_error();
            failed = true;
            return false;
        }
        touched = true;
    }
    const std::uint64_t from = stored;
    if (!write_fully(fd.get(), buf, stored, &stored)) {
        note_error();
        failed = true;
    }
    buf.clear();
    if (!failed && way == Way::replace) {
        start_writeback(from, stored - from);
        // The whole states a refused rename writes in place from, one a block.
        if (mark_length == stored)
            checkpoints.push_back({mark, mark_length});
    }
    if (failed || way != Way::in_place)
        return !failed;
    // In place, the file holds a whole directory again as soon as this block
    // has reached it: the state is published for the signal handler first,
    // then written, so that an end at any moment leaves a whole file.
    if (mark_length == stored) {
        publish_whole_state(mark, mark_length);
        if (!put_start_and_cut(mark, mark_length))
            failed = true;
    }
    return !failed;
}

bool OutputFile::State::keep_old_bytes(std::uint64_t end)
{
    end = std::min(end, old_length);
    if (!reader) {
        // Unreadable: what it held cannot be put back, and the state before
        // the first block is the empty directory that block starts with.
        if (undo_state < 0 && stored == 0 && !buf.empty() && !mark.empty()) {
            const std::size_t n = std::min(buf.size(), mark.size());
            publish_whole_state(std::span(buf).first(n), n);
        }
        return true;
    }
    if (end <= old_bytes.size() && undo_state == old_file_state)
        return true;
    std::vector<std::uint8_t> more(old_bytes);
    while (more.size() < end) {
        std::uint8_t piece[16 * 1024];
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof piece, end - more.size()));
        ssize_t got = ::pread(reader.get(), piece, want, static_cast<off_t>(more.size()));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;  // shorter than it was: the length kept is what is left
        more.insert(more.end(), piece, piece + got);
    }
    SignalsHeld held;
    old_bytes.swap(more);
    undo_old_bytes = old_bytes.data();
    undo_old_size = old_bytes.size();
    undo_old_length = old_length;
    undo_state = old_file_state;
    return true;
}

void OutputFile::State::put_back_old_file()
{
    if (!reader || undo_state != old_file_state)
        return;
    (void)write_fully(fd.get(), old_bytes, 0);
    struct stat st;
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode))
        (void)::ftruncate(fd.get(), static_cast<off_t>(undo_old_length));
    undo_on_disk = 0;
}

bool OutputFile::State::put_start_and_cut(std::span<const std::uint8_t> start, std::uint64_t length)
{
    if (!covers(start, length)) {
        errno = EIO;
        note_error();
        return false;
    }
    if (!write_fully(fd.get(), start, 0)) {
        note_error();
        if (way == Way::in_place && !replaced_whole && reader) {
            // No new state has reached the file yet: it gets the old one back.
            undo_state = old_file_state;
            put_back_old_file();
            return false;
        }
        // The start that was there before still holds for its own length;
        // with none, no piece of a start is left.
        (void)::ftruncate(fd.get(), static_cast<off_t>(undo_on_disk.load()));
        return false;
    }
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) {
        note_error();
        return false;
    }
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) != length &&
        ::ftruncate(fd.get(), static_cast<off_t>(length)) != 0) {
        note_error();
        return false;
    }
    if (way == Way::in_place) {
        undo_on_disk = length;
        replaced_whole = true;
    }
    return true;
}

OutputBlocks& OutputFile::blocks() { return *state_; }

const OutputBlocks& OutputFile::blocks() const { return *state_; }

bool OutputFile::write_block() { return state_->flush_to_file(); }

bool OutputFile::send_stream(std::span<const std::uint8_t> bytes)
{
    return state_->noted(write_fully(state_->fd.get(), bytes));
}

bool OutputFile::close_output() { return state_->noted(state_->fd.close()); }

OutputFile::Status OutputFile::commit_in_place(bool written, std::span<const std::uint8_t> start, std::uint64_t length)
{
    State& s = *state_;
    bool ok = written;
    s.touched = true;
    publish_whole_state(start, length);
    ok = s.put_start_and_cut(start, length) && ok;
    ok = s.noted(::fsync(s.fd.get()) == 0) && ok;
    ok = close_output() && ok;
    undo = nothing_to_undo;
    s.on_signal.reset();
    return ok ? Status::ok : Status::write_failed;
}

OutputFile::Status OutputFile::commit_replacement(bool written, std::span<const std::uint8_t> start,
                                                  std::uint64_t length)
{
    State& s = *state_;
    bool ok = written && s.put_start_and_cut(start, length);
    if (ok && s.old) {
        // The owner first: a change of owner clears the set-user-ID bits
        // that the mode then gives back. Only a privileged user can give a
        // file away; for anyone else the new file is theirs already.
        if (::geteuid() == 0)
            (void)::fchown(s.fd.get(), s.old->st_uid, s.old->st_gid);
        ok = s.noted(::fchmod(s.fd.get(), s.old->st_mode & 07777) == 0);
    }
    ok = ok && s.noted(::fsync(s.fd.get()) == 0);
    ok = close_output() && ok;
    if (!ok) {
        s.remove_temp_file();
        s.on_signal.reset();
        return Status::write_failed;
    }
    int refused = 0;
    {
        SignalsHeld held;
        if (::renameat(s.folder.get(), s.temp_name.c_str(), s.folder.get(), s.base.c_str()) != 0)
            refused = errno;
        else
            s.temp_name.clear();
    }
    // A rename the system refuses for this name (a sticky folder, a mount
    // point, a file system that does not rename over a file) leaves the
    // file to be written where it is, from the finished temporary file.
    if (refused != 0 && s.existing && (refused == EPERM || refused == EBUSY || refused == EXDEV)) {
        ok = s.in_place_from_temp(start, length);
        s.temp_lock.reset();
        s.remove_temp_file();
        undo = nothing_to_undo;
        s.on_signal.reset();
        return ok ? Status::ok : Status::write_failed;
    }
    if (refused != 0) {
        errno = refused;
        ok = s.noted(false);
    }
    s.temp_lock.reset();
    s.remove_temp_file();
    undo = nothing_to_undo;
    s.on_signal.reset();
    if (!ok)
        return Status::rename_failed;
    // Makes the rename itself last; a failure here no longer undoes it.
    if (s.folder_syncs)
        (void)::fsync(s.folder.get());
    return Status::ok;
}

bool OutputFile::State::in_place_from_temp(std::span<const std::uint8_t> start, std::uint64_t length)
{
    // The temporary file is read through the descriptor that holds its lock.
    const int from = temp_lock.get();
    error = 0;
    failed = false;
    fd = std::move(existing);
    stored = 0;
    buf.clear();
    write_in_place();
    // The same blocks as in the temporary file, each followed by the whole
    // state that ended it there, then the rest and the final state.
    checkpoints.push_back({std::vector<std::uint8_t>(start.begin(), start.end()), length});
    // A failure on the way leaves the latest whole state that reached the
    // file, or the old file.
    auto put_back = [this] {
        if (undo_state == old_file_state) {
            put_back_old_file();
        } else if (undo_state >= 0) {
            const WholeState& w = undo_states[undo_state];
            (void)put_start_and_cut(std::span(w.start, w.start_size), w.length);
        }
        fd.reset();
        return false;
    };
    for (const Checkpoint& c : checkpoints) {
        if (c.length < stored || c.length > length)
            continue;
        buf.resize(static_cast<std::size_t>(c.length - stored));
        std::size_t have = 0;
        while (have < buf.size()) {
            ssize_t got = ::pread(from, buf.data() + have, buf.size() - have, static_cast<off_t>(stored + have));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                errno = got == 0 ? EIO : errno;
                note_error();
                buf.clear();
                return put_back();
            }
            have += static_cast<std::size_t>(got);
        }
        mark = c.start;
        mark_length = c.length;
        if (!flush_to_file())
            return put_back();
    }
    publish_whole_state(start, length);
    if (!put_start_and_cut(start, length))
        return put_back();
    bool ok = noted(::fsync(fd.get()) == 0);
    ok = noted(fd.close()) && ok;
    return ok;
}

void OutputFile::abandon_in_place(std::span<const std::uint8_t> start, std::uint64_t length)
{
    State& s = *state_;
    // Until a new whole state has reached the file it is given back as it
    // was. After that what reached it cannot be given back: it is left
    // whole, at the state given when all of it reached the file, else at
    // the latest one that did.
    if (s.touched) {
        if (undo_state == old_file_state) {
            s.put_back_old_file();
        } else if (length <= s.stored || (!s.replaced_whole && length <= start.size())) {
            publish_whole_state(start, length);
            (void)s.put_start_and_cut(start, length);
        } else if (undo_state >= 0) {
            const WholeState& w = undo_states[undo_state];
            (void)s.put_start_and_cut(std::span(w.start, w.start_size), w.length);
        }
    }
    undo = nothing_to_undo;
    if (!s.temp_name.empty()) {
        // Written from a temporary file after a refused rename.
        s.temp_lock.reset();
        s.remove_temp_file();
    }
}

void OutputFile::abandon_replacement()
{
    state_->fd.reset();
    state_->remove_temp_file();
}

void OutputFile::release()
{
    state_->fd.reset();
    state_->on_signal.reset();
}

}  // namespace kadrix
