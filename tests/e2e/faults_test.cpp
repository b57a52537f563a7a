// End-to-end fault runs of kadrix: unusable files, hostile lists and lists past the entry limit.
#include "harness.h"
#include "platform/signal_cleanup.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kadrix::e2e {
namespace {

namespace fs = std::filesystem;

const std::string alpha = row("Alpha BBS", "095-123-4567", "2400", "21:00", "09:00");
const std::string alpha_entry = entry_bytes("Alpha BBS", "1234567", "21, 09", 1);
const std::string not_found = banner + "Can not find BBS phones information\n\n\n";
const std::string none;  // no directory is made when the table is never reached
const std::string same_file = banner + "Input and output are the same file.\n\n";
const std::string too_many = "Too many entries.\n\n";

// Deterministic bytes of every value, from a small linear congruential generator.
std::string garbage(std::size_t n, std::uint32_t seed)
{
    std::string bytes(n, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::string replaced(std::string bytes, char from, char to)
{
    std::replace(bytes.begin(), bytes.end(), from, to);
    return bytes;
}

class FaultTest : public E2eTest {};

// A held step may call another (an update's one write holds signals, and
// so does the writing of a block in place): only the outermost one lets go,
// and then the mask is what it was.
TEST(SignalsHeld, NestedHoldsLetGoOnlyAtTheOutermost)
{
    auto blocked = [] {
        sigset_t now;
        sigprocmask(SIG_BLOCK, nullptr, &now);
        return sigismember(&now, SIGINT) == 1;
    };
    ASSERT_FALSE(blocked());
    {
        SignalsHeld outer;
        {
            SignalsHeld inner;
            EXPECT_TRUE(blocked());
        }
        EXPECT_TRUE(blocked());
    }
    EXPECT_FALSE(blocked());
}

TEST_F(FaultTest, MissingListLeavesAnOldOutputAlone)
{
    write_file("out.fon", "an older directory");
    RunResult r = run_with_err({path("missing.lst"), path("out.fon")},
                               "kadrix: " + path("missing.lst") + ": No such file or directory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "Can not open input file.\n\n\n", r.out);
    EXPECT_BYTES_EQ("an older directory", read_file("out.fon"));
}

TEST_F(FaultTest, UnreadableListIsReported)
{
    if (program_under_wine())
        GTEST_SKIP() << "runs as another user, and wine takes no prefix owned by someone else";
    if (!can_run_as_nobody())
        GTEST_SKIP() << "needs root to run kadrix as nobody: root itself reads a file of mode 000";
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const std::string list = list_with({alpha});
    write_file("in.lst", list);
    ASSERT_EQ(::chmod(path("in.lst").c_str(), 0), 0);
    fs::create_directory(path("w"));
    ASSERT_EQ(::chown(path("w").c_str(), 65534, 65534), 0);  // nobody may create the output here

    RunResult r = run_with_err({path("in.lst"), path("w/out.fon")},
                               "kadrix: " + path("in.lst") + ": Permission denied\n", as_nobody());
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "Can not open input file.\n\n\n", r.out);
    EXPECT_FALSE(exists("w/out.fon"));
    EXPECT_BYTES_EQ(list, read_file("in.lst"));
}

TEST_F(FaultTest, ReadOnlyOutputIsReportedAndKept)
{
    if (program_under_wine())
        GTEST_SKIP() << "runs as another user, and wine takes no prefix owned by someone else";
    if (!can_run_as_nobody())
        GTEST_SKIP() << "needs root to run kadrix as nobody: root itself writes a read-only file";
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const std::string list = list_with({alpha});
    write_file("in.lst", list);
    write_file("out.fon", "an older directory");
    ASSERT_EQ(::chmod(path("out.fon").c_str(), 0444), 0);
    fs::create_directory(path("ro"));  // owned by root: nobody cannot create files in it
    struct Case {
        const char* what;
        std::string out;
    } cases[] = {
        {"a read-only file", path("out.fon")},
        {"a new file in a directory that is not writable", path("ro/out.fon")},
    };
    const RunOptions options = as_nobody();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run_with_err({path("in.lst"), c.out}, "kadrix: " + c.out + ": Permission denied\n", options);
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(banner + "Can not open output file.\n\n\n", r.out);
    }
    EXPECT_BYTES_EQ("an older directory", read_file("out.fon"));
    EXPECT_FALSE(exists("ro/out.fon"));
    EXPECT_BYTES_EQ(list, read_file("in.lst"));
}

TEST_F(FaultTest, DirectoryAsTheListFailsAtOnce)
{
    fs::create_directory(path("lists"));
    RunOptions options;
    options.timeout = std::chrono::milliseconds(3000);
    RunResult r =
        run_with_err({path("lists"), path("out.fon")}, "kadrix: " + path("lists") + ": Is a directory\n", options);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out == banner + "Can not read input file.\n\n" || r.out == banner + "Can not open input file.\n\n\n")
        << hex_dump(r.out);
    // The table is never reached: no directory is made.
    EXPECT_FALSE(exists("out.fon"));
    EXPECT_TRUE(fs::is_empty(path("lists")));
}

TEST_F(FaultTest, ReadErrorIsNotTakenForTheEnd)
{
    // The memory file of a process opens, but reading its first page fails.
    RunOptions options;
    options.timeout = std::chrono::milliseconds(3000);
    RunResult r =
        run_with_err({"/proc/self/mem", path("out.fon")}, "kadrix: /proc/self/mem: Input/output error\n", options);
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "Can not read input file.\n\n", r.out);
    EXPECT_FALSE(exists("out.fon"));
}

