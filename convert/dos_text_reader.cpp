// Reading the list as a DOS text file: line by line, by the DOS text rules.
#include "convert/dos_text_reader.h"

#include "text/byte_scan.h"

#include <algorithm>
#include <new>
#include <span>

namespace kadrix {

namespace {

// The list is read in blocks of this size, into a buffer aligned to this.
constexpr std::size_t read_block_size = 128 * 1024;
constexpr std::size_t buffer_alignment = 4096;

using list_format::cr;
using list_format::lf;
constexpr std::uint8_t eof_byte = list_format::end_of_file;

// The three bytes that end a run of a line's bytes: once a zero byte has
// ended a line's text, only these still matter.
struct RunEndBytes {
    static constexpr std::uint64_t marks(std::uint64_t word)
    {
        using byte_words::lowest_equal;
        return lowest_equal(word, lf) | lowest_equal(word, cr) | lowest_equal(word, eof_byte);
    }
    static constexpr bool has(std::uint8_t b) { return b == lf || b == cr || b == eof_byte; }
};

// Every byte but a carriage return: the end of a run of them.
struct NotCarriageReturn {
    static constexpr std::uint64_t marks(std::uint64_t word)
    {
        return ~byte_words::equal(word, cr) & byte_words::highs;
    }
    static constexpr bool has(std::uint8_t b) { return b != cr; }
};

// Length of the run at p, at most n bytes, that holds no line feed, carriage
// return or 0x1A; zero_at is the offset of its first zero byte, or the run's
// length when it holds none. The bytes that matter are all control bytes,
// which table rows hardly hold: eight bytes at a time are passed over up to
// the first control byte, and past a zero byte up to the first byte that
// ends the run.
std::size_t plain_run(const std::uint8_t* p, std::size_t n, std::size_t& zero_at)
{
    const std::span<const std::uint8_t> bytes(p, n);
    for (std::size_t i = find_first_in(bytes, 0, ControlBytes{}); i < n;
         i = find_first_in(bytes, i + 1, ControlBytes{})) {
        if (RunEndBytes::has(p[i])) {
            zero_at = i;
            return i;
        }
        if (p[i] == 0) {
            zero_at = i;
            return find_first_in(bytes, i + 1, RunEndBytes{});
        }
    }
    zero_at = n;
    return n;
}

}  // namespace

void DosTextReader::PageDelete::operator()(std::uint8_t* p) const
{
    ::operator delete[](p, std::align_val_t{buffer_alignment});
}

DosTextReader::DosTextReader(ByteSource& source)
    : source_(source),
      buf_(static_cast<std::uint8_t*>(::operator new[](read_block_size, std::align_val_t{buffer_alignment})))
{
    line_.reserve(max_line_read);
    kept_.reserve(max_line_read);
}

bool DosTextReader::refill()
{
    if (ended_ || failed_)
        return false;
    long got = source_.read(buf_.get(), read_block_size);
    if (got <= 0) {
        ended_ = true;
        failed_ = got < 0;
        return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(got);
    return true;
}

bool DosTextReader::may_refill() const
{
    if (ended_ || failed_)
        return false;
    const std::span<const std::uint8_t> next(buf_.get() + pos_, std::min(len_ - pos_, max_line_read));
    if (std::find(next.begin(), next.end(), lf) != next.end())
        return false;
    return next.size() < max_line_read || std::find(next.begin(), next.end(), cr) != next.end();
}

void DosTextReader::drop_carriage_returns()
{
    const std::span<const std::uint8_t> bytes(buf_.get(), len_);
    pos_ = find_first_in(bytes, pos_, NotCarriageReturn{});
}

DosTextReader::Status DosTextReader::read_line(std::string& line)
{
    // Carriage returns before the first kept byte are dropped too; a read
    // that keeps no byte at all must leave the line untouched.
    for (;;) {
        if (pos_ == len_ && !refill()) {
            at_end_ = true;
            return failed_ ? Status::failed : Status::got_nothing;
        }
        if (buf_[pos_] == eof_byte) {
            ended_ = true;
            pos_ = len_;
            continue;
        }
        if (buf_[pos_] != cr)
            break;
        drop_carriage_returns();
    }

    line.clear();
    // Bytes of the piece so far, carriage returns not counted; once a zero
    // byte has ended the text, the piece's other bytes are counted, not kept.
    LinePiece piece;
    bool text_ended = false;
    while (!piece.full()) {
        if (pos_ == len_ && !refill()) {
            at_end_ = true;
            if (failed_)
                return Status::failed;
            break;
        }
        // Take the longest run that needs no care: up to the room left, the
        // line feed, or the first carriage return or 0x1A.
        const std::uint8_t* start = buf_.get() + pos_;
        const std::size_t room = std::min(len_ - pos_, piece.room());
        std::size_t n, zero_at;
        if (text_ended) {
            n = find_first_in(std::span(start, room), 0, RunEndBytes{});
        } else {
            n = plain_run(start, room, zero_at);
            line.append(reinterpret_cast<const char*>(start), zero_at);
            text_ended = zero_at < n;
        }
        (void)piece.take(n);
        pos_ += n;
        if (n == room)
            continue;
        const std::uint8_t b = start[n];
        if (b == lf) {
            if (!text_ended)
                line.push_back('\n');
            ++pos_;
            break;
        }
        if (b == cr) {
            drop_carriage_returns();
            continue;
        }
        // 0x1A: the data ends here for good.
        ended_ = true;
        pos_ = len_;
    }
    return Status::got_line;
}

DosTextReader::Status DosTextReader::read_line_text(std::string_view& text)
{
    // Nearly every line of a list lies whole in the buffer and ends with LF
    // or CR LF; such a line, and a whole 254-byte piece of a longer one
    // without a carriage return, is handed out in place, its text ending at
    // a zero byte. Its line feed counts towards the 254 bytes of a piece, as
    // in read_line.
    if (pos_ < len_) {
        const std::uint8_t* start = buf_.get() + pos_;
        const std::size_t avail = len_ - pos_;
        const std::size_t room = std::min(avail, max_line_read);
        std::size_t zero_at;
        const std::size_t n = plain_run(start, room, zero_at);
        std::size_t line_feed = n;
        if (n < room && start[n] == cr && n + 1 < avail)
            ++line_feed;
        if (n == max_line_read || (n < room && start[line_feed] == lf)) {
            text = std::string_view(reinterpret_cast<const char*>(start), zero_at);
            text_in_buffer_ = true;
            pos_ += n == max_line_read ? n : line_feed + 1;
            return Status::got_line;
        }
    }

    // Everything else takes the general way. A text still pointing into the
    // buffer is saved first: the buffer may be refilled, and a read that
    // gets nothing must leave the text as it was.
    if (text_in_buffer_) {
        kept_.assign(text);
        text = kept_;
        text_in_buffer_ = false;
    }
    Status status = read_line(line_);
    if (status != Status::got_nothing) {
        text = line_;
        if (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
    }
    return status;
}

}  // namespace kadrix
