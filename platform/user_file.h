// The files of the user's that a run writes, as the system holds them: what
// stands at a name, the file itself opened, and the steps of making a new
// file beside it to take its place whole (TempFile, user_files.h, takes them
// in the same order on every system).
#pragma once

#include "platform/files.h"
#include "platform/result.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kadrix {

/// What a name leads to.
enum class FileKind { missing, regular, stream, block_device, folder };

/// What stands at a name, as looked at without changing anything.
struct FileLook {
    FileKind kind = FileKind::missing;
    std::string final_path;    // the name that symbolic links lead to in the end
    std::optional<FileId> id;  // which file, when there is one
    /// A new file beside final_path may take its place: a regular file with
    /// no other name, in a folder this user may add files to. A name that
    /// does not exist yet counts as replaceable. The rename may still be
    /// refused (a sticky folder and another user's file, a mount point):
    /// TempFile::keep says so.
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
    friend struct TempSteps;  // they make and use one
    explicit OpenFile(std::unique_ptr<Handle> h);
    std::unique_ptr<Handle> h_;
};

/// The steps of a new file beside a target that each system's file supplies
/// (user_file_posix.cpp, user_file_windows.cpp).
struct TempSteps {
    /// The name of the file at path within its folder.
    static std::string name_in_folder(const std::string& path);
    /// Bits to draw a name from, different from run to run.
    static std::uint64_t random_bits();
    /// The folder of final_path as the steps below take it: open on POSIX
    /// (for reading, where this user may list it), its name on Windows.
    static Result<OpenFile> open_folder(const std::string& final_path);
    /// Removes the temporary files of the file called base in folder that
    /// earlier runs left (see text/temp_names.h): those whose whole name has
    /// the form, of this user, that nobody holds locked.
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
};

}  // namespace kadrix
