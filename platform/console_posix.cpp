// The console on POSIX systems: standard output, buffered; answer lines from
// standard input; keys from the terminal.
#include "platform/console.h"

#include "platform/fd_io.h"
#include "platform/keyboard.h"
#include "platform/line_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kadrix {

namespace {

constexpr std::size_t out_buffer_size = 8 * 1024;

// One read of standard input, as LineInput takes it.
long read_standard_input(char* buf, std::size_t n, int& error)
{
    for (;;) {
        long got = read_some(STDIN_FILENO, buf, n);
        if (got >= 0)
            return got;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // Standard input was left non-blocking: wait as a blocking read would.
            struct pollfd p = {STDIN_FILENO, POLLIN, 0};
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        error = errno;
        return -1;
    }
}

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
        return lines_.read_line(take, input_error_);
    }

    InputStatus read_key(std::string& key) override
    {
        // What was printed since the last read is the question; its last
        // line is shown again when the program goes on after Ctrl+Z, as
        // line editors redraw theirs. A file or a pipe gets no copy.
        if (is_terminal_ && !pending_.empty()) {
            const auto end = pending_.rfind('\n');
            question_ = end == std::string::npos ? pending_ : pending_.substr(end + 1);
        }
        InputStatus status = keyboard_.read_key(
            key,
            [this] {
                flush();
                return output_error_ == 0;
            },
            [this] {
                if (!is_terminal_ || question_.empty())
                    return;
                print(question_);
                flush();
            });
        input_error_ = status == InputStatus::failed ? keyboard_.error() : 0;
        return status;
    }

private:
    const bool is_terminal_;  // standard output, as found at the start
    std::string pending_;
    std::string question_;  // the last line of the latest question asked with a key
    int output_error_ = 0;
    int input_error_ = 0;
    LineInput lines_{read_standard_input};
    Keyboard keyboard_;
};

}  // namespace

std::unique_ptr<Console> make_stdout_console() { return std::make_unique<StdoutConsole>(); }

}  // namespace kadrix
