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

namespace kadrix::e2e {

const std::string& kadrix_path()
{
    static const std::string path = KADRIX_BINARY;
    return path;
}

// ---- child processes -------------------------------------------------------

Child::Child(const std::vector<std::string>& args, const RunOptions& options)
    : deadline_(std::chrono::steady_clock::now() + options.timeout)
{
    std::string program = options.program.empty() ? kadrix_path() : options.program;
    std::vector<std::string> argv_text;
    argv_text.push_back(program);
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return;
    }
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
        if (options.as_nobody && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                  ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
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
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (out_fd_ >= 0)
        ::close(out_fd_);
    if (err_fd_ >= 0)
        ::close(err_fd_);
}

bool Child::ended() const
{
    siginfo_t info{};
    return pid_ <= 0 ||
           (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_);
}

bool Child::wait_for_output(std::string_view text, std::chrono::milliseconds timeout)
{
    auto until = std::chrono::steady_clock::now() + timeout;
    char buf[4096];
    while (out_fd_ >= 0) {
        if (out_.size() >= text.size() && std::string_view(out_).substr(out_.size() - text.size()) == text)
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{out_fd_, POLLIN, 0};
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
    if (pid_ > 0)
        ::kill(pid_, signal);
}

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
        if (left.count() <= 0) {
            r.timed_out = true;
            ::kill(pid_, SIGKILL);
            break;
        }
        pollfd p[2];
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
            if (got > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i]);
                fds[i] = -1;
                --open_fds;
            }
        }
    }
    out_fd_ = fds[0];
    err_fd_ = fds[1];
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status)) {
        r.exited = true;
        r.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
    }
    return r;
}

RunResult run_program(const std::vector<std::string>& args, const RunOptions& options)
{
    Child child(args, options);
    return child.wait();
}

std::string program_on_path(std::string_view name)
{
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (true) {
        std::size_t colon = dirs.find(':');
        std::string dir(dirs.substr(0, colon));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + std::string(name);
        struct stat st;
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return {};
        dirs.remove_prefix(colon + 1);
    }
}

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

// ---- byte comparisons --------------------------------------------------------

std::string hex_dump(std::string_view bytes, std::size_t from, std::size_t limit)
{
    std::string text;
    from -= from % 16;
    std::size_t to = std::min(bytes.size(), from + limit);
    char line[128];
    for (std::size_t at = from; at < to; at += 16) {
        int n = std::snprintf(line, sizeof line, "%08zx ", at);
        text.append(line, static_cast<std::size_t>(n));
        for (std::size_t i = at; i < at + 16; ++i) {
            if (i < to)
                n = std::snprintf(line, sizeof line, " %02x", static_cast<unsigned char>(bytes[i]));
            else
                n = std::snprintf(line, sizeof line, "   ");
            text.append(line, static_cast<std::size_t>(n));
        }
        text += "  |";
        for (std::size_t i = at; i < at + 16 && i < to; ++i) {
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        }
        text += "|\n";
    }
    if (to < bytes.size())
        text += "...\n";
    return text;
}

::testing::AssertionResult bytes_equal(const char* expected_expr, const char* actual_expr, std::string_view expected,
                                       std::string_view actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    std::size_t diff = 0;
    while (diff < expected.size() && diff < actual.size() && expected[diff] == actual[diff])
        ++diff;
    std::size_t from = diff > 64 ? diff - 64 : 0;
    return ::testing::AssertionFailure() << actual_expr << " differs from " << expected_expr << " at byte " << diff
                                         << " (0x" << std::hex << diff << std::dec << "); sizes " << expected.size()
                                         << " expected, " << actual.size() << " actual\n"
                                         << "expected:\n"
                                         << hex_dump(expected, from, 256) << "actual:\n"
                                         << hex_dump(actual, from, 256);
}

std::string progress(std::initializer_list<int> counts)
{
    std::string text;
    for (int n : counts)
        text += "Written " + std::to_string(n) + " records\r";
    return text;
}

std::string progress_to(int n)
{
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "Written " + std::to_string(i) + " records\r";
    return text;
}

