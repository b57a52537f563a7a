// The executable that /C configures, replaced whole: read once, a new copy
// made beside it, put in its place only while it is still the one read.
#pragma once

#include "user_files.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kadrix {

/// A replacement under way for the file at a path: the file read, and a
/// TempFile beside it (user_files.h), which holds its lock while it
/// lives and is removed on every way out until the commit succeeds. Until
/// then the file itself is never written.
class FileReplacement {
public:
    /// changed: the file at the path is no longer the one that was read
    /// (another program replaced or wrote it meanwhile), so nothing was stored.
    enum class Status { ok, write_failed, rename_failed, changed };

    /// Reads the file at path and creates the temporary file beside it.
    /// Nothing when the file cannot be read, is not a regular file this user
    /// may write, or its folder takes no new file.
    static std::optional<FileReplacement> open(const std::string& path);

    /// The file's bytes as they were read.
    const std::vector<std::uint8_t>& original() const { return original_; }

    /// Writes contents to the temporary file, takes the test build's step
    /// (before_replacing in user_files.h; false: rename_failed), and keeps it (TempFile::keep, with the file's mode and
    /// owner), but only while the file at the path is still the one read (the same file, with the same bytes): else
    /// changed. Two replacements of one file that end at once take turns there (a lock on the file), so the later one
    /// sees the earlier one's file. On any failure the temporary file is removed and the file is left as it was.
    [[nodiscard]] Status commit(std::span<const std::uint8_t> contents);

    /// The system's reason (an errno value) why the latest commit failed with
    /// write_failed or rename_failed; 0 when it did not.
    int error() const { return error_; }

private:
    FileReplacement(FileLook look, std::vector<std::uint8_t> original, TempFile temp);
    Status failed(Status status, int error);

    FileLook look_;
    std::vector<std::uint8_t> original_;
    TempFile temp_;
    int error_ = 0;
};

}  // namespace kadrix
