// Files of a conversion: the list read with DOS text rules, the directory written raw.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kadrix {

/// Which file an open handle refers to (device and inode), to tell two names
/// of one file apart from two files.
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

/// A source of raw bytes: read() fills at most n bytes and returns how many,
/// 0 at the end, or -1 on a read error.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual long read(std::uint8_t* buf, std::size_t n) = 0;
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

/// Longest piece of a line handed out by one read.
constexpr std::size_t max_line_read = 254;

/// Reads a list as a DOS text file, one line (or 254-byte piece) at a time.
///
/// Carriage returns are dropped; a byte 0x1A ends the input as if the file
/// ended there; a read stops after a line feed, which stays in the text; a
/// zero byte ends the text of its line. A read that meets the end of the input
/// raises the end flag. A read that gets no bytes leaves the line as it was.
class DosTextReader {
public:
    enum class Status { got_line, got_nothing, failed };

    explicit DosTextReader(ByteSource& source);

    /// Reads the next line into line (replacing it when bytes were read).
    Status read_line(std::string& line);

    /// Reads the next line as read_line does and points text at its bytes,
    /// without the line feed that ended it: into the reader's buffer when the
    /// line lies there whole, so that nothing is copied. text stays valid
    /// until the next read; a read that gets no bytes leaves it as it was,
    /// and valid.
    Status read_line_text(std::string_view& text);

    /// True once a read has met the end of the input.
    bool at_end() const { return at_end_; }

private:
    bool refill();  // false at the end of the data or on an error

    ByteSource& source_;
    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
    bool at_end_ = false;
    bool ended_ = false;  // the data is over (end of file or 0x1A); no more reads
    bool failed_ = false;
    std::string line_;             // lines that read_line_text cannot hand out in place
    std::string kept_;             // a text handed out in place, saved before a refill
    bool text_in_buffer_ = false;  // the last text was handed out in place
};

/// Where the directory's bytes go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    /// Appends bytes; false when they could not all be written.
    [[nodiscard]] virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    /// Hands every byte written so far to the system; false when not all went.
    [[nodiscard]] virtual bool flush() = 0;
    /// Bytes that reached the file so far, counted from its start.
    virtual std::uint64_t bytes_stored() const = 0;
    /// Tells that the bytes written so far make a whole file once start (at
    /// most max_whole_start bytes) stands in place of their first bytes. A
    /// file that cannot be replaced whole is brought back to the latest such
    /// state that reached it, even when a signal ends the program.
    virtual void mark_whole(std::span<const std::uint8_t> start) = 0;
};

/// The longest start that mark_whole takes.
constexpr std::size_t max_whole_start = 64;

}  // namespace kadrix
