// Reading the list as a DOS text file: line by line, by the DOS text rules.
#pragma once

#include "convert/list_format.h"
#include "text/byte_stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kadrix {

using list_format::max_line_read;

/// The count of one piece of a line as the reader hands it out: a piece
/// ends after its line feed, or once it holds max_line_read bytes, the line
/// feed counted and carriage returns not. Whoever must know where the
/// reader's pieces end counts with it.
class LinePiece {
public:
    /// The bytes the piece may still take.
    std::size_t room() const { return max_line_read - taken_; }
    /// Counts n more bytes (at most room()); true when the piece is full.
    bool take(std::size_t n)
    {
        taken_ += n;
        return full();
    }
    bool full() const { return taken_ == max_line_read; }
    /// The next piece starts.
    void restart() { taken_ = 0; }

private:
    std::size_t taken_ = 0;
};

/// Reads a list as a DOS text file, one line (or 254-byte piece, LinePiece)
/// at a time.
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

    /// The bytes read from the source and not yet handed out. The reader
    /// always stands at the start of a line or of a 254-byte piece of one, so
    /// the first of them starts the text of the next read.
    std::span<const std::uint8_t> buffered() const { return {buf_.get() + pos_, len_ - pos_}; }

    /// Passes over the first n bytes of buffered() (at most all of them),
    /// which the caller has judged to be whole lines, line ends included: the
    /// next read starts after them. The last text handed out stays valid.
    void pass_over(std::size_t n) { pos_ += n; }

    /// True when the next read starts by reading from the source (which may
    /// wait for the bytes to come): nothing is buffered and the data is not
    /// over yet.
    bool about_to_refill() const { return pos_ == len_ && !ended_ && !failed_; }

    /// True when the next read may read from the source, before or after
    /// taking bytes of the buffer: about_to_refill(), or the buffered bytes
    /// may not hold all of the next read (no line feed in its first 254
    /// bytes, nor 254 bytes without a carriage return). Looks at up to 254
    /// buffered bytes.
    bool may_refill() const;

private:
    bool refill();                 // false at the end of the data or on an error
    void drop_carriage_returns();  // passes over the carriage returns at pos_ in the buffer

    struct PageDelete {
        void operator()(std::uint8_t* p) const;
    };

    ByteSource& source_;
    // Page-aligned: the system's copy into a buffer that starts a page runs
    // faster, and where a heap block would land depends on what was
    // allocated before it.
    std::unique_ptr<std::uint8_t[], PageDelete> buf_;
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
