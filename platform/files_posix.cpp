// List and directory files on POSIX systems.
#include "platform/files.h"

#include "platform/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace kadrix {

namespace {

constexpr std::size_t io_buffer_size = 64 * 1024;

std::optional<FileId> id_of(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

constexpr std::uint8_t cr = 0x0D, lf = 0x0A, eof_byte = 0x1A;

// The bytes of word below 0x20, each marked by its high bit. The mark of the
// first such byte is exact; a borrow may mark bytes after it.
constexpr std::uint64_t control_bytes(std::uint64_t word)
{
    constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
    return (word - ones * 0x20) & ~word & highs;
}

constexpr bool ends_run(std::uint8_t b) { return b == lf || b == cr || b == eof_byte; }

// Length of the run at p, at most n bytes, that holds no line feed, carriage
// return or 0x1A; saw_zero is set when the run holds a zero byte. The bytes
// that matter are all control bytes, which table rows hardly hold: eight
// bytes at a time are passed over up to the first control byte.
std::size_t plain_run(const std::uint8_t* p, std::size_t n, bool& saw_zero)
{
    std::size_t i = 0;
    // Where the first byte of a word is its lowest, the lowest mark is the
    // first control byte.
    if constexpr (std::endian::native == std::endian::little) {
        while (i + 8 <= n) {
            std::uint64_t word;
            std::memcpy(&word, p + i, 8);
            std::uint64_t found = control_bytes(word);
            if (found == 0) {
                i += 8;
                continue;
            }
            i += static_cast<std::size_t>(std::countr_zero(found)) / 8;
            if (ends_run(p[i]))
                return i;
            saw_zero = saw_zero || p[i] == 0;
            ++i;
        }
    }
    for (; i < n; ++i) {
        if (ends_run(p[i]))
            return i;
        saw_zero = saw_zero || p[i] == 0;
    }
    return n;
}

}  // namespace

// ---- the list ----------------------------------------------------------

std::unique_ptr<InputFile> InputFile::open(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<InputFile>(new InputFile(fd));
}

std::unique_ptr<InputFile> InputFile::standard_input()
{
    int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<InputFile>(new InputFile(fd));
}

InputFile::~InputFile() { ::close(fd_); }

long InputFile::read(std::uint8_t* buf, std::size_t n) { return read_some(fd_, buf, n); }

std::optional<FileId> InputFile::id() const { return id_of(fd_); }

DosTextReader::DosTextReader(ByteSource& source) : source_(source), buf_(io_buffer_size)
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
