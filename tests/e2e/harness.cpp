// Harness for runs of the real kadrix binary: fixture files, child processes, byte comparisons.
#include "harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

namespace kadrix::e2e {

// The path is fixed at build time by KADRIX_BINARY. The static string is built on the first call,
// so the returned reference stays valid for later callers.
const std::string& kadrix_path()
{
    static const std::string path = KADRIX_BINARY;
    return path;
}

// ---- child processes -------------------------------------------------------

namespace {

// A start of wine under a parallel test run can take seconds by itself:
// the limits are for a stuck program, not a slow start.
std::chrono::milliseconds time_limit(std::chrono::milliseconds limit)
{
    // A limit of 1000 ms becomes 4000 ms under wine. Timeout messages must go through this
    // function too, or they would print a limit that was not the one applied.
    return program_under_wine() ? limit * 4 : limit;
}

}  // namespace

// Sets up the child's streams, forks, and applies the options in the child before exec. The
// deadline runs from construction, not from wait(), so time a test spends between the two counts
// against it. A pid_ of zero or less means there is no child, and the other methods test for that.
Child::Child(const std::vector<std::string>& args, const RunOptions& options)
    : deadline_(std::chrono::steady_clock::now() + time_limit(options.timeout))
{
    std::string program = options.program.empty() ? kadrix_path() : options.program;
    std::vector<std::string> argv_text;
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    // These pointers refer into argv_text, so that vector must not change after this loop. execv
    // needs the closing null. All of it is built before the fork because allocating memory is not
    // async-signal-safe.
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Close-on-exec keeps these ends out of other children started at the same time. A stray copy
    // of a write end would hold back the end of output that wait() reads for. The copies dup2
    // makes on 1 and 2 do not carry the flag, so the program keeps those.
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
    // A pipe whose read end is already closed: the child's writes to it raise SIGPIPE, or fail
    // with EPIPE if that signal is ignored.
    int gone[2] = {-1, -1};
    if (options.stdout_reader_gone) {
        if (::pipe2(gone, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return;
        }
        ::close(gone[0]);
    }
    int out_file = -1, err_file = -1;
    if (options.stdout_terminal) {
        struct termios raw {};
        ::cfmakeraw(&raw);               // no output processing: the bytes arrive as printed
        int master = -1, terminal = -1;  // terminal: the side the child writes to
        if (::openpty(&master, &terminal, nullptr, &raw, nullptr) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        for (int fd : {master, terminal})
            (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
        // What the terminal shows is read where a pipe's bytes would be.
        ::close(out[0]);
        ::close(out[1]);
        out[0] = master;
        out[1] = terminal;
    }
    // A file takes precedence over the closed pipe, and that over the normal pipe or terminal.
    // Opening here, before the child's chdir, resolves a relative name against the parent's
    // folder. O_APPEND lets both streams share one file without overwriting each other.
    if (!options.stdout_file.empty())
        out_file = ::open(options.stdout_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (!options.stderr_file.empty())
        err_file = ::open(options.stderr_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here to exec.
        int null_fd = ::open("/dev/null", O_RDONLY);
        ::dup2(null_fd, 0);
        ::dup2(out_file >= 0 ? out_file : gone[1] >= 0 ? gone[1] : out[1], 1);
        ::dup2(err_file >= 0 ? err_file : err[1], 2);
        // Done after the dup2 calls, so a test can also start the program with 0, 1 or 2 closed.
        for (int fd : options.closed_fds)
            ::close(fd);
        // No core file from a run ended by SIGQUIT.
        struct rlimit no_core = {0, 0};
        (void)::setrlimit(RLIMIT_CORE, &no_core);
        if (options.file_size_limit) {
            // Like `ulimit -f`: SIGXFSZ keeps its default action, which the
            // program must ignore itself so that the write fails instead.
            struct rlimit limit = {*options.file_size_limit, *options.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(124);
        }
        if (options.umask)
            ::umask(static_cast<mode_t>(*options.umask));
        if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0)
            ::_exit(125);
        // The order matters: groups first, then group id, then user id, because once the user id
        // is given up the process may no longer change the others. The exit codes 124 to 127 tell
        // which step failed and reach the test as an ordinary status.
        if (options.as_nobody && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                  ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent must keep no write end, here or in the two closes above: its own copy would keep
    // the stream open after the child has ended, and wait() would run into its deadline.
    for (int fd : {gone[1], out_file, err_file})
        if (fd >= 0)
            ::close(fd);
    out_fd_ = out[0];
    err_fd_ = err[0];
    if (pid_ < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
    }
}

Child::~Child()
{
    // Reached with a live pid_ only if wait() was not called. The waitpid after the kill leaves no
    // zombie behind.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0)
        ::close(out_fd_);
    if (err_fd_ >= 0)
        ::close(err_fd_);
}

// WNOWAIT leaves the child unreaped, so wait() can still collect its status. With WNOHANG a
// running child also gives a return of 0, and only si_pid, still zero then, tells the two cases
// apart.
bool Child::ended() const
{
    siginfo_t info{};
    return pid_ <= 0 ||
           (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_);
}

// Reads standard output until what has arrived so far ends with the text, as a prompt does: for ">
// ", the output "a> " matches but "> a" does not. The bytes stay in out_, from where wait() puts
// them at the front of its result. The timeout is separate from the child's deadline.
bool Child::wait_for_output(std::string_view text, std::chrono::milliseconds timeout)
{
    auto until = std::chrono::steady_clock::now() + time_limit(timeout);
    char buf[4096];
    while (out_fd_ >= 0) {
        if (out_.size() >= text.size() && std::string_view(out_).substr(out_.size() - text.size()) == text)
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{out_fd_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the time left is worked out
        // anew and decides.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        ssize_t got = ::read(out_fd_, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;  // it ended: the rest of the pipe stays for wait
        out_.append(buf, static_cast<std::size_t>(got));
    }
    return false;
}

void Child::send(int signal) const
{
    // The guard matters: kill with -1, the value wait() leaves in pid_, would signal every process
    // the user may signal.
    if (pid_ > 0)
        ::kill(pid_, signal);
}

// Collects both streams until they end or the deadline passes, then reaps the child. They are
// polled together because a child blocked on a full pipe for one stream would never finish the
// other.
RunResult Child::wait()
{
    RunResult r;
    r.out = std::move(out_);
    if (pid_ <= 0)
        return r;
    std::string* sinks[2] = {&r.out, &r.err};
    int fds[2] = {out_fd_, err_fd_};
    int open_fds = 2;
    char buf[65536];
    while (open_fds > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
        // Output read up to here is kept. The kill makes the waitpid below return, so a timed-out
        // run normally reports SIGKILL as its signal as well.
        if (left.count() <= 0) {
            r.timed_out = true;
            ::kill(pid_, SIGKILL);
            break;
        }
        pollfd p[2];
        // Streams still open are packed at the front of p, and which maps a slot back to its
        // stream. Once standard output has ended, n is 1 and which[0] is 1, so the bytes go to
        // r.err.
        nfds_t n = 0;
        int which[2];
        for (int i = 0; i < 2; ++i)
            if (fds[i] >= 0) {
                p[n] = {fds[i], POLLIN, 0};
                which[n++] = i;
            }
        int ready = ::poll(p, n, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        for (nfds_t k = 0; k < n; ++k) {
            if (!(p[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            int i = which[k];
            ssize_t got = ::read(fds[i], buf, sizeof buf);
            // Any read error but EINTR counts as the end of the stream. A terminal needs this: on
            // Linux its master side gives EIO, not 0, once the other side is closed.
            if (got > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i]);
                fds[i] = -1;
                --open_fds;
            }
        }
    }
    // Closed streams are now -1, so the destructor closes just those a timeout left open.
    out_fd_ = fds[0];
    err_fd_ = fds[1];
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // The pid may be reused once reaped, so send() and the destructor must not signal it again.
    pid_ = -1;
    if (WIFEXITED(status)) {
        r.exited = true;
        r.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    return r;
}

FifoList::FifoList(const std::string& path) : path_(path) { EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0); }

// A non-blocking open for writing fails until a reader has the fifo open, so it is retried every
// 10 ms, up to 500 times or about 5 seconds. A blocking open would hang if the child ended without
// ever opening the list.
bool FifoList::open(const Child& child)
{
    for (int i = 0; i < 500 && fd_ < 0 && !child.ended(); ++i) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd_ >= 0)
        ::fcntl(fd_, F_SETFL, 0);  // writes wait for the reader from here on
    return fd_ >= 0;
}

// True only if the whole text was written; false if the fifo is not open.
bool FifoList::send(const std::string& text)
{
    return fd_ >= 0 && ::write(fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Closing the writer gives the reader its end of file. A second call does nothing.
void FifoList::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

RunResult run_program(const std::vector<std::string>& args, const RunOptions& options)
{
    Child child(args, options);
    return child.wait();
}

// Saves the old value as a copy before changing it, since setenv may invalidate what getenv
// returned. No value means the variable is removed, and the destructor likewise removes one that
// was not set before. Only the name's pointer is kept, so the name must outlive the object.
ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
{
    if (const char* old = std::getenv(name))
        old_ = old;
    set(value);
}

ScopedEnv::~ScopedEnv() { set(old_); }

void ScopedEnv::set(const std::optional<std::string>& value) const
{
    if (value)
        ::setenv(name_, value->c_str(), 1);
    else
        ::unsetenv(name_);
}

bool program_under_wine()
{
#ifdef KADRIX_E2E_UNDER_WINE
    return true;
#else
    return false;
#endif
}

// Being root is not enough, as a container can refuse the change of ids. A trial run settles it:
// if the switch fails the child exits with 126, not 0.
bool can_run_as_nobody()
{
    if (::geteuid() != 0)
        return false;
    RunOptions options;
    options.program = "/bin/true";
    options.as_nobody = true;
    RunResult probe = run_program({}, options);
    return probe.exited && probe.status == 0;
}

// ---- the per-test directory ---------------------------------------------------------

RunResult E2eTest::run(const std::vector<std::string>& args, const RunOptions& options) const
{
    // The exit status is left to the caller; only the timeout, an end by signal and output on
    // standard error are failures here.
    RunResult r = run_program(args, options);
    EXPECT_FALSE(r.timed_out) << "the run did not end within " << time_limit(options.timeout).count() << " ms";
    EXPECT_TRUE(r.exited) << "the run ended by signal " << r.signal;
    EXPECT_EQ(r.err, "") << "nothing is printed on standard error";
    return r;
}

RunResult E2eTest::run_with_err(const std::vector<std::string>& args, std::string_view err,
                                const RunOptions& options) const
{
    RunResult r = run_program(args, options);
    EXPECT_FALSE(r.timed_out) << "the run did not end within " << time_limit(options.timeout).count() << " ms";
    EXPECT_TRUE(r.exited) << "the run ended by signal " << r.signal;
    EXPECT_BYTES_EQ(err, r.err);
    return r;
}

// Each call rewrites in.lst and checks afterwards that the program left its input alone. The
// contents of out.fon are for the caller to check.
RunResult E2eTest::convert(std::string_view list, const RunOptions& options) const
{
    write_file("in.lst", list);
    RunResult r = run({path("in.lst"), path("out.fon")}, options);
    EXPECT_TRUE(read_file("in.lst") == list) << "the list was changed";
    return r;
}

// Lists one level only; an empty sub means the test's own folder. Sorting is needed because
// directory iteration has no fixed order.
std::vector<std::string> E2eTest::folder_names(const std::string& sub) const
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(sub.empty() ? dir_ : dir_ / sub))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

DecodedDirectory E2eTest::directory(const std::string& name) const
{
    return testing::decoded_or_empty(read_file(name));
}

// Copies the program into the test's folder and opens its mode to 0755, so that the run does not
// depend on user 65534 being able to reach the build folder.
RunOptions E2eTest::as_nobody() const
{
    RunOptions options;
    options.as_nobody = true;
    options.program = path("kadrix");
    std::error_code ec;
    std::filesystem::copy_file(kadrix_path(), options.program, std::filesystem::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(::chmod(options.program.c_str(), 0755), 0);
#ifdef KADRIX_BINARY_RUNS
    // The program above is a script that runs the one beside it.
    const std::string runs = path(std::filesystem::path(KADRIX_BINARY_RUNS).filename().string());
    // The copy keeps its file name, since the script looks for it under that name.
    std::filesystem::copy_file(KADRIX_BINARY_RUNS, runs, std::filesystem::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();
    EXPECT_EQ(::chmod(runs.c_str(), 0755), 0);
#endif
    return options;
}

}  // namespace kadrix::e2e
