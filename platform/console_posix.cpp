// The console on POSIX systems: standard output, buffered; answer lines from
// standard input; keys from the terminal.
#include "platform/console.h"

#include "platform/fd_io.h"
#include "platform/keyboard.h"

#include <poll.h>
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
    int input_error() const override { return input_error_; }

    InputStatus read_line(const std::function<void(std::string_view)>& take) override
    {
        flush();
        if (output_error_ != 0)
            return InputStatus::failed;
        input_error_ = 0;
        bool got_any = false;
        // A carriage return at the end of what has come so far is held back
        // until the next byte shows whether it ends the line (a DOS line end).
        bool held_cr = false;
        for (;;) {
            if (in_pos_ == in_len_) {
                if (!refill_input())
                    return input_error_ != 0 ? InputStatus::failed : got_any ? InputStatus::ok : InputStatus::ended;
            }
            got_any = true;
            const char* start = in_buf_ + in_pos_;
            std::size_t avail = in_len_ - in_pos_;
            const void* nl = std::memchr(start, '\n', avail);
            std::string_view piece(start, nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : avail);
            in_pos_ += piece.size() + (nl ? 1 : 0);
            if (held_cr && !piece.empty()) {
                take("\r");
                held_cr = false;
            }
            if (!piece.empty() && piece.back() == '\r') {
                piece.remove_suffix(1);
                held_cr = true;
            }
            if (!piece.empty())
                take(piece);
            if (nl)
                return InputStatus::ok;
        }
    }

    InputStatus read_key(std::string& key) override
    {
        InputStatus status = keyboard_.read_key(key, [this] {
            flush();
            return output_error_ == 0;
        });
        input_error_ = status == InputStatus::failed ? keyboard_.error() : 0;
        return status;
    }

private:
    // False once standard input has ended or cannot be read (input_error_
    // then says why); both are for good.
    bool refill_input()
    {
        if (in_ended_ || in_error_ != 0) {
            input_error_ = in_error_;
            return false;
        }
        for (;;) {
            long got = read_some(STDIN_FILENO, in_buf_, sizeof in_buf_);
            if (got > 0) {
                in_pos_ = 0;
                in_len_ = static_cast<std::size_t>(got);
                return true;
            }
            if (got == 0) {
                in_ended_ = true;
                return false;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // Standard input was left non-blocking: wait as a blocking read would.
                struct pollfd p = {STDIN_FILENO, POLLIN, 0};
                if (::poll(&p, 1, -1) >= 0 || errno == EINTR)
                    continue;
            }
            in_error_ = errno != 0 ? errno : EIO;
            input_error_ = in_error_;
            return false;
        }
    }

    const bool is_terminal_;  // standard output, as found at the start
    std::string pending_;
    int output_error_ = 0;
    int input_error_ = 0;
    char in_buf_[in_buffer_size];
    std::size_t in_pos_ = 0;
    std::size_t in_len_ = 0;
    bool in_ended_ = false;
    int in_error_ = 0;
    Keyboard keyboard_;
};

}  // namespace

std::unique_ptr<Console> make_stdout_console() { return std::make_unique<StdoutConsole>(); }

}  // namespace kadrix
