// Files of a conversion: the list opened for reading, the directory for writing.
#pragma once

#include "platform/byte_stream.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kadrix {

/// Which file an open handle refers to (device and inode), to tell two names
/// of one file apart from two files.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

/// The list file, opened for reading.
class InputFile final : public ByteSource {
public:
    /// Opens path for reading; nothing when the system refuses.
    static std::unique_ptr<InputFile> open(const std::string& path);
    /// Standard input, read through a descriptor of its own (closing it
    /// leaves standard input open); nothing when the system refuses.
    static std::unique_ptr<InputFile> standard_input();
    ~InputFile() override;
    long read(std::uint8_t* buf, std::size_t n) override;
    std::optional<FileId> id() const;

private:
    explicit InputFile(int fd) : fd_(fd) {}
    int fd_;
};

/// The directory file, opened for writing without truncation and created
/// with mode 0666 less the umask when absent. Writes are buffered.
class OutputFile final : public ByteSink {
public:
    static std::unique_ptr<OutputFile> open(const std::string& path);
    ~OutputFile() override;
    std::optional<FileId> id() const;

    bool write(std::span<const std::uint8_t> bytes) override;
    bool write_at_start(std::span<const std::uint8_t> bytes) override;
    std::uint64_t bytes_stored() const override { return stored_; }
    bool finish(std::uint64_t length) override;

    /// Closes the file untouched: nothing buffered is written, nothing cut.
    void abandon();

private:
    explicit OutputFile(int fd);
    bool flush();

    int fd_;
    std::vector<std::uint8_t> buf_;
    std::uint64_t stored_ = 0;  // bytes the system has taken, from offset 0
    bool failed_ = false;
};

}  // namespace kadrix
