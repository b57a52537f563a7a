// Reading the list as a DOS text file: line by line, by the DOS text rules.
#pragma once

#include "platform/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kadrix {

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

}  // namespace kadrix