TEST_F(FaultTest, FifoClosedAtOnceHoldsNoTable)
{
    if (program_under_wine())
        GTEST_SKIP() << "a FIFO is a POSIX file";
    FifoList list(path("in.fifo"));
    RunOptions options;
    options.timeout = std::chrono::milliseconds(5000);
    Child child({path("in.fifo"), path("out.fon")}, options);
    ASSERT_TRUE(list.open(child)) << "kadrix never opened the list";
    list.close();
    RunResult r = child.wait();
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(not_found, r.out);
    EXPECT_FALSE(exists("out.fon"));
}

TEST_F(FaultTest, FullDiskIsNeverReportedAsSuccess)
{
    struct Case {
        const char* what;
        std::vector<std::string> rows;
    } cases[] = {
        {"a small list", {alpha}},
        {"a list larger than any buffer", std::vector<std::string>(3000, alpha)},
    };
    const std::string full = "kadrix: /dev/full: No space left on device\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("in.lst", list_with(c.rows));
        RunResult r = run_with_err({path("in.lst"), "/dev/full"}, full);
        EXPECT_BYTES_EQ(list_with(c.rows), read_file("in.lst"));
        EXPECT_EQ(r.status, 1);
        const std::string message = "Can not write output file.\n\n";
        ASSERT_GE(r.out.size(), message.size());
        EXPECT_BYTES_EQ(message, std::string_view(r.out).substr(r.out.size() - message.size()));
        EXPECT_EQ(r.out.find("Can not write"), r.out.rfind("Can not write")) << "reported once";
        EXPECT_EQ(r.out.rfind(banner, 0), 0u);
    }
    // A failure found only when the last bytes go out is reported like any other.
    write_file("in.lst", list_with({alpha}));
    EXPECT_BYTES_EQ(banner + progress({1}) + "Can not write output file.\n\n",
                    run_with_err({path("in.lst"), "/dev/full"}, full).out);
}

