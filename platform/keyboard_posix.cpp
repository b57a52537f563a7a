// The keyboard on POSIX systems: /dev/tty in non-canonical mode for one key.
#include "platform/keyboard.h"

#include "platform/fd_io.h"

#include "platform/signal_cleanup.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace kadrix {

namespace {

constexpr unsigned char key_esc = 27;
// How long the bytes of one escape sequence may lie apart. A lone Esc is an
// Esc once this passes without another byte, as terminal libraries judge it.
constexpr int sequence_gap_ms = 100;
constexpr std::size_t max_key_bytes = 64;

// The terminal to put back when a signal ends the program during a wait.
int signal_tty_fd = -1;
struct termios signal_tty_mode;

void restore_terminal()
{
    if (signal_tty_fd >= 0)
        tcsetattr(signal_tty_fd, TCSANOW, &signal_tty_mode);
}

/// The terminal in non-canonical, unechoed mode for the life of the object.
class RawMode {
public:
    explicit RawMode(int fd) : fd_(fd)
    {
        if (tcgetattr(fd, &saved_) != 0)
            return;
        signal_tty_mode = saved_;
        signal_tty_fd = fd;
        on_signal_.emplace(restore_terminal);
        struct termios raw = saved_;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // Enter must arrive as 13, and Ctrl+J as the 10 it is.
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(fd, TCSANOW, &raw) == 0;
    }

    ~RawMode()
    {
        if (active_)
            tcsetattr(fd_, TCSANOW, &saved_);
        signal_tty_fd = -1;
    }

    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    bool active() const { return active_; }

private:
    int fd_;
    struct termios saved_ = {};
    bool active_ = false;
    std::optional<ScopedSignalCleanup> on_signal_;
};

// Waits up to timeout_ms (forever when negative) for input; false when none came.
bool wait_for_input(int fd, int timeout_ms)
{
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int r = poll(&p, 1, timeout_ms);
        if (r < 0 && errno == EINTR)
            continue;
        return r > 0;
    }
}

// Reads what is there, at most n bytes; 0 at the end or on an error.
std::size_t read_available(int fd, char* buf, std::size_t n)
{
    long got = read_some(fd, buf, n);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

}  // namespace

Keyboard::~Keyboard()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<std::string> Keyboard::read_key(const std::function<void()>& before_wait)
{
    if (!tried_) {
        tried_ = true;
        fd_ = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    if (fd_ < 0) {
        before_wait();
        return std::nullopt;
    }

    RawMode raw(fd_);
    before_wait();
    if (!raw.active())
        return std::nullopt;

    char first;
    if (!wait_for_input(fd_, -1) || read_available(fd_, &first, 1) == 0)
        return std::nullopt;  // the terminal has hung up
    std::string key(1, first);
    if (static_cast<unsigned char>(first) != key_esc)
        return key;
    while (key.size() < max_key_bytes && wait_for_input(fd_, sequence_gap_ms)) {
        char buf[max_key_bytes];
        std::size_t got = read_available(fd_, buf, max_key_bytes - key.size());
        if (got == 0)
            break;
        key.append(buf, got);
    }
    return key;
}

}  // namespace kadrix
