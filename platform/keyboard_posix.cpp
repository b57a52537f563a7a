// The keyboard on POSIX systems: /dev/tty in non-canonical mode for one key.
#include "platform/keyboard.h"

#include "platform/fd_io.h"
#include "platform/signal_cleanup.h"
#include "platform/unique_fd_posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <optional>

namespace kadrix {

namespace {

constexpr unsigned char key_esc = 27;
// How long the bytes of one escape sequence may lie apart. A lone Esc is an
// Esc once this passes without another byte, as terminal libraries judge it.
constexpr int sequence_gap_ms = 100;
constexpr std::size_t max_key_bytes = 64;

// The terminal in key mode, for the signal handlers: the mode to give back
// and key mode itself. signal_tty_fd is -1 outside a wait for a key.
volatile sig_atomic_t signal_tty_fd = -1;
// Set when the program goes on after a stop during the wait.
volatile sig_atomic_t continued = 0;
struct termios signal_tty_mode;
struct termios signal_key_mode;

// What job control does to the program during a wait for a key.
constexpr int job_signals[] = {SIGTSTP, SIGCONT};
struct sigaction previous_job_actions[2];

void restore_terminal()
{
    if (signal_tty_fd >= 0)
        tcsetattr(signal_tty_fd, TCSANOW, &signal_tty_mode);
}

extern "C" void stop_with_terminal_restored(int)
{
    int saved_errno = errno;
    restore_terminal();
    // Stop as without this handler: the default action, taken at once.
    struct sigaction mine, stop = {};
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &mine);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    raise(SIGTSTP);
    // Here the program goes on: after SIGCONT, or at once when the kernel
    // dropped the stop (the process group is orphaned), in which case no
    // SIGCONT comes to set key mode again.
    sigprocmask(SIG_BLOCK, &tstp, nullptr);
    sigaction(SIGTSTP, &mine, nullptr);
    if (signal_tty_fd >= 0)
        tcsetattr(signal_tty_fd, TCSANOW, &signal_key_mode);
    errno = saved_errno;
}

extern "C" void set_key_mode_again(int)
{
    // Also after a stop this program did not see (SIGSTOP), when the shell
    // may have set its own mode.
    int saved_errno = errno;
    if (signal_tty_fd >= 0)
        tcsetattr(signal_tty_fd, TCSANOW, &signal_key_mode);
    continued = 1;
    errno = saved_errno;
}

sigset_t job_signal_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (int sig : job_signals)
        sigaddset(&set, sig);
    return set;
}

// Waits up to timeout_ms (forever when negative) for input: 1 when some came
// (or the terminal hung up), 0 when none came, -1 on an error. After a stop
// and continue, after_continue runs when given, and the wait goes on. The
// job signals are held but for the wait itself, so that a continue between
// the look at the flag and the wait still ends the wait.
int wait_for_input(int fd, int timeout_ms, const std::function<void()>& after_continue = {})
{
    sigset_t held = job_signal_set(), before;
    sigprocmask(SIG_BLOCK, &held, &before);
    struct timespec timeout = {timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    for (;;) {
        if (continued) {
            continued = 0;
            if (after_continue) {
                sigprocmask(SIG_SETMASK, &before, nullptr);
                after_continue();
                sigprocmask(SIG_BLOCK, &held, nullptr);
                continue;  // it may have been stopped again meanwhile
            }
        }
        struct pollfd p = {fd, POLLIN, 0};
        int r = ppoll(&p, 1, timeout_ms < 0 ? nullptr : &timeout, &before);
        const int why = errno;
        if (r < 0 && why == EINTR)
            continue;
        sigprocmask(SIG_SETMASK, &before, nullptr);
        errno = why;
        return r > 0 ? 1 : r;
    }
}

}  // namespace

struct Keyboard::Terminal {
    UniqueFd fd;
};

Keyboard::Keyboard()
{
    if (UniqueFd fd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)); fd)
        terminal_ = std::make_unique<Terminal>(Terminal{std::move(fd)});
}

Keyboard::~Keyboard() = default;

// Key mode: the terminal in non-canonical, unechoed mode.
struct Keyboard::KeyMode::State {
    explicit State(int fd)
    {
        struct termios saved;
        if (tcgetattr(fd, &saved) != 0)
            return;
        struct termios raw = saved;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        // Enter must arrive as 13, and Ctrl+J as the 10 it is.
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;

        // No job-control signal between setting the handlers' state and the mode.
        sigset_t held = job_signal_set(), before;
        sigprocmask(SIG_BLOCK, &held, &before);
        signal_tty_mode = saved;
        signal_key_mode = raw;
        signal_tty_fd = fd;
        continued = 0;  // a stop from here on shows the question again
        on_signal_.emplace(restore_terminal);
        handlers_ = true;
        struct sigaction sa = {};
        sigemptyset(&sa.sa_mask);
        sigaddset(&sa.sa_mask, SIGCONT);
        for (std::size_t i = 0; i < std::size(job_signals); ++i) {
            sigaction(job_signals[i], nullptr, &previous_job_actions[i]);
            if (previous_job_actions[i].sa_handler == SIG_IGN)
                continue;  // a shell without job control: Ctrl+Z does nothing
            sa.sa_handler = job_signals[i] == SIGTSTP ? stop_with_terminal_restored : set_key_mode_again;
            sigaction(job_signals[i], &sa, nullptr);
        }
        active_ = tcsetattr(fd, TCSANOW, &raw) == 0;
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }

    ~State()
    {
        if (!handlers_)
            return;
        sigset_t held = job_signal_set(), before;
        sigprocmask(SIG_BLOCK, &held, &before);
        if (active_)
            restore_terminal();
        signal_tty_fd = -1;
        for (std::size_t i = 0; i < std::size(job_signals); ++i)
            sigaction(job_signals[i], &previous_job_actions[i], nullptr);
        on_signal_.reset();
        // A stop that came meanwhile is taken now, with the terminal restored.
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }

    bool handlers_ = false;
    bool active_ = false;
    std::optional<ScopedSignalCleanup> on_signal_;
};

Keyboard::KeyMode::KeyMode(Keyboard& keyboard) : state_(std::make_unique<State>(keyboard.terminal_->fd.get())) {}
Keyboard::KeyMode::~KeyMode() = default;
bool Keyboard::KeyMode::active() const { return state_->active_; }

InputStatus Keyboard::wait_key(std::string& key, const std::function<void()>& after_continue)
{
    key.clear();
    error_ = 0;
    const int fd = terminal_->fd.get();
    char first;
    long got = wait_for_input(fd, -1, after_continue) < 0 ? -1 : read_some(fd, &first, 1);
    if (got == 0)
        return InputStatus::ended;  // the terminal has hung up
    if (got < 0) {
        error_ = errno != 0 ? errno : EIO;
        return InputStatus::failed;
    }
    key.assign(1, first);
    if (static_cast<unsigned char>(first) != key_esc)
        return InputStatus::ok;
    while (key.size() < max_key_bytes && wait_for_input(fd, sequence_gap_ms) > 0) {
        char buf[max_key_bytes];
        long more = read_some(fd, buf, max_key_bytes - key.size());
        if (more <= 0)
            break;  // the key is what came before
        key.append(buf, static_cast<std::size_t>(more));
    }
    return InputStatus::ok;
}

}  // namespace kadrix