// A file-size limit (like a disk that fills up) in the middle of the
// directory. Kadrix ignores SIGXFSZ itself, so the write fails and says so.
// A new file is not made; an old one, with a second name or not, is left as
// it was.
TEST_F(FaultTest, FileSizeLimitMidway)
{
    if (program_under_wine())
        GTEST_SKIP() << "a POSIX resource limit: its SIGXFSZ ends wine before the write can fail";
    std::vector<std::string> rows;
    for (int i = 1; i <= 3000; ++i)
        rows.push_back(row("Board " + std::to_string(i), "095-" + std::to_string(1000000 + i)));
    const std::string list = list_with(rows);
    write_file("in.lst", list);
    const std::string message = "Can not write output file.\n\n";
    const std::string too_large = "kadrix: " + path("out.fon") + ": File too large\n";
    for (unsigned long limit : {100000ul, 10000ul, 64ul + 86ul * 200ul, 100ul, 64ul, 10ul}) {
        SCOPED_TRACE(limit);
        RunOptions options;
        options.file_size_limit = limit;

        fs::remove(path("out.fon"));
        RunResult r = run_with_err({path("in.lst"), path("out.fon")}, too_large, options);
        EXPECT_EQ(r.status, 1);
        ASSERT_GE(r.out.size(), message.size());
        EXPECT_BYTES_EQ(message, std::string_view(r.out).substr(r.out.size() - message.size()));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst"})) << "nothing is left behind";

        const std::string old = header_bytes(1) + alpha_entry;
        write_file("out.fon", old);
        r = run_with_err({path("in.lst"), path("out.fon")}, too_large, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(message, std::string_view(r.out).substr(r.out.size() - message.size()));
        EXPECT_BYTES_EQ(old, read_file("out.fon"));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst", "out.fon"}));

        fs::create_hard_link(path("out.fon"), path("link.fon"));
        r = run_with_err({path("in.lst"), path("out.fon")}, too_large, options);
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(message, std::string_view(r.out).substr(r.out.size() - message.size()));
        EXPECT_BYTES_EQ(old, read_file("out.fon"));
        EXPECT_BYTES_EQ(old, read_file("link.fon"));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst", "link.fon", "out.fon"}));
        fs::remove(path("link.fon"));
    }
    EXPECT_BYTES_EQ(list, read_file("in.lst"));
}

TEST_F(FaultTest, OutputNamingTheListLeavesTheListUntouched)
{
    const std::string list = list_with({alpha, alpha});
    write_file("in.lst", list);
    fs::create_directory(path("sub"));
    fs::create_hard_link(path("in.lst"), path("hard.lst"));
    fs::create_symlink(path("in.lst"), path("sym.lst"));
    fs::create_symlink("../in.lst", path("sub/rel.lst"));
    struct Case {
        const char* what;
        std::string list, out;
    } cases[] = {
        {"the same name", path("in.lst"), path("in.lst")},
        {"another path", path("in.lst"), path("sub/../in.lst")},
        {"a relative path", "in.lst", path("./in.lst")},
        {"a hard link", path("in.lst"), path("hard.lst")},
        {"a symbolic link", path("in.lst"), path("sym.lst")},
        {"a relative symbolic link as the list", path("sub/rel.lst"), path("in.lst")},
    };
    RunOptions options;
    options.cwd = dir_.string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r =
            run_with_err({c.list, c.out}, "kadrix: " + c.out + ": is both the list and the output\n", options);
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(same_file, r.out);
        EXPECT_BYTES_EQ(list, read_file("in.lst"));
    }
}

