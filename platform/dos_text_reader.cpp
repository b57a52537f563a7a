// Reading the list as a DOS text file: line by line, by the DOS text rules.
#include "platform/dos_text_reader.h"

#include "text/byte_scan.h"

#include <algorithm>
#include <span>

namespace kadrix {

namespace {

// The list is read in blocks of this size.
constexpr std::size_t read_block_size = 64 * 1024;

constexpr std::uint8_t cr = 0x0D, lf = 0x0A, eof_byte = 0x1A;

constexpr bool ends_run(std::uint8_t b) { return b == lf || b == cr || b == eof_byte; }

// Length of the run at p, at most n bytes, that holds no line feed, carriage
// return or 0x1A; saw_zero is set when the run holds a zero byte. The bytes
// that matter are all control bytes, which table rows hardly hold: eight
// bytes at a time are passed over up to the first control byte.
std::size_t plain_run(const std::uint8_t* p, std::size_t n, bool& saw_zero)
{
    const std::span<const std::uint8_t> bytes(p, n);
    for (std::size_t i = find_first_in(bytes, 0, ControlBytes{}); i < n;
         i = find_first_in(bytes, i + 1, ControlBytes{})) {
        if (ends_run(p[i]))
            return i;
        saw_zero = saw_zero || p[i] == 0;
    }
    return n;
}

}  // namespace

DosTextReader::DosTextReader(ByteSource& source) : source_(source), buf_(read_block_size)
{
    line_.reserve(max_line_read);
    kept_.reserve(max_line_read);
}

bool DosTextReader::refill()
{
    if (ended_ || failed_)
        return false;
    long got = source_.read(buf_.data(), buf_.size());
    if (got <= 0) {
        ended_ = true;
        failed_ = got < 0;
        return false;
    }
    pos_ = 0;
    len_ = static_cast<std::size_t>(got);
    return true;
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
        ++pos_;
    }

    line.clear();
    bool saw_zero = false;
    while (line.size() < max_line_read) {
        if (pos_ == len_ && !refill()) {
            at_end_ = true;
            if (failed_)
                return Status::failed;
            break;
        }
        // Take the longest run that needs no care: up to the room left, the
        // line feed, or the first carriage return or 0x1A.
        const std::uint8_t* start = buf_.data() + pos_;
        std::size_t room = std::min(len_ - pos_, max_line_read - line.size());
        std::size_t n = plain_run(start, room, saw_zero);
        line.append(reinterpret_cast<const char*>(start), n);
        pos_ += n;
        if (n == room)
            continue;
        std::uint8_t b = start[n];
        // The DOS line end, CR LF, is taken in one step.
        if (b == cr && pos_ + 1 < len_ && buf_[pos_ + 1] == lf) {
            ++pos_;
            b = lf;
        }
        if (b == lf) {
            line.push_back('\n');
            ++pos_;
            break;
        }
        if (b == cr) {
            ++pos_;
            continue;
        }
        // 0x1A: the data ends here for good.
        ended_ = true;
        pos_ = len_;
    }

    // A zero byte ends the line's text for every later step.
    if (saw_zero)
        line.erase(line.find('\0'));
    return Status::got_line;
}

DosTextReader::Status DosTextReader::read_line_text(std::string_view& text)
{
    // Nearly every line of a list lies whole in the buffer, ends with LF or
    // CR LF and holds no byte that needs care: it is handed out in place.
    // Its line feed counts towards the 254 bytes of a piece, as in read_line.
    if (pos_ < len_) {
        const std::uint8_t* start = buf_.data() + pos_;
        const std::size_t avail = len_ - pos_;
        const std::size_t room = std::min(avail, max_line_read);
        bool saw_zero = false;
        const std::size_t n = plain_run(start, room, saw_zero);
        std::size_t line_feed = n;
        if (n < room && start[n] == cr && n + 1 < avail)
            ++line_feed;
        if (n < room && !saw_zero && start[line_feed] == lf) {
            text = std::string_view(reinterpret_cast<const char*>(start), n);
            text_in_buffer_ = true;
            pos_ += line_feed + 1;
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
