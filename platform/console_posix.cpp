// The console on POSIX systems: standard output, buffered; answer lines from
// standard input; keys from the terminal.
#include "platform/console.h"

#include "platform/fd_io.h"
#include "platform/keyboard.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kadrix {

namespace {

constexpr std::size_t out_buffer_size = 8 * 1024;
constexpr std::size_t in_buffer_size = 4 * 1024;

class StdoutConsole final : public Console {
public:
    StdoutConsole() : is_terminal_(::isatty(STDOUT_FILENO) == 1) { pending_.reserve(out_buffer_size); }
    ~StdoutConsole() override { flush(); }

    bool is_terminal() const override { return is_terminal_; }

    void print(std::string_view text) override
    {
        pending_.append(text);
        if (pending_.size() >= out_buffer_size)
            flush();
    }

    void flush() override
    {
        errno = 0;
        if (output_error_ == 0 && !pending_.empty() &&
            !write_fully(STDOUT_FILENO,
                         std::span(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size())))
            output_error_ = errno != 0 ? errno : EIO;
        pending_.clear();
    }

    int output_error() const override { return output_error_; }

    std::optional<std::string> read_line() override
    {
        flush();
        std::string line;
        bool got_any = false;
        for (;;) {
            if (in_pos_ == in_len_ && !refill_input())
                break;
            const char* start = in_buf_ + in_pos_;
            std::size_t avail = in_len_ - in_pos_;
            const void* nl = std::memchr(start, '\n', avail);
            std::size_t take = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : avail;
            line.append(start, take);
            in_pos_ += take;
            got_any = true;
            if (nl) {
                ++in_pos_;
                break;
            }
        }
        if (!got_any)
            return std::nullopt;
        // A line typed with DOS line ends keeps none of it.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

    std::optional<std::string> read_key() override
    {
        return keyboard_.read_key([this] { flush(); });
    }

private:
    // False once standard input has ended (or cannot be read): for good.
    bool refill_input()
    {
        if (in_ended_)
            return false;
        long got = read_some(STDIN_FILENO, in_buf_, sizeof in_buf_);
        if (got <= 0) {
            in_ended_ = true;
            return false;
        }
        in_pos_ = 0;
        in_len_ = static_cast<std::size_t>(got);
        return true;
    }

    const bool is_terminal_;  // standard output, as found at the start
    std::string pending_;
    int output_error_ = 0;
    char in_buf_[in_buffer_size];
    std::size_t in_pos_ = 0;
    std::size_t in_len_ = 0;
    bool in_ended_ = false;
    Keyboard keyboard_;
};

}  // namespace

std::unique_ptr<Console> make_stdout_console() { return std::make_unique<StdoutConsole>(); }

}  // namespace kadrix
