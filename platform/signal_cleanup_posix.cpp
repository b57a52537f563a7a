// Work undone on the signals that end the program, with POSIX sigaction.
#include "platform/signal_cleanup.h"

#include <signal.h>

#include <cerrno>
#include <iterator>

namespace kadrix {

namespace {

// Every signal whose default action ends the program and that a handler may
// catch, except those of a fault in the program itself (SIGSEGV, SIGABRT...).
constexpr int watched_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGALRM,
                                   SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM, SIGPROF};
constexpr std::size_t watched_count = std::size(watched_signals);
constexpr int max_cleanups = 4;

void (*cleanups[max_cleanups])();
volatile sig_atomic_t cleanup_count = 0;
struct sigaction previous_actions[watched_count];
bool installed[watched_count];

extern "C" void run_cleanups_and_reraise(int sig)
{
    int saved_errno = errno;
    for (int i = cleanup_count; i > 0; --i)
        cleanups[i - 1]();
    // The signal stays blocked until this handler returns; then it is taken
    // again with the default action, the end, which is the action the
    // handler replaced. It is put back whatever installed[] says: a signal
    // that comes while the handlers are being set finds it not yet written.
    struct sigaction end = {};
    end.sa_handler = SIG_DFL;
    sigemptyset(&end.sa_mask);
    sigaction(sig, &end, nullptr);
    for (std::size_t i = 0; i < watched_count; ++i)
        if (watched_signals[i] == sig)
            installed[i] = false;
    raise(sig);
    errno = saved_errno;
}

void install_handler()
{
    struct sigaction sa = {};
    sa.sa_handler = run_cleanups_and_reraise;
    // A second signal waits for the first one's cleanups and end.
    sigemptyset(&sa.sa_mask);
    for (int sig : watched_signals)
        sigaddset(&sa.sa_mask, sig);
    // A signal that comes while the handlers are set waits until they all
    // are, and installed[] says what was done.
    sigset_t before;
    sigprocmask(SIG_BLOCK, &sa.sa_mask, &before);
    for (std::size_t i = 0; i < watched_count; ++i) {
        installed[i] = false;
        struct sigaction old;
        // Only a signal that would end the program is watched: an ignored
        // one stays ignored, and one with a handler of its own (a program
        // that runs the conversion in its own process) goes on to it, since
        // a cleanup before a handler that returns would leave the run to go
        // on with its work undone.
        if (sigaction(watched_signals[i], nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
            old.sa_handler != SIG_DFL)
            continue;
        installed[i] = sigaction(watched_signals[i], &sa, &previous_actions[i]) == 0;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void remove_handler()
{
    for (std::size_t i = 0; i < watched_count; ++i)
        if (installed[i]) {
            sigaction(watched_signals[i], &previous_actions[i], nullptr);
            installed[i] = false;
        }
}

// The mask before the outermost SignalsHeld; only that one blocks and
// restores, so that a held step may call another.
sigset_t held_before;
int held_depth = 0;

}  // namespace

ScopedSignalCleanup::ScopedSignalCleanup(void (*cleanup)()) : pushed_(cleanup_count < max_cleanups)
{
    if (!pushed_)
        return;
    cleanups[cleanup_count] = cleanup;
    cleanup_count = cleanup_count + 1;
    if (cleanup_count == 1)
        install_handler();
}

ScopedSignalCleanup::~ScopedSignalCleanup()
{
    if (!pushed_)
        return;
    cleanup_count = cleanup_count - 1;
    if (cleanup_count == 0)
        remove_handler();
}

SignalsHeld::SignalsHeld()
{
    if (held_depth++ != 0)
        return;
    sigset_t set;
    sigemptyset(&set);
    for (int sig : watched_signals)
        sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &held_before);
}

SignalsHeld::~SignalsHeld()
{
    if (--held_depth == 0)
        sigprocmask(SIG_SETMASK, &held_before, nullptr);
}

}  // namespace kadrix
