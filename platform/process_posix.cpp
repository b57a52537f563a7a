// The process as a whole on POSIX systems.
#include "platform/process.h"

#include "platform/fd_io.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace kadrix {

bool prepare_process()
{
    // Ascending order makes the equality check below work: when fd is tested, every lower
    // descriptor is already open. With 0 and 2 closed, the opens return 0, then 2.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is the one just found closed.
        int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0)
                ::close(opened);
            return false;
        }
    }
    // Ignored signals stay ignored across exec, so a program started from this one inherits both
    // settings.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    (void)::sigaction(SIGPIPE, &ignore, nullptr);
    (void)::sigaction(SIGXFSZ, &ignore, nullptr);
    return true;
}

void print_error_line(const std::string& line)
{
    std::string text = line + '\n';
    (void)write_fully(STDERR_FILENO, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace kadrix
