// Replacing a file whole: a new copy beside it, put in its place in one step.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kadrix {

/// Work run between flushing a replacement's new file to disk and renaming
/// it over the file; false makes the rename fail. The program runs none: a
/// test build gives one to stop the replacement at that moment.
using ReplacementStep = std::function<bool()>;

/// A replacement under way for the file at a path. Opening it reads the file
/// and creates an empty temporary file in the same directory (a TempFile of
/// platform/user_file.h); commit() fills that with new contents and renames
/// it over the file. Until the commit succeeds the file
/// itself is never written, and the temporary file is removed on every way
/// out: when the object goes away, and when a signal that ends the program
/// and can be caught (see ScopedSignalCleanup) comes at any moment while it
/// exists. While the object lives it holds a lock on its temporary file, so
/// that a later replacement, which removes the temporary files that earlier
/// ones left behind (after SIGKILL, say), never takes one still in use.
class FileReplacement {
public:
    /// changed: the file at the path is no longer the one that was read
    /// (another program replaced or wrote it meanwhile), so nothing was stored.
    enum class Status { ok, write_failed, rename_failed, changed };

    /// Reads the file at path, removes the temporary files of earlier
    /// replacements of it that no live one holds (those of this user only),
    /// and creates the temporary file beside it. Nothing when the file cannot
    /// be read, is not a regular file this user may write, or its directory
    /// takes no new file.
    static std::unique_ptr<FileReplacement> open(const std::string& path);

    virtual ~FileReplacement() = default;

    /// The file's bytes as they were read.
    virtual const std::vector<std::uint8_t>& original() const = 0;

    /// Writes contents to the temporary file, flushes it to disk, gives it the
    /// file's mode (and, when the program may, its owner), runs before_rename
    /// when given, and renames it over the file, but only while the file at
    /// the path is still the one read (the same file, with the same bytes):
    /// else changed. Two replacements of one file that end at once take
    /// turns there (a lock on the file), so the later one sees the earlier
    /// one's file. On any failure the temporary file is removed and the file
    /// is left as it was.
    [[nodiscard]] virtual Status commit(std::span<const std::uint8_t> contents,
                                        const ReplacementStep& before_rename = {}) = 0;

    /// The system's reason (an errno value) why the latest commit failed with
    /// write_failed or rename_failed; 0 when it did not.
    virtual int error() const = 0;
};

}  // namespace kadrix