TEST_F(FaultTest, HostileLists)
{
    const std::string big_line(10 * 1024 * 1024, 'A');
    const std::string markers = [] {
        std::string text;
        for (int i = 0; i < 5000; ++i)
            text += "  " + start_line + "\r\n";
        return text;
    }();
    struct Case {
        const char* what;
        std::string list;
        int status;
        std::string out;        // the whole text printed, when not empty
        std::string out_ends;   // else what the text ends with
        std::string directory;  // the whole directory, when not empty
    } cases[] = {
        {"binary garbage with no start marker", replaced(garbage(256 * 1024, 1), '\xC3', ' '), 1, not_found, "", none},
        {"binary garbage after the start marker",
         start_line + "\n" + replaced(garbage(256 * 1024, 2), '\xC0', ' ') + "\n" + alpha, 1, "",
         "Input file is corrupt\n\n", ""},
        {"binary garbage in the table before its end",
         start_line + "\n" + replaced(replaced(garbage(256 * 1024, 3), '\xC0', ' '), '\x1A', ' ') + "\n" + end_line +
             "\n",
         0, "", "\n", ""},
        {"10 MB without a line end", big_line, 1, not_found, "", none},
        {"10 MB without a line end inside the table", start_line + "\n" + big_line, 1,
         banner + "Input file is corrupt\n\n", "", header_bytes(0)},
        {"0x1A in the first line", "BBS list\x1A\r\n" + list_with({alpha}), 1, not_found, "", none},
        {"0x1A as the first byte", "\x1A" + list_with({alpha}), 1, not_found, "", none},
        {"thousands of start markers", markers + alpha + "\r\n" + end_line + "\r\n", 0, banner + progress({1}) + "\n",
         "", header_bytes(1) + alpha_entry},
        {"thousands of start markers and no end", markers + alpha + "\r\n" + markers, 1,
         banner + progress({1}) + "Input file is corrupt\n\n", "", header_bytes(1) + alpha_entry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        RunOptions options;
        options.timeout = std::chrono::milliseconds(10000);
        write_file("in.lst", c.list);
        RunResult r = run_program({path("in.lst"), path("out.fon")}, options);
        EXPECT_TRUE(r.exited);
        const std::string_view printed = c.out.empty() ? c.out_ends : c.out;
        const std::string cut =
            "kadrix: " + path("in.lst") + ": ends before its table does; " + path("out.fon") + " holds the ";
        if (printed.ends_with("Can not find BBS phones information\n\n\n")) {
            EXPECT_EQ(r.err, "kadrix: " + path("in.lst") + ": no table (no line starting with byte 0xC3)\n");
        } else if (printed.ends_with("Input file is corrupt\n\n")) {
            EXPECT_TRUE(r.err.starts_with(cut) && r.err.ends_with(" entries before the cut\n")) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        EXPECT_EQ(r.status, c.status);
        if (!c.out.empty()) {
            EXPECT_BYTES_EQ(c.out, r.out);
        } else {
            EXPECT_EQ(r.out.rfind(banner, 0), 0u);
            ASSERT_GE(r.out.size(), c.out_ends.size());
            EXPECT_BYTES_EQ(c.out_ends, std::string_view(r.out).substr(r.out.size() - c.out_ends.size()));
        }
        if (c.status == 1 && c.out == not_found) {
            EXPECT_FALSE(exists("out.fon"));
            continue;
        }
        std::string bytes = read_file("out.fon");
        if (!c.directory.empty()) {
            EXPECT_BYTES_EQ(c.directory, bytes);
            continue;
        }
        // Whatever the garbage made, the file is a directory whose count
        // is what it holds.
        DecodedDirectory d = directory();
        EXPECT_EQ(d.magic, 0x2E2B291Au);
        EXPECT_EQ(d.entry_total, d.entries.size());
        EXPECT_EQ(d.trailing_bytes, 0u);
        EXPECT_BYTES_EQ(header_bytes(d.entry_total), std::string_view(bytes).substr(0, 64));
    }
}

// Every ending that has no directory to keep leaves an old one byte for
// byte, and no temporary file: swapped arguments, and lists that are empty,
// a folder, in another code page, unreadable or missing.
TEST_F(FaultTest, EndingsWithoutATableLeaveTheOldDirectory)
{
    const std::string old = header_bytes(1) + alpha_entry;
    const std::string list = list_with({alpha});
    fs::create_directory(path("lists"));
    // A list in KOI8-R: its box lines are 0x86, 0x81 and 0x84, none 0xC3.
    const std::string koi8 =
        "\xF3\xD0\xC9\xD3\xCF\xCB BBS\r\n"
        "\x86\x80\x80\x88\r\n"
        "\x81 Alpha BBS \x81 095-123-4567 \x81\r\n"
        "\x84\x80\x80\x85\r\n";
    write_file("empty.lst", "");
    write_file("koi8.lst", koi8);
    const std::string read_error = banner + "Can not read input file.\n\n";
    auto no_table = [this](const std::string& name) {
        return "kadrix: " + path(name) + ": no table (no line starting with byte 0xC3)\n";
    };
    struct Case {
        const char* what;
        std::string list;
        std::string out;
        std::string err;
    } cases[] = {
        {"swapped arguments: the directory as the list", path("out.fon"), "",
         "kadrix: " + path("out.fon") + ": is both the list and the output\n"},
        {"an empty list", path("empty.lst"), not_found, no_table("empty.lst")},
        {"a folder as the list", path("lists"), read_error, "kadrix: " + path("lists") + ": Is a directory\n"},
        {"a list in KOI8-R", path("koi8.lst"), not_found, no_table("koi8.lst")},
        {"a list whose first read fails", "/proc/self/mem", read_error, "kadrix: /proc/self/mem: Input/output error\n"},
        {"a missing list", path("missing.lst"), banner + "Can not open input file.\n\n\n",
         "kadrix: " + path("missing.lst") + ": No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("out.fon", old);
        RunResult r = run_with_err({c.list, path("out.fon")}, c.err);
        EXPECT_EQ(r.status, 1);
        if (!c.out.empty()) {
            EXPECT_BYTES_EQ(c.out, r.out);
        }
        EXPECT_BYTES_EQ(old, read_file("out.fon"));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"empty.lst", "koi8.lst", "lists", "out.fon"}));
    }
    // The list named where the directory should be is never written.
    write_file("my.lst", list);
    write_file("my.fon", old);
    RunResult r = run_with_err({path("my.fon"), path("my.lst")}, no_table("my.fon"));
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(list, read_file("my.lst"));
    EXPECT_BYTES_EQ(old, read_file("my.fon"));
    EXPECT_BYTES_EQ(koi8, read_file("koi8.lst"));
}

