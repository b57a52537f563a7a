// Replacing a file whole: a new copy beside it, put in its place in one step.
#pragma once

#include "platform/signal_cleanup.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kadrix {

/// A replacement under way for the file at a path. Opening it reads the file
/// and creates an empty temporary file in the same directory; commit() fills
/// that with new contents and renames it over the file. Until the commit
/// succeeds the file itself is never written, and the temporary file is
/// removed on every way out: when the object goes away, and when SIGINT,
/// SIGTERM, SIGHUP or SIGQUIT end the program while it exists.
class FileReplacement {
public:
    enum class Status { ok, write_failed, rename_failed };

    /// Reads the file at path and creates the temporary file beside it.
    /// Nothing when the file cannot be read or its directory takes no new file.
    static std::unique_ptr<FileReplacement> open(const std::string& path);

    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    /// The file's bytes as they were read.
    const std::vector<std::uint8_t>& original() const { return original_; }

    /// Writes contents to the temporary file, flushes it to disk, gives it the
    /// file's mode (and, when the program may, its owner) and renames it over
    /// the file. On any failure the temporary
    /// file is removed and the file is left as it was.
    [[nodiscard]] Status commit(std::span<const std::uint8_t> contents);

private:
    FileReplacement(std::string path, std::string temp_path, int fd, std::vector<std::uint8_t> original);
    void discard();
    void forget_temp_file();  // it is gone or renamed: nothing more to remove

    std::string path_;
    std::string temp_path_;
    int fd_;
    unsigned mode_ = 0;   // permission bits of the file
    unsigned owner_ = 0;  // its user and group
    unsigned group_ = 0;
    std::vector<std::uint8_t> original_;
    std::optional<ScopedSignalCleanup> on_signal_;
};

}  // namespace kadrix
