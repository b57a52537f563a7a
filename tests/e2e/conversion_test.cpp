// End-to-end runs of kadrix: command line, messages, reading rules and the directory it writes.
#include "harness.h"

#include <fcntl.h>
#include <sys/file.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <poll.h>

#include <thread>

namespace kadrix::e2e {
namespace {

namespace fs = std::filesystem;

// Rows used throughout, and the entries they give with the shipped settings.
const std::string alpha = testing::alpha_row();
const std::string far = testing::far_row();
const std::string alpha_entry = testing::alpha_entry();
const std::string far_entry = testing::far_entry();

class ConversionTest : public E2eTest {};

// The command lines that every layer runs (tests/conversion_cases.cpp), in
// the folder of the test; standard error stays empty.
TEST_F(ConversionTest, CommandLine)
{
    ASSERT_NO_FATAL_FAILURE(testing::prepare_command_line_folder(dir_));
    for (const testing::CommandLineCase& c : testing::command_line_cases()) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        RunOptions options;
        options.cwd = dir_.string();
        RunResult r = run_with_err(c.args, c.err, options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_BYTES_EQ(c.out, r.out);
        EXPECT_EQ(exists("out.fon"), c.converts);
        if (c.converts) {
            EXPECT_BYTES_EQ(testing::command_line_directory(), read_file("out.fon"));
        }
    }
    testing::expect_command_line_folder_kept(dir_);
}

// Each list of the shared table with the whole text printed, the status and
// the whole directory left behind: the messages, the markers and the reading
// rules of the list.
TEST_F(ConversionTest, MessagesMarkersAndReadingRules)
{
    for (const testing::ListCase& c : testing::list_cases()) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        write_file("in.lst", c.list);
        RunResult r = run_with_err({path("in.lst"), path("out.fon")},
                                   testing::list_reason(c.out, c.directory, path("in.lst"), path("out.fon")));
        EXPECT_EQ(r.status, c.status);
        EXPECT_BYTES_EQ(c.out, r.out);
        EXPECT_EQ(exists("out.fon"), !c.directory.empty());
        EXPECT_BYTES_EQ(c.directory, read_file("out.fon"));
    }
}

// "-" as the list is standard input, a pipe or a file; "-" as the output is
// a file of that name.
TEST_F(ConversionTest, DashAsTheListReadsStandardInput)
{
    const std::string list = list_with({alpha, far});
    const std::string dir2 = header_bytes(2) + alpha_entry + far_entry;
    const std::string done2 = banner + progress({1, 2}) + "\n";
    // A file named "-" that must not be read in place of standard input.
    const std::string other = list_with({far});
    struct Case {
        const char* what;
        std::string command;  // run by sh in the test directory, kadrix as $0
        int status;
        std::string out;
        std::string written;  // the file that receives the directory
        std::string directory;
        std::string err = "";
    } cases[] = {
        {"a list through a pipe", "cat in.lst | \"$0\" - out.fon", 0, done2, "out.fon", dir2},
        {"a list arriving through a pipe line by line",
         "(while IFS= read -r line; do printf '%s\\n' \"$line\"; sleep 0.01; done < in.lst) | \"$0\" - out.fon", 0,
         done2, "out.fon", dir2},
        {"a file as standard input", "\"$0\" - out.fon < in.lst", 0, done2, "out.fon", dir2},
        {"the output named - is a file", "\"$0\" - - < in.lst", 0, done2, "-", dir2},
        // The table is never reached: no directory is made.
        {"no list on standard input", "\"$0\" - out.fon < /dev/null", 1,
         banner + "Can not find BBS phones information\n\n\n", "out.fon", "",
         "kadrix: standard input: no table (no line starting with byte 0xC3)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("in.lst", list);
        write_file("-", other);
        fs::remove(path("out.fon"));
        RunOptions options;
        options.program = "/bin/sh";
        options.cwd = dir_.string();
        RunResult r = run_with_err({"-c", c.command, kadrix_path()}, c.err, options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_BYTES_EQ(c.out, r.out);
        EXPECT_EQ(exists(c.written), !c.directory.empty());
        EXPECT_BYTES_EQ(c.directory, read_file(c.written));
        EXPECT_BYTES_EQ(list, read_file("in.lst"));
    }
}

TEST_F(ConversionTest, StandardInputThatIsTheOutputIsRefused)
{
    const std::string list = list_with({alpha});
    write_file("in.lst", list);
    RunOptions options;
    options.program = "/bin/sh";
    options.cwd = dir_.string();
    RunResult r = run_with_err({"-c", "\"$0\" - in.lst < in.lst", kadrix_path()},
                               "kadrix: in.lst: is both the list and the output\n", options);
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "Input and output are the same file.\n\n", r.out);
    EXPECT_BYTES_EQ(list, read_file("in.lst"));
}

// The whole file for a list with headings first and later, Cyrillic and
// over-long texts, and rows that give nothing.
TEST_F(ConversionTest, DirectoryLayoutByteForByte)
{
    const std::string list = list_with({
        row("\xCD\xCD\xCD Moscow \xCD\xCD\xCD", "xxx-xxxx", "", "", ""),
        alpha,
        far,
        row("\x8C\xAE\xE1\xAA\xA2\xA0  \xAE\xAD\xAB\xA0\xA9\xAD   Very  Long Name Board", "(3822) 12-34-56-78-90-12",
            "28800", "10:00", "12:30"),
        start_line,
        row("No Phone", "none", "2400", "0:00", "24:00"),
        "\xB3 \xB3 \xB3 \xB3",
        "\xDA Not a row \xB3 123 \xB3",
        row("\xCD\xCD \x8E\xA1\xAB\xA0\xE1\xE2\xEC \xCD\xCD 2", "fax 123-4567", "", "", ""),
        row("Unknown Number", "Unknown", "", "-", "ZMH"),
        "> Quoted \xB3 095-555-0000 | 2400 | 8:00 | 20.00",
    });
    RunResult r = convert(list);
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(banner + progress({4, 5, 6, 7, 13, 14, 15}) + "\n", r.out);

    const std::string expected =
        header_bytes(15) +
        // A heading before anything else: separator, heading, separator, blank.
        separator_bytes() + entry_bytes("Moscow", "XXX-XXXX", "", 1) + separator_bytes() + blank_bytes() + alpha_entry +
        far_entry +
        // Blanks collapsed, then cut to 25 bytes with no zero; the number to 17.
        entry_bytes("\x8C\xAE\xE1\xAA\xA2\xA0 \xAE\xAD\xAB\xA0\xA9\xAD Very Long N", "8W382212345678901", "10, 12:30",
                    1) +
        // A heading after an entry: two blanks first. Box-drawing bytes go, the
        // Cyrillic word stays, and the number keeps its text, upper-cased.
        blank_bytes() + blank_bytes() + separator_bytes() +
        entry_bytes("\x8E\xA1\xAB\xA0\xE1\xE2\xEC  2", "FAX 123-4567", "", 1) + separator_bytes() + blank_bytes() +
        entry_bytes("Unknown Number", "8WW", "None, None", 1) + entry_bytes("Quoted", "5550000", "8, 20", 1);
    EXPECT_BYTES_EQ(expected, read_file("out.fon"));
}

TEST_F(ConversionTest, FivePhonesAndOneHeadingMakeElevenEntries)
{
    RunResult r = convert(list_with({
        row("One", "095-100-0001"),
        row("Two", "095-100-0002"),
        row("Three", "095-100-0003"),
        row("Section", "X"),
        row("Four", "095-100-0004"),
        row("Five", "095-100-0005"),
    }));
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(banner + progress({1, 2, 3, 9, 10, 11}) + "\n", r.out);
    std::string bytes = read_file("out.fon");
    EXPECT_EQ(bytes.size(), 1010u);
    DecodedDirectory d = directory();
    EXPECT_EQ(d.entry_total, 11);
    std::vector<std::string> names;
    for (const DecodedEntry& e : d.entries)
        names.push_back(e.name.substr(0, 7));
    std::vector<std::string> expected = {"One",     "Two",     "Three", "",     "",    "*******",
                                         "Section", "*******", "",      "Four", "Five"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(d.trailing_bytes, 0u);
}

TEST_F(ConversionTest, FileNamesAreUsedAsGiven)
{
    write_file("boards.lst", list_with({alpha}));
    write_file("BOARDS.LST", "no table here\r\n");
    write_file("MiXeD.Lst", list_with({far}));
    RunOptions options;
    options.cwd = dir_.string();
    struct Case {
        std::string list, out, expected;
    } cases[] = {
        {"boards.lst", "out.fon", header_bytes(1) + alpha_entry},
        {"MiXeD.Lst", "Tel.Fon", header_bytes(1) + far_entry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        RunResult r = run({c.list, c.out}, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(c.expected, read_file(c.out));
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BOARDS.LST", "MiXeD.Lst", "Tel.Fon", "boards.lst", "out.fon"}));
}

TEST_F(ConversionTest, OlderLongerOutputIsReplacedByWhatWasWritten)
{
    for (const testing::OldOutputCase& c : testing::old_output_cases()) {
        SCOPED_TRACE(c.what);
        write_file("out.fon", testing::old_output());
        write_file("in.lst", c.list);
        const std::string printed = c.status == 0 ? ""
                                    : c.list.find('\xC3') == std::string::npos
                                        ? "Can not find BBS phones information\n\n\n"
                                        : "Input file is corrupt\n\n";
        RunResult r = run_with_err({path("in.lst"), path("out.fon")},
                                   testing::list_reason(printed, c.directory, path("in.lst"), path("out.fon")));
        EXPECT_EQ(r.status, c.status);
        EXPECT_BYTES_EQ(c.directory, read_file("out.fon"));
    }
}

// A plain conversion over a directory in use (typed by habit instead of
// --update) keeps a backup of it first and says how to keep the user's data;
// a directory exactly as a conversion writes it, or a file that is no
// directory, holds nothing to keep. Standard output and the directory's
// bytes are the conversion's either way.
TEST_F(ConversionTest, DirectoryInUseIsKeptAsABackupFirst)
{
    const std::string converted = header_bytes(1) + alpha_entry;
    const auto at = [](std::string bytes, std::size_t offset, std::string_view put) {
        bytes.replace(offset, put.size(), put);
        return bytes;
    };
    const std::size_t entry = 64;
    // The same boards written with the settings at 19200 baud (index 5):
    // the heading says so, and the boards agree with it.
    testing::LineSettings fast;
    fast.baud_index = 5;
    const std::string fast_directory = header_bytes(5) + separator_bytes() + entry_bytes("Moscow", "", "", 1, fast) +
                                       separator_bytes() + blank_bytes() +
                                       entry_bytes("Alpha BBS", "1234567", "21, 09", 1, fast);
    const std::string note =
        "kadrix: out.fon: the old directory is kept as out.bak; kadrix --update in.lst out.fon "
        "keeps the scripts, calls and passwords\n";
    struct Case {
        const char* what;
        std::string old;
        bool no_backup;
        bool backup;
    } cases[] = {
        {"a board called 7 times", at(converted, entry + 64, "\x07"), false, true},
        {"a board with a script", at(converted, entry + 46, "ALPHA.SLT"), false, true},
        {"a board with its last call", at(converted, entry + 58, "261201"), false, true},
        {"a password in the info", at(converted, entry + 72, std::string("s3cret") + std::string(8, '\0')), false,
         true},
        {"a board typed by hand", header_bytes(2) + alpha_entry + entry_bytes("Typed", "5559999", "", 1), false, true},
        {"a board set to 19200 baud", at(converted, entry + 42, "\x05"), false, true},
        {"Telix's byte after the count", at(converted, 63, "\x01"), false, true},
        {"encrypted by Telix", at(converted, 8, "\x01"), false, true},
        {"a count below the entries held", at(converted, 6, std::string(1, '\0')), false, true},
        {"the directory's magic alone", "\x1A\x29\x2B\x2E", false, true},
        {"exactly as converted", converted, false, false},
        {"as converted from an older list", header_bytes(1) + far_entry, false, false},
        {"as converted with other settings, which its heading gives", fast_directory, false, false},
        {"an empty directory", header_bytes(0), false, false},
        {"a file that is no directory", "an older directory", false, false},
        {"a board called 7 times, --no-backup", at(converted, entry + 64, "\x07"), true, false},
    };
    write_file("in.lst", list_with({alpha}));
    RunOptions options;
    options.cwd = dir_.string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.bak"));
        write_file("out.fon", c.old);
        std::vector<std::string> args = {"in.lst", "out.fon"};
        if (c.no_backup)
            args.insert(args.begin(), "--no-backup");
        RunResult r = run_with_err(args, c.backup ? note : "", options);
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(banner + progress({1}) + "\n", r.out);
        EXPECT_BYTES_EQ(converted, read_file("out.fon"));
        EXPECT_EQ(exists("out.bak"), c.backup);
        if (c.backup) {
            EXPECT_BYTES_EQ(c.old, read_file("out.bak"));
        }
        EXPECT_EQ(folder_names(), c.backup ? (std::vector<std::string>{"in.lst", "out.bak", "out.fon"})
                                           : (std::vector<std::string>{"in.lst", "out.fon"}));
    }
}

TEST_F(ConversionTest, NewOutputGetsModeFromUmaskAndOldOutputKeepsItsMode)
{
    if (program_under_wine())
        GTEST_SKIP() << "Unix file modes: a Windows file has none";
    write_file("in.lst", list_with({alpha}));
    for (unsigned mask : {0000u, 0022u, 0027u, 0077u}) {
        SCOPED_TRACE(mask);
        fs::remove(path("out.fon"));
        RunOptions options;
        options.umask = mask;
        RunResult r = run({path("in.lst"), path("out.fon")}, options);
        EXPECT_EQ(r.status, 0);
        struct stat st;
        ASSERT_EQ(::stat(path("out.fon").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
    ASSERT_EQ(::chmod(path("out.fon").c_str(), 0604), 0);
    RunOptions options;
    options.umask = 0;
    EXPECT_EQ(run({path("in.lst"), path("out.fon")}, options).status, 0);
    struct stat st;
    ASSERT_EQ(::stat(path("out.fon").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// A shell wildcard that matched two lists (`kadrix *.lst all.fon`) gives
// three names: nothing is converted and no file is touched.
TEST_F(ConversionTest, WildcardOfListsTouchesNoFile)
{
    const std::string a = list_with({alpha}), b = list_with({far});
    write_file("a.lst", a);
    write_file("b.lst", b);
    RunOptions options;
    options.cwd = dir_.string();
    RunResult r = run_with_err({"a.lst", "b.lst", "all.fon"}, "kadrix: all.fon: one name too many\n", options);
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + testing::usage, r.out);
    EXPECT_BYTES_EQ(a, read_file("a.lst"));
    EXPECT_BYTES_EQ(b, read_file("b.lst"));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"a.lst", "b.lst"}));
}

// Closed standard descriptors (`kadrix l o.fon <&- >&-`) are taken by
// /dev/null, never by the list or the directory: the directory holds only
// its own bytes.
TEST_F(ConversionTest, ClosedStandardDescriptorsNeverReachTheDirectory)
{
    if (program_under_wine())
        GTEST_SKIP() << "closed descriptors 0-2 are a POSIX start: wine itself does not start so, and a Windows "
                        "program's standard handles are never reused for the files it opens";
    const std::string list = list_with({alpha, far});
    const std::string expected = header_bytes(2) + alpha_entry + far_entry;
    struct Case {
        const char* what;
        std::vector<int> closed;
        bool old;
    } cases[] = {
        {"input and output closed, a new directory", {0, 1}, false},
        {"input and output closed, an old directory", {0, 1}, true},
        {"output closed", {1}, false},
        {"all three closed", {0, 1, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        if (c.old)
            write_file("out.fon", std::string(5000, '\xEE'));
        RunOptions options;
        options.closed_fds = c.closed;
        RunResult r = convert(list, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_BYTES_EQ(expected, read_file("out.fon"));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst", "out.fon"}));
    }
}

// A symbolic link stays a link: the file it leads to is replaced, in the
// folder of that file; a dangling link creates its target.
TEST_F(ConversionTest, SymbolicLinkedOutputReplacesItsTarget)
{
    if (program_under_wine())
        GTEST_SKIP() << "a Unix symbolic link: on Windows the move replaces the link itself";
    const std::string list = list_with({alpha});
    write_file("in.lst", list);
    const std::string expected = header_bytes(1) + alpha_entry;
    fs::create_directory(path("links"));
    fs::create_directory(path("store"));
    struct Case {
        const char* what;
        std::string link_to;  // what links/out.fon leads to
        std::string target;   // the file, below the test folder
        bool old;
    } cases[] = {
        {"an absolute link", path("store/real.fon"), "store/real.fon", true},
        {"a relative link into another folder", "../store/real.fon", "store/real.fon", true},
        {"a dangling link", "../store/new.fon", "store/new.fon", false},
        {"a link to a link", "chain.fon", "store/real.fon", true},
    };
    fs::create_symlink("../store/real.fon", path("links/chain.fon"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("links/out.fon"));
        fs::remove(path("store/real.fon"));
        fs::remove(path("store/new.fon"));
        if (c.old)
            write_file(c.target, "an older directory");
        fs::create_symlink(c.link_to, path("links/out.fon"));
        RunResult r = run({path("in.lst"), path("links/out.fon")});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(fs::is_symlink(path("links/out.fon")));
        EXPECT_EQ(fs::read_symlink(path("links/out.fon")).string(), c.link_to);
        EXPECT_BYTES_EQ(expected, read_file(c.target));
        EXPECT_EQ(folder_names("store"), (std::vector<std::string>{fs::path(c.target).filename().string()}));
        EXPECT_EQ(folder_names("links"), (std::vector<std::string>{"chain.fon", "out.fon"}));
    }
}

// A file with a second name, or in a folder this user may not write, cannot
// be replaced: it is written in place, and every name sees the new directory.
TEST_F(ConversionTest, OutputThatCannotBeReplacedIsWrittenInPlace)
{
    const std::string list = list_with({alpha, far});
    write_file("in.lst", list);
    const std::string expected = header_bytes(2) + alpha_entry + far_entry;
    write_file("out.fon", std::string(5000, '\xEE'));
    fs::create_hard_link(path("out.fon"), path("second.fon"));
    struct stat before;
    ASSERT_EQ(::stat(path("out.fon").c_str(), &before), 0);
    EXPECT_EQ(run({path("in.lst"), path("out.fon")}).status, 0);
    EXPECT_BYTES_EQ(expected, read_file("out.fon"));
    EXPECT_BYTES_EQ(expected, read_file("second.fon"));
    struct stat after;
    ASSERT_EQ(::stat(path("out.fon").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst", "out.fon", "second.fon"}));

    if (program_under_wine())
        GTEST_SKIP() << "runs as another user, and wine takes no prefix owned by someone else";
    if (!can_run_as_nobody())
        GTEST_SKIP() << "needs root to run kadrix as nobody in a folder it may not write";
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    fs::create_directory(path("ro"));  // owned by root: nobody cannot create files in it
    write_file("ro/out.fon", std::string(5000, '\xEE'));
    ASSERT_EQ(::chown(path("ro/out.fon").c_str(), 65534, 65534), 0);
    RunResult r = run({path("in.lst"), path("ro/out.fon")}, as_nobody());
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(expected, read_file("ro/out.fon"));
    EXPECT_EQ(folder_names("ro"), (std::vector<std::string>{"out.fon"}));
}

// Run as root, the new file gets the old one's owner, group and mode.
TEST_F(ConversionTest, ReplacedOutputKeepsItsOwnerAndGroupAsRoot)
{
    if (program_under_wine())
        GTEST_SKIP() << "Unix owners and modes: a Windows file has neither";
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a file away";
    write_file("in.lst", list_with({alpha}));
    write_file("out.fon", "an older directory");
    ASSERT_EQ(::chown(path("out.fon").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(path("out.fon").c_str(), 0640), 0);
    RunOptions options;
    options.umask = 0077;
    EXPECT_EQ(run({path("in.lst"), path("out.fon")}, options).status, 0);
    struct stat st;
    ASSERT_EQ(::stat(path("out.fon").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_BYTES_EQ(header_bytes(1) + alpha_entry, read_file("out.fon"));
}

// The rename itself fails (a folder took the file's name during the run):
// the run says so, removes its temporary file and leaves the folder alone.
TEST_F(ConversionTest, FailedRenameIsReportedAndLeavesNothingBehind)
{
    if (program_under_wine())
        GTEST_SKIP() << "a FIFO is a POSIX file: wine opens it for reading at times before a writer comes, and ends";
    FifoList list(path("in.fifo"));
    write_file("out.fon", "an older directory");
    Child child({path("in.fifo"), path("out.fon")});
    ASSERT_TRUE(list.open(child)) << "kadrix never opened the list";
    ASSERT_TRUE(list.send(start_line + "\r\n" + alpha + "\r\n"));
    ASSERT_TRUE(child.wait_for_output(progress({1})));
    fs::remove(path("out.fon"));
    fs::create_directory(path("out.fon"));
    write_file("out.fon/keep", "x");
    ASSERT_TRUE(list.send(end_line + "\r\n"));
    list.close();
    RunResult r = child.wait();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + progress({1}) + "Can not write output file.\n\n", r.out);
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.fifo", "out.fon"}));
    EXPECT_EQ(folder_names("out.fon"), (std::vector<std::string>{"keep"}));
}

// A FIFO as the output gets the whole directory, its count included, once
// the run ends.
TEST_F(ConversionTest, FifoOutputGetsTheWholeDirectory)
{
    write_file("in.lst", list_with({alpha, far}));
    ASSERT_EQ(::mkfifo(path("out.fifo").c_str(), 0600), 0);
    // The reader comes first, so that kadrix's open does not wait for one.
    int fifo = ::open(path("out.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    Child child({path("in.lst"), path("out.fifo")});
    std::string got;
    char buf[4096];
    for (int i = 0; i < 1000; ++i) {
        const bool ended = child.ended();  // before the read: nothing comes after it
        ssize_t n;
        while ((n = ::read(fifo, buf, sizeof buf)) > 0)
            got.append(buf, static_cast<std::size_t>(n));
        if (ended)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fifo);
    RunResult r = child.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(banner + progress({1, 2}) + "\n", r.out);
    EXPECT_BYTES_EQ(header_bytes(2) + alpha_entry + far_entry, got);
}

// Temporary files of the same output left by a run that was killed are
// removed by the next one, and those of its backup by the next one that
// keeps a backup; one that a live run holds locked, another user's, and
// every file whose whole name is not of kadrix's form (the user's own
// copies, the names of older versions) are kept.
TEST_F(ConversionTest, LeftoversOfKilledRunsAreRemovedByTheNextOne)
{
    if (program_under_wine())
        GTEST_SKIP() << "POSIX locks and owners; the wine tests try the Windows share-mode lock";
    write_file("in.lst", list_with({alpha}));
    const std::vector<std::string> kept_always = {
        ".out.fon.kadrix-12345",    // five letters
        ".out.fon.kadrix-1234567",  // seven
        ".out.fon.kadrix-ab_123",   // not letters and digits
        ".out.fon.kadrix-Held00",   // held by a live run
        "out.fon.kadrix-AbC123",    // no leading dot
        "out.fon.new-960315",       // a dated copy of the user's
        "out.fon.new-AbC123",       // the name of an older version's file
        "out.fon.new-backup",
        ".out.bak.kadrix-12345",  // the backup's, five letters
        "out.bak.new-backup",
    };
    // A directory in use, which the conversion keeps as a backup first.
    std::string in_use = header_bytes(1) + alpha_entry;
    in_use[64 + 64] = 7;
    for (const char* existing : {"none", "old", "linked", "in use"}) {
        SCOPED_TRACE(existing);
        for (const auto& e : fs::directory_iterator(path(""))) {
            if (e.path().filename() != "in.lst")
                fs::remove(e.path());
        }
        const bool backup = std::string(existing) == "in use";
        if (std::string(existing) != "none")
            write_file("out.fon", backup ? in_use : "an older directory");
        if (std::string(existing) == "linked")
            fs::create_hard_link(path("out.fon"), path("link.fon"));
        for (const std::string& name : kept_always)
            write_file(name, "precious");
        write_file(".out.fon.kadrix-AbC123", "left");
        write_file(".out.fon.kadrix-Other0", "left");
        write_file(".out.bak.kadrix-AbC123", "left");
        const bool others = ::geteuid() == 0;
        if (others) {
            ASSERT_EQ(::chown(path(".out.fon.kadrix-Other0").c_str(), 65534, 65534), 0);
        }
        int held = ::open(path(".out.fon.kadrix-Held00").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        RunOptions options;
        options.cwd = dir_.string();
        RunResult r = run_with_err({"in.lst", "out.fon"},
                                   backup ? "kadrix: out.fon: the old directory is kept as out.bak; kadrix --update "
                                            "in.lst out.fon keeps the scripts, calls and passwords\n"
                                          : "",
                                   options);
        ::close(held);
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(header_bytes(1) + alpha_entry, read_file("out.fon"));
        std::vector<std::string> names = kept_always;
        names.insert(names.end(), {"in.lst", "out.fon"});
        // A run that keeps no backup leaves the backup's leftover alone.
        names.push_back(backup ? "out.bak" : ".out.bak.kadrix-AbC123");
        if (others)
            names.push_back(".out.fon.kadrix-Other0");
        if (std::string(existing) == "linked")
            names.push_back("link.fon");
        std::sort(names.begin(), names.end());
        EXPECT_EQ(folder_names(), names);
        for (const std::string& name : kept_always)
            EXPECT_EQ(read_file(name), "precious") << name;
    }
}

// The banner is out before the output is opened: opening a FIFO waits for
// its reader, and until then the user sees what the program is.
TEST_F(ConversionTest, BannerIsShownWhileAnOutputFifoWaitsForItsReader)
{
    if (program_under_wine())
        GTEST_SKIP() << "a FIFO is a POSIX file";
    write_file("in.lst", list_with({alpha, far}));
    ASSERT_EQ(::mkfifo(path("out.fifo").c_str(), 0600), 0);
    Child child({path("in.lst"), path("out.fifo")});
    ASSERT_TRUE(child.wait_for_output(banner)) << "the banner waited for the FIFO";
    EXPECT_FALSE(child.ended());
    int fifo = ::open(path("out.fifo").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fifo, buf, sizeof buf)) > 0)
        got.append(buf, static_cast<std::size_t>(n));
    ::close(fifo);
    RunResult r = child.wait();
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(banner + progress({1, 2}) + "\n", r.out);
    EXPECT_BYTES_EQ(header_bytes(2) + alpha_entry + far_entry, got);
}

// On a terminal the progress line shows while the list is still coming: the
// list is a FIFO fed in two parts, and the terminal is read in between.
TEST_F(ConversionTest, ProgressIsSeenOnTerminalWhileConverting)
{
    if (program_under_wine())
        GTEST_SKIP() << "a FIFO is a POSIX file";
    ASSERT_EQ(::mkfifo(path("in.fifo").c_str(), 0600), 0);
    struct termios raw {};
    ::cfmakeraw(&raw);  // no output processing: the bytes arrive as printed
    int master = -1;
    const std::string program = kadrix_path();
    const std::string list = path("in.fifo"), out = path("out.fon");
    pid_t pid = ::forkpty(&master, nullptr, &raw, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::execl(program.c_str(), program.c_str(), list.c_str(), out.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // However the test ends, the child does not outlive it.
    struct Reaper {
        pid_t pid;
        ~Reaper()
        {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{pid};
    std::string shown;
    // Reads what the terminal shows until it shows `wanted` or the time is up.
    auto read_terminal = [&](std::chrono::milliseconds for_how_long, const std::string& wanted = {}) {
        auto until = std::chrono::steady_clock::now() + for_how_long;
        char buf[4096];
        for (;;) {
            if (!wanted.empty() && shown == wanted)
                return true;
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return true;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            ssize_t got = ::read(master, buf, sizeof buf);
            if (got <= 0)
                return false;  // the child is gone and the terminal closed
            shown.append(buf, static_cast<std::size_t>(got));
        }
    };

    // The FIFO opens for writing once kadrix has opened it for reading.
    int fifo = -1;
    for (int i = 0; i < 500 && fifo < 0; ++i) {
        fifo = ::open(list.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fifo < 0)
            read_terminal(std::chrono::milliseconds(10));
    }
    ASSERT_GE(fifo, 0) << "kadrix never opened the list";
    std::string first = start_line + "\r\n" + alpha + "\r\n" + far + "\r\n" + row("Third", "095-333-3333") + "\r\n";
    ASSERT_EQ(::write(fifo, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    // Nothing more comes from the list until the terminal has shown the
    // progress of every row so far; a busy machine may take a while.
    read_terminal(std::chrono::milliseconds(2000), banner + progress({1, 2, 3}));
    EXPECT_BYTES_EQ(banner + progress({1, 2, 3}), shown);

    std::string rest = row("Fourth", "095-444-4444") + "\r\n" + end_line + "\r\n";
    ASSERT_EQ(::write(fifo, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(fifo);
    read_terminal(std::chrono::milliseconds(3000));
    ::close(master);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 200 && ended == 0; ++i) {
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(ended, pid) << "kadrix did not end after the list";
    reaper.pid = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_BYTES_EQ(banner + progress({1, 2, 3, 4}) + "\n", shown);
    EXPECT_EQ(directory().entry_total, 4);
}

}  // namespace
}  // namespace kadrix::e2e