TEST_F(FaultTest, UnreadableListLeavesTheOldDirectory)
{
    if (program_under_wine())
        GTEST_SKIP() << "runs as another user, and wine takes no prefix owned by someone else";
    if (!can_run_as_nobody())
        GTEST_SKIP() << "needs root to run kadrix as nobody: root itself reads a file of mode 000";
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    const std::string old = header_bytes(1) + alpha_entry;
    write_file("in.lst", list_with({alpha}));
    ASSERT_EQ(::chmod(path("in.lst").c_str(), 0), 0);
    fs::create_directory(path("w"));
    ASSERT_EQ(::chown(path("w").c_str(), 65534, 65534), 0);
    write_file("w/out.fon", old);
    ASSERT_EQ(::chown(path("w/out.fon").c_str(), 65534, 65534), 0);
    RunResult r = run_with_err({path("in.lst"), path("w/out.fon")},
                               "kadrix: " + path("in.lst") + ": Permission denied\n", as_nobody());
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "Can not open input file.\n\n\n", r.out);
    EXPECT_BYTES_EQ(old, read_file("w/out.fon"));
    EXPECT_EQ(folder_names("w"), (std::vector<std::string>{"out.fon"}));
}

namespace {

std::vector<std::string> numbered_rows(int from, int to)
{
    std::vector<std::string> rows;
    for (int i = from; i <= to; ++i)
        rows.push_back(row("Board " + std::to_string(i), "095-" + std::to_string(1000000 + i)));
    return rows;
}

std::string lines_of(const std::vector<std::string>& rows)
{
    std::string text;
    for (const std::string& r : rows)
        text += r + "\r\n";
    return text;
}

}  // namespace

// A signal in the middle of the table: the temporary file goes, an old
// directory stays byte for byte (also one written in place, with a second
// name), none is made, and the run ends by the signal.
TEST_F(FaultTest, SignalMidConversion)
{
    if (program_under_wine())
        GTEST_SKIP() << "POSIX signals and a FIFO as the list: Ctrl+C under wine is tried by the dialogue's runs";
    const std::string old = header_bytes(1) + alpha_entry;
    const std::string head = "Intro\r\n" + start_line + "\r\n";
    struct Case {
        int signal;
        const char* existing;  // "none", "old" or "linked"
    } cases[] = {
        {SIGINT, "old"},    {SIGTERM, "old"},    {SIGHUP, "old"},    {SIGQUIT, "old"},
        {SIGINT, "none"},   {SIGTERM, "none"},   {SIGHUP, "none"},   {SIGQUIT, "none"},
        {SIGINT, "linked"}, {SIGTERM, "linked"}, {SIGHUP, "linked"}, {SIGQUIT, "linked"},
    };
    // Enough rows that a file in place has been written past its first block.
    const int rows = 2000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + ", " + c.existing);
        fs::remove(path("out.fon"));
        fs::remove(path("link.fon"));
        const std::string kind = c.existing;
        if (kind != "none")
            write_file("out.fon", old);
        if (kind == "linked")
            fs::create_hard_link(path("out.fon"), path("link.fon"));
        FifoList list(path("in.fifo"));
        Child child({path("in.fifo"), path("out.fon")});
        ASSERT_TRUE(list.open(child)) << "kadrix never opened the list";
        ASSERT_TRUE(list.send(head + lines_of(numbered_rows(1, rows))));
        // The progress is printed before each wait for the list.
        ASSERT_TRUE(child.wait_for_output("Written " + std::to_string(rows) + " records\r"));
        child.send(c.signal);
        RunResult r = child.wait();
        list.close();
        fs::remove(path("in.fifo"));
        EXPECT_FALSE(r.exited);
        EXPECT_EQ(r.signal, c.signal);
#ifdef KADRIX_E2E_UNDER_EMULATOR
        // qemu-user says on its own that a signal which dumps core ended the program.
        if (c.signal == SIGQUIT && r.err.starts_with("qemu: uncaught target signal 3 (Quit)"))
            r.err.clear();
#endif
        EXPECT_EQ(r.err, "");
        if (kind == "none") {
            EXPECT_EQ(folder_names(), (std::vector<std::string>{}));
        } else if (kind == "old") {
            EXPECT_BYTES_EQ(old, read_file("out.fon"));
            EXPECT_EQ(folder_names(), (std::vector<std::string>{"out.fon"}));
        } else {
            EXPECT_EQ(folder_names(), (std::vector<std::string>{"link.fon", "out.fon"}));
            EXPECT_BYTES_EQ(old, read_file("out.fon"));
            EXPECT_BYTES_EQ(old, read_file("link.fon"));
        }
    }
}

