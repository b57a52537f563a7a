// Files of a conversion: the list opened for reading, and which file a handle is.
#pragma once

#include "platform/result.h"
#include "text/byte_stream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kadrix {

/// Which file an open handle refers to (device and inode), to tell two names
/// of one file apart from two files. Device 0 means the system did not tell
/// it (wine, for a file handed in by a POSIX parent): the inodes alone then
/// decide, since taking two files for one refuses a run and taking one file
/// for two destroys it.
struct FileId {
    static constexpr std::uint64_t unknown_device = 0;
    std::uint64_t device = unknown_device;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId& a, const FileId& b)
    {
        return a.inode == b.inode && (a.device == b.device || a.device == unknown_device || b.device == unknown_device);
    }
};

/// The list file, opened for reading.
class InputFile final : public ByteSource {
public:
    /// Opens path for reading.
    static Result<std::unique_ptr<InputFile>> open(const std::string& path);
    /// Standard input, read through a descriptor of its own (closing it
    /// leaves standard input open).
    static Result<std::unique_ptr<InputFile>> standard_input();
    ~InputFile() override;
    long read(std::uint8_t* buf, std::size_t n) override;
    std::optional<FileId> id() const;
    /// True when a read may wait for bytes still to come: for anything but a
    /// regular file or a block device (a pipe, a FIFO, a terminal, a socket).
    bool may_wait() const;
    /// The system's reason (an errno value) why the latest read that
    /// returned -1 failed; 0 before any failed read.
    int error() const { return error_; }

    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

private:
    struct Handle;  // the system's owner of the open file
    explicit InputFile(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
    int error_ = 0;
};

}  // namespace kadrix