// ---- fixture lists -------------------------------------------------------------

std::string row(std::string_view name, std::string_view phone, std::string_view speed, std::string_view from,
                std::string_view to)
{
    const std::string v = "\xB3";
    std::string text = v;
    for (std::string_view column : {name, phone, speed, from, to})
        text.append(" ").append(column).append(" ").append(v);
    return text;
}

std::string list_with(const std::vector<std::string>& lines, std::string_view eol)
{
    // "Список BBS" (a list of boards), as a preamble line in code page 866.
    std::vector<std::string> all = {"\x91\xAF\xA8\xE1\xAE\xAA BBS", "", top_line,
                                    row("\x8D\xA0\xA7\xA2\xA0\xAD\xA8\xA5", "Phone", "Baud", "From", "To")};
    all.push_back(start_line);
    all.insert(all.end(), lines.begin(), lines.end());
    all.push_back(end_line);
    all.push_back("\x8A\xAE\xAD\xA5\xE6");  // "Конец"
    std::string text;
    for (const std::string& line : all)
        text.append(line).append(eol);
    return text;
}

// ---- expected directory bytes ----------------------------------------------------

namespace {

void put_field(std::string& to, std::size_t at, std::size_t width, std::string_view text)
{
    for (std::size_t i = 0; i < width; ++i)
        to[at + i] = i < text.size() ? text[i] : '\0';
}

}  // namespace

std::string header_bytes(std::uint16_t entry_total)
{
    std::string h(64, '\0');
    h[0] = '\x1A';
    h[1] = '\x29';
    h[2] = '\x2B';
    h[3] = '\x2E';
    h[4] = 1;
    h[6] = static_cast<char>(entry_total & 0xFF);
    h[7] = static_cast<char>(entry_total >> 8);
    return h;
}

std::string entry_bytes(std::string_view name, std::string_view number, std::string_view info,
                        std::uint8_t dial_prefix_no, const LineSettings& line)
{
    std::string e(86, '\0');
    put_field(e, 0, 25, name);
    put_field(e, 25, 17, number);
    e[42] = static_cast<char>(line.baud_index);
    e[43] = static_cast<char>(line.parity);
    e[44] = static_cast<char>(line.data_bits);
    e[45] = static_cast<char>(line.stop_bits);
    for (std::size_t i = 58; i < 64; ++i)
        e[i] = ' ';
    e[66] = static_cast<char>(line.terminal);
    e[67] = static_cast<char>(line.protocol);
    e[68] = static_cast<char>(line.toggles);
    e[71] = static_cast<char>(dial_prefix_no);
    put_field(e, 72, 14, info);
    return e;
}

std::string separator_bytes() { return entry_bytes(std::string(25, '*'), std::string(17, '*'), "", 1); }

std::string blank_bytes() { return entry_bytes("", "", "", 1); }

// ---- the per-test directory ---------------------------------------------------------

RunResult E2eTest::run(const std::vector<std::string>& args, const RunOptions& options) const
{
    RunResult r = run_program(args, options);
    EXPECT_FALSE(r.timed_out) << "the run did not end within " << options.timeout.count() << " ms";
    EXPECT_TRUE(r.exited) << "the run ended by signal " << r.signal;
    EXPECT_EQ(r.err, "") << "nothing is printed on standard error";
    return r;
}

RunResult E2eTest::run_with_err(const std::vector<std::string>& args, std::string_view err,
                                const RunOptions& options) const
{
    RunResult r = run_program(args, options);
    EXPECT_FALSE(r.timed_out) << "the run did not end within " << options.timeout.count() << " ms";
    EXPECT_TRUE(r.exited) << "the run ended by signal " << r.signal;
    EXPECT_BYTES_EQ(err, r.err);
    return r;
}

RunResult E2eTest::convert(std::string_view list, const RunOptions& options) const
{
    write_file("in.lst", list);
    RunResult r = run({path("in.lst"), path("out.fon")}, options);
    EXPECT_TRUE(read_file("in.lst") == list) << "the list was changed";
    return r;
}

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

}  // namespace kadrix::e2e
