// How a run keeps a user's file: the new file made beside it to take its
// place whole, the name of the backup, and the finished bytes copied over a
// file that cannot be replaced. The system's part is platform/user_file.h.
#pragma once

#include "platform/result.h"
#include "platform/user_file.h"
#include "text/byte_stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kadrix {

/// Reads the file from its start, at most limit bytes and one more, so that
/// a longer file shows as longer.
Result<std::vector<std::uint8_t>> read_all(OpenFile& file, std::uint64_t limit);

/// True while the name path still leads to the file that look saw there
/// (which has an id) and file is that same file: nothing replaced it
/// meanwhile. Asked with file locked, so that a kadrix run that replaces it
/// has either finished or not begun.
bool still_looked_at(const std::string& path, const FileLook& look, const OpenFile& file);

/// True for the reason of a rename that the system refuses for its target
/// whatever the new file holds (EPERM, EBUSY, EXDEV: a sticky folder and
/// another user's file, a mount point, another file system): the file is
/// then written in place instead.
bool rename_refused(int error);

/// A new file being made beside a target, to take its place whole.
///
/// Named "." + the target's name + ".kadrix-" + six letters or digits (see
/// text/temp_names.h) in the target's folder, and locked while it lives, so
/// that another run never takes it for a leftover. Until it is kept it is
/// removed on every way out: discard(), the object going away, and a signal
/// that ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT; on Windows Ctrl+C
/// and the closing of the console).
class TempFile final : public ByteSink {
public:
    /// Removes the temporary files of the target that earlier runs left
    /// (those whose whole name has the form above, of this user, that nobody
    /// holds locked), then makes an empty one beside final_path (the name
    /// links lead to). private_until_kept: only this user may read it
    /// before it is kept (it will hold what the old file held).
    static Result<TempFile> create(const std::string& final_path, bool private_until_kept);
    TempFile(TempFile&&) noexcept;
    TempFile& operator=(TempFile&&) noexcept;
    ~TempFile() override;

    /// Appends bytes (gathered and written a block at a time).
    bool write(std::span<const std::uint8_t> bytes) override;
    /// Writes bytes at offset at, over what was written there.
    Result<void> write_at(std::uint64_t at, std::span<const std::uint8_t> bytes);
    /// Reads back what was written at offset at, filling buf.
    Result<void> read_at(std::uint64_t at, std::span<std::uint8_t> buf);
    /// The reason of the first write that failed; 0 while none has.
    int error() const;

    /// Puts the file in the target's place: flushes it to disk, gives it the
    /// mode of like (and its owner, where the program may) when given,
    /// renames it over the target and flushes the folder. A rename the
    /// system refuses for this target (rename_refused) leaves the file
    /// as it was, still to be kept or discarded; any other failure discards
    /// it.
    Result<void> keep(const FileLook* like);
    /// Removes the file.
    void discard();

    struct Handle;

private:
    explicit TempFile(std::unique_ptr<Handle> h);

    std::unique_ptr<Handle> h_;
};

/// Called once the new file is written and before the old one at path (the
/// directory as the command line named it, or /C's executable) is locked,
/// checked and replaced: the moment at which another program may still
/// change it. The program's own step (replacement_step.cpp) does nothing and
/// returns true; a test build links one of its own
/// (tests/e2e/stepped_kadrix.cpp). False ends the run as a failed write or
/// rename.
bool before_replacing(const std::string& path);

/// The backup of the file at final_path (the name links lead to): the same
/// folder and name, the extension (what follows the last dot, when that dot
/// is neither the name's first byte nor its last) replaced by "BAK" when it
/// holds no lower-case letter and by "bak" otherwise; a name without an
/// extension, or whose extension is "bak" in any case, gets ".bak" added.
/// "TELIX.FON" gives "TELIX.BAK", "boards.fon" "boards.bak".
std::string backup_name(const std::string& final_path);

/// Reads length bytes of the finished file from offset at into the buffer.
using FinishedBytes = std::function<Result<void>(std::uint64_t at, std::span<std::uint8_t> buf)>;

/// Writes the finished file of length bytes over the file open at file,
/// with the signals that end the program held: its bytes from offset 8 on
/// first, with bytes 0-7 zeroed, then those eight bytes, then the cut to
/// length and the flush, so that a copy that breaks off holds no directory's
/// start. What the file held is read first and put back when a step fails.
/// A SIGKILL or a power cut during the copy can leave a mix of old and new.
Result<void> copy_in_place(OpenFile& file, std::uint64_t length, const FinishedBytes& finished);

}  // namespace kadrix
