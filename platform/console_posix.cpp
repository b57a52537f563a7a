// The standard streams on POSIX systems: standard output written whole,
// standard input read as a blocking read does.
#include "platform/console.h"

#include "platform/fd_io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kadrix {

namespace {

class StdoutStreams final : public StandardStreams {
public:
    StdoutStreams() : is_terminal_(::isatty(STDOUT_FILENO) == 1) {}

    bool is_terminal() const override { return is_terminal_; }
    void gather(std::string_view text) override { pending_.append(text); }
    std::size_t gathered() const override { return pending_.size(); }
    std::string_view gathered_text() const override { return pending_; }

    int send() override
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

    void drop() override { pending_.clear(); }

    long read(char* buf, std::size_t n, int& error) override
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

private:
    const bool is_terminal_;  // standard output, as found at the start
    std::string pending_;
};

}  // namespace

std::unique_ptr<StandardStreams> open_standard_streams() { return std::make_unique<StdoutStreams>(); }

}  // namespace kadrix
