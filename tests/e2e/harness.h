// Harness for runs of the real kadrix binary: fixture files, child processes, byte comparisons.
#pragma once

#include "convert/directory_reader.h"
#include "platform/program_path.h"
#include "tests/conversion_cases.h"
#include "tests/scratch.h"
#include "tests/support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrix::e2e {

/// Path of the built kadrix binary under test.
const std::string& kadrix_path();

/// How a child process ended and what it printed.
struct RunResult {
    bool exited = false;  // it called exit; status is its exit status
    int status = -1;
    int signal = 0;          // the signal that ended it otherwise
    bool timed_out = false;  // killed after the time limit
    std::string out;
    std::string err;
};

/// How to start a child process.
struct RunOptions {
    std::string program;                           // kadrix_path() when empty
    std::string cwd;                               // the child's working directory, when set
    std::optional<unsigned> umask;                 // the child's umask, when set
    bool as_nobody = false;                        // run as uid/gid 65534 with no groups
    std::optional<unsigned long> file_size_limit;  // bytes a file may grow to, like `ulimit -f`
    std::vector<int> closed_fds;                   // standard descriptors closed at the start, like `>&-`
    std::string stdout_file;                       // standard output appended to this file, like `>>`
    std::string stderr_file;                       // standard error appended to this file, like `2>>`
    bool stdout_reader_gone = false;               // standard output a pipe nobody reads, like `| head -0`
    bool stdout_terminal = false;  // standard output a pseudo-terminal in raw mode: out is what it shows, byte for byte
    std::chrono::milliseconds timeout{10000};
};

/// A child process started with its standard output and error on pipes and
/// its standard input on /dev/null.
class Child {
public:
    Child(const std::vector<std::string>& args, const RunOptions& options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    /// True once it has ended (it stays to be collected by wait).
    bool ended() const;

    /// Reads its standard output until what it printed so far ends with
    /// text; false when it ends or the time passes first. What was read is
    /// still returned by wait.
    bool wait_for_output(std::string_view text, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    /// Sends it a signal.
    void send(int signal) const;

    /// Collects its output until it ends; kills it when the time limit of its
    /// options (counted from the start) passes first.
    RunResult wait();

private:
    int pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    std::string out_;  // read by wait_for_output
    std::chrono::steady_clock::time_point deadline_;
};

/// A list fed through a FIFO by the test, so that a run can be caught in the
/// middle of its table. The FIFO is made when this is, beside the test's files.
class FifoList {
public:
    explicit FifoList(const std::string& path);
    ~FifoList() { close(); }
    FifoList(const FifoList&) = delete;
    FifoList& operator=(const FifoList&) = delete;
    /// Opens the FIFO once the child has opened it for reading; false when
    /// the child ends or never does. Writes wait for the reader from then on.
    bool open(const Child& child);
    /// Writes the whole text; false when it cannot.
    bool send(const std::string& text);
    /// The end of the list, as the child sees it.
    void close();

private:
    std::string path_;
    int fd_ = -1;
};

/// Runs a program to its end. With no program in the options, runs kadrix.
RunResult run_program(const std::vector<std::string>& args, const RunOptions& options = {});

/// Sets (or with nothing, removes) an environment variable for the life of
/// the object; children started meanwhile inherit it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value) const;
    const char* name_;
    std::optional<std::string> old_;
};

/// True when runs with as_nobody set can start: only root may change its user.
bool can_run_as_nobody();

/// True when the program under test is the Windows build, started through
/// wine: tests of what only a POSIX system has (users, FIFOs) are skipped then.
bool program_under_wine();

using testing::read_whole_file;
using testing::settings_offset;
using testing::write_whole_file;

/// A readable hex dump of bytes from offset `from`, at most `limit` bytes.
std::string hex_dump(std::string_view bytes, std::size_t from = 0, std::size_t limit = 1024);

/// Equal bytes, or a failure that names the first difference and dumps both sides around it.
::testing::AssertionResult bytes_equal(const char* expected_expr, const char* actual_expr, std::string_view expected,
                                       std::string_view actual);
#define EXPECT_BYTES_EQ(expected, actual) EXPECT_PRED_FORMAT2(::kadrix::e2e::bytes_equal, expected, actual)

using testing::banner;

// The fixture lists, the expected bytes and the cases shared with the
// in-process tests.
using testing::blank_bytes;
using testing::end_line;
using testing::entry_bytes;
using testing::header_bytes;
using testing::LineSettings;
using testing::list_with;
using testing::progress;
using testing::progress_to;
using testing::row;
using testing::separator_bytes;
using testing::start_line;
using testing::top_line;

// ---- the per-test directory ------------------------------------------------

/// Each test gets a fresh temporary directory, removed after it.
class E2eTest : public testing::ScratchTest {
protected:
    /// Runs kadrix (or options.program) and checks it ended by itself
    /// within its time limit and printed nothing on standard error.
    RunResult run(const std::vector<std::string>& args, const RunOptions& options = {}) const;

    /// Runs as run() does, but checks that standard error got exactly err.
    RunResult run_with_err(const std::vector<std::string>& args, std::string_view err,
                           const RunOptions& options = {}) const;

    /// Writes list as in.lst, converts it into out.fon and returns the run;
    /// checks that the list is left as it was.
    RunResult convert(std::string_view list, const RunOptions& options = {}) const;

    /// The names in the test's folder (or in sub, below it), sorted: what a
    /// run left behind, a temporary file included.
    std::vector<std::string> folder_names(const std::string& sub = "") const;

    /// The decoded directory in a file (empty when shorter than a header).
    DecodedDirectory directory(const std::string& name = "out.fon") const;

    /// Options that run a copy of kadrix as nobody. The copy lies in the
    /// test's folder, named kadrix, since nobody may not be able to reach the
    /// build's own (a checkout in a folder of mode 0700, say).
    RunOptions as_nobody() const;
};

}  // namespace kadrix::e2e