// A standard output that nobody reads any more (`kadrix l o.fon | head -0`):
// the conversion completes, keeps its directory and says so on standard
// error, with status 1.
TEST_F(FaultTest, ClosedPipeAsStandardOutputStillReplacesTheDirectory)
{
    const std::string list = list_with(numbered_rows(1, 3));
    write_file("in.lst", list);
    write_file("out.fon", "an older directory");
    RunOptions options;
    options.stdout_reader_gone = true;
    RunResult r = run_program({path("in.lst"), path("out.fon")}, options);
    EXPECT_TRUE(r.exited) << "ended by signal " << r.signal;
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kadrix: standard output: Broken pipe\n");
    DecodedDirectory d = directory();
    EXPECT_EQ(d.entry_total, 3);
    EXPECT_EQ(read_file("out.fon").size(), 64u + 3 * 86);
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst", "out.fon"}));
    EXPECT_BYTES_EQ(list, read_file("in.lst"));
}

namespace {

/// A small tmpfs mounted at a folder in a mount namespace of this test
/// process alone: it goes when the process ends, whatever happens.
class SmallDisk {
public:
    /// Empty when it could be mounted, else why not.
    std::string mount(const std::string& at, const std::string& size)
    {
        if (::geteuid() != 0)
            return "needs root to mount a small tmpfs";
        if (::unshare(CLONE_NEWNS) != 0)
            return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return std::string("making the mounts private: ") + std::strerror(errno);
        std::string options = "size=" + size + ",mode=0755";
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("mount tmpfs: ") + std::strerror(errno);
        at_ = at;
        return {};
    }
    ~SmallDisk()
    {
        if (!at_.empty())
            ::umount2(at_.c_str(), MNT_DETACH);
    }

private:
    std::string at_;
};

/// Fills the disk holding folder with one file, until a write fails.
void fill_disk(const std::string& file)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'F');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, block.data(), 1) > 0) {
    }
    ::close(fd);
}

}  // namespace

// A full disk: a 400 KiB tmpfs, and a directory of 5,000 boards that does
// not fit in it. Nothing is left of a new file, an old directory stays byte
// for byte, and a file written in place counts exactly the whole entries it
// holds, whichever write fails first.
TEST_F(FaultTest, FullDisk)
{
    if (program_under_wine())
        GTEST_SKIP() << "the small disk is mounted for this process alone, and the wineserver, which opens the "
                        "files of wine's programs, does not see it";
    fs::create_directory(path("disk"));
    SmallDisk disk;
    if (std::string why = disk.mount(path("disk"), "400k"); !why.empty())
        GTEST_SKIP() << why;
    const std::string list = list_with(numbered_rows(1, 5000));
    write_file("in.lst", list);  // outside the small disk
    const std::string old = header_bytes(1) + alpha_entry;
    const std::string message = "Can not write output file.\n\n";
    struct Case {
        const char* what;
        const char* existing;  // "none", "old" or "linked"
        bool filled;           // the disk is full before the run
    } cases[] = {
        {"a new file on a disk too small", "none", false},
        {"an old directory on a disk too small", "old", false},
        {"a file in place on a disk too small", "linked", false},
        {"a new file on a full disk", "none", true},
        {"an old directory on a full disk", "old", true},
        {"a file in place on a full disk", "linked", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(path("disk")))
            fs::remove(e.path());
        const std::string kind = c.existing;
        if (kind != "none")
            write_file("disk/out.fon", old);
        if (kind == "linked")
            fs::create_hard_link(path("disk/out.fon"), path("disk/link.fon"));
        std::vector<std::string> names;
        if (kind != "none")
            names.push_back("out.fon");
        if (kind == "linked")
            names.insert(names.begin(), "link.fon");
        if (c.filled) {
            fill_disk(path("disk/filler"));
            names.insert(names.begin(), "filler");
        }
        RunResult r = run_with_err({path("in.lst"), path("disk/out.fon")},
                                   "kadrix: " + path("disk/out.fon") + ": No space left on device\n");
        EXPECT_EQ(r.status, 1);
        ASSERT_GE(r.out.size(), message.size());
        EXPECT_BYTES_EQ(message, std::string_view(r.out).substr(r.out.size() - message.size()));
        EXPECT_EQ(r.out.find("Can not write"), r.out.rfind("Can not write")) << "reported once";
        EXPECT_EQ(folder_names("disk"), names) << "nothing is left behind";
        if (kind != "none") {
            EXPECT_BYTES_EQ(old, read_file("disk/out.fon"));
        }
        if (kind == "linked") {
            EXPECT_BYTES_EQ(old, read_file("disk/link.fon"));
        }
    }
    EXPECT_BYTES_EQ(list, read_file("in.lst"));
}

