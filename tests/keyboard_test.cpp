// The POSIX keyboard on a pseudo-terminal that is a child's controlling terminal.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace kadrix {
namespace {

// Whether the pipe's read end has a byte within timeout_ms.
bool byte_within(int fd, int timeout_ms)
{
    struct pollfd p = {fd, POLLIN, 0};
    char c;
    return ::poll(&p, 1, timeout_ms) == 1 && ::read(fd, &c, 1) == 1;
}

// A continue that comes once the question is shown, before the wait for the
// key has begun, still shows the question again: a stop there (a Ctrl+Z
// typed as soon as the question is seen) must not leave it unshown.
TEST(Keyboard, AContinueJustAfterTheQuestionShowsItAgain)
{
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0) << std::strerror(errno);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const char* terminal_name = ::ptsname(master);
    ASSERT_NE(terminal_name, nullptr);
    int shown[2];
    ASSERT_EQ(::pipe(shown), 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(shown[0]);
        int terminal = -1;
        if (::setsid() < 0 || (terminal = ::open(terminal_name, O_RDWR)) < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0)
            ::_exit(2);
        Keyboard keyboard;
        if (!keyboard.present())
            ::_exit(2);
        std::string key;
        int shown_again = 0;
        Keyboard::KeyMode mode(keyboard);
        // The continue comes once key mode is set, before the wait begins.
        if (!mode.active() || ::raise(SIGCONT) != 0)
            ::_exit(2);
        const InputStatus status = keyboard.wait_key(key, [&] {
            ++shown_again;
            (void)!::write(shown[1], "s", 1);
        });
        ::_exit(status == InputStatus::ok && key == "x" && shown_again == 1 ? 0 : 1);
    }
    ::close(shown[1]);
    const bool shown_in_time = byte_within(shown[0], 5000);
    (void)!::write(master, "x", 1);  // the key ends the wait in either case
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(shown[0]);
    ::close(master);
    EXPECT_TRUE(shown_in_time) << "the question was not shown again";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kadrix
