// The files of the user's that a run writes: what stands at a name, the file
// itself opened, and the new file made beside it to take its place whole.
#pragma once

#include "platform/files.h"
#include "platform/result.h"
#include "text/byte_stream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kadrix {

/// What a name leads to.
enum class FileKind { missing, regular, stream, block_device, folder };

/// What stands at a name, as looked at without changing anything.
struct FileLook {
    FileKind kind = FileKind::missing;
    std::string final_path;    // the name that symbolic links lead to in the end
    std::optional<FileId> id;  // which file, when there is one
    /// A new file beside final_path can be renamed over it: a regular file
    /// with no other name, in a folder this user may add files to, on the
    /// same file system, where the rename is not known to be refused (a
    /// sticky folder and another user's file, a mount point). A name that
    /// does not exist yet counts as replaceable.
    bool replaceable = false;
    /// 0 when a new file can be made beside final_path (its folder exists
    /// and this user may add to it), else the system's reason why not.
    int create_error = 0;
    /// 0 when this user may write the file that exists, else why not.
    int write_error = 0;
    std::uint32_t mode = 0;  // the permission bits, and the owner and group, of a file that exists
    std::uint32_t owner = 0, group = 0;
};

/// Looks at path; a missing name (or a dangling link) is FileKind::missing
/// with final_path the name to create. Fails when the links cannot be
/// followed or the system refuses to tell.
Result<FileLook> look_at(const std::string& path);

/// Which of the program's standard output and standard error is the file at
/// path (the same file, pipe or device), looked at before anything is
/// printed. A terminal and the null device are shared by anyone: none.
enum class SharedStream { none = 0, output = 1, error = 2, both = 3 };  // bit 0 output, bit 1 error
SharedStream standard_streams_at(const std::string& path);

/// A file open through the system: the user's file, written where it is,
/// streamed into, or read and locked while it is replaced; or a TempFile's
/// new file, and its folder as each system holds it.
class OpenFile {
public:
    /// Opens the file at path for writing where it is: a regular file or a
    /// block device for reading too, where the user may; anything else for
    /// writing only (opening a FIFO waits for its reader).
    static Result<OpenFile> for_writing(const std::string& path);
    /// Opens the file at path for reading, never waiting (a FIFO).
    static Result<OpenFile> for_reading(const std::string& path);
    OpenFile(OpenFile&&) noexcept;
    OpenFile& operator=(OpenFile&&) noexcept;
    ~OpenFile();

    /// Which file this is.
    std::optional<FileId> id() const;
    /// True for a terminal, under whatever name it was opened.
    bool is_terminal() const;

    /// Every byte written at offset at.
    Result<void> write_at(std::uint64_t at, std::span<const std::uint8_t> bytes);
    /// Every byte written where a stream stands.
    Result<void> write(std::span<const std::uint8_t> bytes);
    /// Reads at offset at as much of buf as the file holds there: how many.
    Result<std::size_t> read_at(std::uint64_t at, std::span<std::uint8_t> buf);
    /// Reads the file from its start, at most limit bytes and one more, so
    /// that a longer file shows as longer.
    Result<std::vector<std::uint8_t>> read_all(std::uint64_t limit);
    /// Cuts or extends a regular file to length bytes; a device keeps its own.
    Result<void> set_length(std::uint64_t length);
    /// Flushes what was written to the disk.
    Result<void> sync();
    /// Takes an exclusive lock on the file, waiting while another kadrix
    /// run holds one; it holds until the file is closed. Other programs take
    /// none, so this orders kadrix runs only.
    Result<void> lock();

    struct Handle;

private:
    friend class TempFile;  // its system steps make and use one
    explicit OpenFile(std::unique_ptr<Handle> h);
    std::unique_ptr<Handle> h_;
};

/// True while the name path still leads to the file that look saw there
/// (which has an id) and file is that same file: nothing replaced it
/// meanwhile. Asked with file locked, so that a kadrix run that replaces it
/// has either finished or not begun.
bool still_looked_at(const std::string& path, const FileLook& look, const OpenFile& file);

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
    /// Removes the temporary files of the file at final_path that earlier
    /// runs left, as create() does first (on Windows, a running executable
    /// that /C set aside too).
    static void remove_leftovers(const std::string& final_path);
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
    /// system refuses for this target (EPERM, EBUSY, EXDEV) leaves the file
    /// as it was, still to be kept or discarded; any other failure discards
    /// it.
    Result<void> keep(const FileLook* like);
    /// Removes the file.
    void discard();

    struct Handle;

private:
    explicit TempFile(std::unique_ptr<Handle> h);

    // The steps that each system's file supplies (user_file_posix.cpp,
    // user_file_windows.cpp); the rest is the same everywhere (user_file.cpp).

    /// The name of the file at path within its folder.
    static std::string name_in_folder(const std::string& path);
    /// Bits to draw a name from, different from run to run.
    static std::uint64_t random_bits();
    /// The folder of final_path as the steps below take it: open on POSIX
    /// (for reading, where this user may list it), its name on Windows.
    static Result<OpenFile> open_folder(const std::string& final_path);
    /// Removes the leftovers of the file called base in folder.
    static void remove_leftovers(const OpenFile& folder, const std::string& base);
    /// Makes the empty file called name in folder, open to read and write
    /// (this user's alone when private_until_kept), and locks it. EEXIST
    /// when the name is taken, or was taken from under it by another run's
    /// removal of leftovers.
    static Result<OpenFile> create_file(const OpenFile& folder, const std::string& name, bool private_until_kept);
    /// Gives file the mode (and the owner, where the program may) of like.
    static Result<void> take_mode(OpenFile& file, const FileLook& like);
    /// Lets the disk start on the length bytes written at offset at.
    static void start_writeback(OpenFile& file, std::uint64_t at, std::size_t length);
    /// Renames file, called name in folder, over the file called base there
    /// and flushes the folder; called with the signals held.
    static Result<void> rename_over(const OpenFile& folder, OpenFile& file, const std::string& name,
                                    const std::string& base);
    /// Removes file, called name in folder; fit for a signal handler.
    static void remove(const OpenFile& folder, const OpenFile& file, const std::string& name);

    std::unique_ptr<Handle> h_;
};

}  // namespace kadrix