// A backup that cannot be written (the disk is full) changes nothing: the
// old directory stays byte for byte, no file is left, and the reason names
// the backup. An update writes the backup first; a conversion over a
// directory in use has its new file made already, so its disk keeps room
// for that one page.
TEST_F(FaultTest, BackupThatCannotBeWrittenChangesNothing)
{
    if (program_under_wine())
        GTEST_SKIP() << "the small disk is mounted for this process alone, and the wineserver does not see it";
    fs::create_directory(path("disk"));
    SmallDisk disk;
    if (std::string why = disk.mount(path("disk"), "400k"); !why.empty())
        GTEST_SKIP() << why;
    write_file("in.lst", list_with({alpha}));
    // A directory in use: Alpha called 7 times, with an older list's hours.
    std::string old = header_bytes(1) + alpha_entry;
    old[64 + 64] = 7;
    old.replace(64 + 72, 14, std::string("1, 2") + std::string(10, '\0'));
    for (const char* command : {"--update", ""}) {
        SCOPED_TRACE(*command ? "an update" : "a conversion");
        for (const auto& e : fs::directory_iterator(path("disk")))
            fs::remove(e.path());
        write_file("disk/out.fon", old);
        fill_disk(path("disk/filler"));
        if (!*command)
            fs::resize_file(path("disk/filler"), fs::file_size(path("disk/filler")) - 4096);
        std::vector<std::string> args = {path("in.lst"), path("disk/out.fon")};
        if (*command)
            args.insert(args.begin(), command);
        RunResult r = run_with_err(args, "kadrix: " + path("disk/out.bak") + ": No space left on device; " +
                                             path("disk/out.fon") + " is unchanged\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(banner + progress({1}) + "\n", r.out);
        EXPECT_BYTES_EQ(old, read_file("disk/out.fon"));
        EXPECT_EQ(folder_names("disk"), (std::vector<std::string>{"filler", "out.fon"})) << "nothing is left behind";
    }
}

// A standard output or error redirected into the directory itself
// (`kadrix l o.fon >> o.fon`, `kadrix --update l o.fon >> o.fon`) is refused
// before anything is written to it, the banner included: the refusal goes
// to the other stream, or nowhere when both are the directory, and no
// backup is made.
TEST_F(FaultTest, StandardStreamIntoTheDirectoryIsRefused)
{
    // A directory in use: Alpha called 7 times.
    std::string old = header_bytes(1) + alpha_entry;
    old[64 + 64] = 7;
    write_file("in.lst", list_with({alpha}));
    enum class Into { output, error, both };
    struct Case {
        const char* what;
        Into into;
        bool linked;
    } cases[] = {
        {"standard output", Into::output, false},
        {"standard error", Into::error, false},
        {"both", Into::both, false},
        {"standard output, a file with a second name", Into::output, true},
        {"standard error, a file with a second name", Into::error, true},
    };
    for (const char* command : {"", "--update"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (*command ? ", an update" : ", a conversion"));
            fs::remove(path("link.fon"));
            write_file("out.fon", old);
            if (c.linked)
                fs::create_hard_link(path("out.fon"), path("link.fon"));
            RunOptions options;
            const std::string into = path(c.linked ? "link.fon" : "out.fon");
            if (c.into != Into::error)
                options.stdout_file = into;
            if (c.into != Into::output)
                options.stderr_file = into;
            std::vector<std::string> args = {path("in.lst"), path("out.fon")};
            if (*command)
                args.insert(args.begin(), command);
            RunResult r = run_program(args, options);
            EXPECT_TRUE(r.exited);
            EXPECT_EQ(r.status, 1);
            // Not a byte reaches the directory: the refusal goes to the other stream.
            EXPECT_BYTES_EQ(old, read_file("out.fon"));
            const std::string refusal = "kadrix: " + path("out.fon") + ": is also the standard " +
                                        (c.into == Into::output ? "output" : "error") + "; nothing is written\n";
            EXPECT_BYTES_EQ(c.into == Into::output ? refusal : "", r.err);
            EXPECT_BYTES_EQ(c.into == Into::error ? refusal : "", r.out);
            std::vector<std::string> names = {"in.lst", "out.fon"};
            if (c.linked)
                names.insert(names.begin() + 1, "link.fon");
            EXPECT_EQ(folder_names(), names);
        }
    }
}

