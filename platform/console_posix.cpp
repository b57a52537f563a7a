// The console on POSIX systems: standard output, buffered; answer lines from
// standard input; keys from the terminal.
#include "platform/console.h"

#include "platform/fd_io.h"
#include "platform/standard_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kadrix {

namespace {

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

class StdoutConsole final : public StandardConsole {
public:
    StdoutConsole() : StandardConsole(read_standard_input), is_terminal_(::isatty(STDOUT_FILENO) == 1)
    {
        pending_.reserve(out_buffer_size);
    }
    ~StdoutConsole() override { flush(); }

    bool is_terminal() const override { return is_terminal_; }

    void print(std::string_view text) override
    {
        pending_.append(text);
        if (pending_.size() >= out_buffer_size)
            flush();
    }

private:
    int write_pending() override
    {
        errno = 0;
        int error = 0;
        if (!pending_.empty() &&
            !write_fully(STDOUT_FILENO,
                         std::span(reinterpret_cast<const std::uint8_t*>(pending_.data()), pending_.size())))
            error = errno != 0 ? errno : EIO;
        pending_.clear();
        return error;
    }

    void drop_pending() override { pending_.clear(); }

    std::string_view pending_text() const override { return pending_; }

    const bool is_terminal_;  // standard output, as found at the start
    std::string pending_;
};

}  // namespace

std::unique_ptr<Console> make_stdout_console() { return std::make_unique<StdoutConsole>(); }

}  // namespace kadrix
