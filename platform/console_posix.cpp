// Standard output on POSIX systems, buffered, with timed flushes on a terminal.
#include "platform/console.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace kadrix {

namespace {

constexpr std::size_t out_buffer_size = 8 * 1024;
constexpr long progress_interval_ns = 100'000'000;  // a tenth of a second

long long now_ns()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

class StdoutConsole final : public Console {
public:
    StdoutConsole() : terminal_(::isatty(STDOUT_FILENO) == 1) { pending_.reserve(out_buffer_size); }
    ~StdoutConsole() override { flush(); }

    void print(std::string_view text) override
    {
        pending_.append(text);
        if (pending_.size() >= out_buffer_size)
            flush();
    }

    void print_progress(std::string_view text) override
    {
        print(text);
        tick();
    }

    void tick() override
    {
        if (terminal_ && !pending_.empty() && now_ns() - last_flush_ns_ >= progress_interval_ns)
            flush();
    }

    void flush() override
    {
        const char* p = pending_.data();
        std::size_t n = pending_.size();
        while (n > 0) {
            ssize_t done = ::write(STDOUT_FILENO, p, n);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                break;  // nowhere to report a console that cannot take output
            p += done;
            n -= static_cast<std::size_t>(done);
        }
        pending_.clear();
        if (terminal_)
            last_flush_ns_ = now_ns();
    }

private:
    bool terminal_;
    std::string pending_;
    long long last_flush_ns_ = 0;
};

}  // namespace

std::unique_ptr<Console> make_stdout_console() { return std::make_unique<StdoutConsole>(); }

}  // namespace kadrix