// Standard output or error named as the output, whatever it is (a pipe, a
// terminal), is refused before anything is written to it: the directory
// and the messages would be mixed in one stream. The null device mixes
// nothing and stays allowed.
TEST_F(FaultTest, StandardStreamAsTheOutputIsRefusedWhateverItIs)
{
    if (program_under_wine())
        GTEST_SKIP() << "the names of the standard streams under /dev are POSIX";
    write_file("in.lst", list_with({alpha}));
    auto refused = [](std::string_view name, std::string_view stream) {
        return "kadrix: " + std::string(name) + ": is also the standard " + std::string(stream) +
               "; nothing is written\n";
    };
    // A terminal shows the messages, whatever its name: it is refused as a
    // terminal once it is opened.
    const std::string terminal = banner + "Output file is a terminal.\n\n";
    struct Case {
        const char* output;
        bool terminal;  // standard output a terminal, else a pipe
        int status;
        std::string out;
        std::string err;
    } cases[] = {
        {"/dev/stdout", false, 1, "", refused("/dev/stdout", "output")},
        {"/dev/fd/1", false, 1, "", refused("/dev/fd/1", "output")},
        {"/dev/stderr", false, 1, refused("/dev/stderr", "error"), ""},
        {"/dev/fd/2", false, 1, refused("/dev/fd/2", "error"), ""},
        {"/dev/stdout", true, 1, terminal, "kadrix: /dev/stdout: is a terminal, which shows the messages\n"},
        {"/dev/null", false, 0, banner + progress({1}) + "\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.output) + (c.terminal ? " on a terminal" : " on a pipe"));
        RunOptions options;
        options.stdout_terminal = c.terminal;
        RunResult r = run_program({path("in.lst"), c.output}, options);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, c.status);
        EXPECT_BYTES_EQ(c.out, r.out);
        EXPECT_BYTES_EQ(c.err, r.err);
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst"}));
    }
}

// The count is signed 16-bit: the directory never says more than 32767, and a
// heading group that would not fit is not begun.
TEST_F(FaultTest, EntryLimit)
{
    std::vector<std::string> all_phones;
    for (int i = 1; i <= 32768; ++i)
        all_phones.push_back(row("Board " + std::to_string(i), "095-" + std::to_string(1000000 + i)));
    auto phones = [&](int n) { return std::vector<std::string>(all_phones.begin(), all_phones.begin() + n); };
    auto with = [](std::vector<std::string> rows, std::initializer_list<std::string> more) {
        rows.insert(rows.end(), more);
        return rows;
    };
    const std::string heading = row("Section", "X");
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        int status;
        std::string out;
        int entries;
        std::string last_name;
    } cases[] = {
        {"exactly the limit", phones(32767), 0, banner + progress_to(32767) + "\n", 32767, "Board 32767"},
        {"one phone too many", phones(32768), 1, banner + progress_to(32767) + too_many, 32767, "Board 32767"},
        {"a heading group that does not fit is not begun", with(phones(32765), {heading, row("After", "095-1")}), 1,
         banner + progress_to(32765) + too_many, 32765, "Board 32765"},
        {"a heading group that fits exactly", with(phones(32761), {heading, row("After", "095-1")}), 1,
         banner + progress_to(32761) + progress({32767}) + too_many, 32767, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        write_file("in.lst", list_with(c.rows));
        // Far more than Telix reads: the directory kept says so.
        const std::string too_many_reason = "kadrix: " + path("in.lst") + ": gives more than 32767 entries; " +
                                            path("out.fon") + " holds the first " + std::to_string(c.entries) + "\n";
        RunResult r =
            run_with_err({path("in.lst"), path("out.fon")},
                         (c.status == 0 ? "" : too_many_reason) + "kadrix: warning: " + path("out.fon") + " holds " +
                             std::to_string(c.entries) + " entries; Telix reads only the first 1000\n");
        EXPECT_EQ(r.status, c.status);
        EXPECT_BYTES_EQ(c.out, r.out);
        std::string bytes = read_file("out.fon");
        EXPECT_EQ(bytes.size(), 64u + 86u * static_cast<unsigned>(c.entries));
        DecodedDirectory d = directory();
        EXPECT_EQ(d.entry_total, c.entries);
        ASSERT_EQ(d.entries.size(), static_cast<std::size_t>(c.entries));
        EXPECT_EQ(d.entries.back().name, c.last_name);
    }
}

}  // namespace
}  // namespace kadrix::e2e
