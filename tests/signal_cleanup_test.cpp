// The cleanups run on signals that end the program, and only on those.
#include "platform/signal_cleanup.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kadrix {
namespace {

volatile sig_atomic_t cleanups_run = 0;
volatile sig_atomic_t handled = 0;
int cleanup_pipe = -1;

void count_cleanup() { cleanups_run = cleanups_run + 1; }
void report_cleanup() { (void)!::write(cleanup_pipe, "c", 1); }
extern "C" void count_signal(int) { handled = handled + 1; }

// A signal the process handles itself does not end it: its handler gets it,
// and the cleanup, which would undo work the run then goes on with, does not
// run.
TEST(SignalCleanup, ASignalWithAHandlerOfItsOwnGoesToItAlone)
{
    struct sigaction mine = {}, before;
    mine.sa_handler = count_signal;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &mine, &before), 0);
    cleanups_run = 0;
    handled = 0;
    {
        ScopedSignalCleanup cleanup(count_cleanup);
        ASSERT_EQ(::raise(SIGUSR1), 0);
    }
    ::sigaction(SIGUSR1, &before, nullptr);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(cleanups_run, 0);
}

// One with its default action runs the cleanup, then ends the process by it.
TEST(SignalCleanup, ASignalThatEndsTheProgramRunsTheCleanupFirst)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(fds[0]);
        cleanup_pipe = fds[1];
        ::signal(SIGUSR2, SIG_DFL);
        ScopedSignalCleanup cleanup(report_cleanup);
        ::raise(SIGUSR2);
        ::_exit(0);  // not reached
    }
    ::close(fds[1]);
    char c = 0;
    const bool reported = ::read(fds[0], &c, 1) == 1;
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(reported) << "the cleanup did not run";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGUSR2);
}

}  // namespace
}  // namespace kadrix
