// End-to-end runs of kadrix: command line, messages, reading rules and the directory it writes.
#include "harness.h"

#include <fcntl.h>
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

const std::string usage = "Usage: KADRIX orvane_file  output_file \nOr: KADRIX /C for configure\n";

// Rows used throughout, and the entries they give with the shipped settings.
const std::string alpha = row("Alpha BBS", "095-123-4567", "2400", "21:00", "09:00");
const std::string far = row("Far Board", "(812) 315-1701", "14400", "9.00", "18.00");
const std::string alpha_entry = entry_bytes("Alpha BBS", "1234567", "21, 09", 1);
const std::string far_entry = entry_bytes("Far Board", "8W8123151701", "9, 18", 1);

class ConversionTest : public E2eTest {};

TEST_F(ConversionTest, CommandLine)
{
    write_file("-C", list_with({alpha}));
    write_file("in.lst", list_with({alpha}));
    ASSERT_FALSE(fs::exists("/C")) << "a file /C would change what '/C extra' converts";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        std::string out;
        bool converts;    // out.fon is written
        std::string err;  // standard error
    } cases[] = {
        {"no argument", {}, 1, banner + usage, false, ""},
        {"one file name", {"in.lst"}, 1, banner + usage, false, ""},
        {"one other switch", {"/X"}, 1, banner + usage, false, ""},
        {"--help", {"--help"}, 0, banner + usage, false, ""},
        {"-h", {"-h"}, 0, banner + usage, false, ""},
        {"/?", {"/?"}, 0, banner + usage, false, ""},
        {"--version", {"--version"}, 0, banner, false, ""},
        {"upper-case -H is no option", {"-H"}, 1, banner + usage, false, ""},
        {"--HELP is no option", {"--HELP"}, 1, banner + usage, false, ""},
        {"--help with another argument converts a list named --help",
         {"--help", "out.fon"},
         1,
         banner + "Can not open input file.\n\n\n",
         false,
         "kadrix: --help: No such file or directory\n"},
        {"--version with another argument converts a list named --version",
         {"--version", "out.fon"},
         1,
         banner + "Can not open input file.\n\n\n",
         false,
         "kadrix: --version: No such file or directory\n"},
        {"/C with another argument converts a list named /C",
         {"/C", "extra"},
         1,
         banner + "Can not open input file.\n\n\n",
         false,
         "kadrix: /C: No such file or directory\n"},
        {"-C with another argument converts the file -C",
         {"-C", "out.fon"},
         0,
         banner + progress({1}) + "\n",
         true,
         ""},
        // A wildcard the shell expanded into three names or more.
        {"three names print the usage", {"in.lst", "out.fon", "third"}, 1, banner + usage, false, ""},
        {"four arguments print the usage", {"in.lst", "out.fon", "third", "/C"}, 1, banner + usage, false, ""},
        {"/C with two more arguments prints the usage", {"/C", "in.lst", "out.fon"}, 1, banner + usage, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        RunOptions options;
        options.cwd = dir_.string();
        RunResult r = run_with_err(c.args, c.err, options);
        EXPECT_EQ(r.status, c.status);
        EXPECT_BYTES_EQ(c.out, r.out);
        EXPECT_EQ(exists("out.fon"), c.converts);
        if (c.converts) {
            EXPECT_BYTES_EQ(header_bytes(1) + alpha_entry, read_file("out.fon"));
        }
    }
    EXPECT_FALSE(exists("extra"));
}

TEST_F(ConversionTest, MissingListIsReportedAndNoDirectoryIsMade)
{
    RunResult r = run_with_err({path("missing.lst"), path("out.fon")},
                               "kadrix: " + path("missing.lst") + ": No such file or directory\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "Can not open input file.\n\n\n", r.out);
    EXPECT_FALSE(exists("out.fon"));
}

TEST_F(ConversionTest, UnopenableOutputIsReported)
{
    const std::string list = list_with({alpha});
    write_file("in.lst", list);
    fs::create_directory(path("taken"));
    struct Case {
        const char* what;
        std::string out;
        const char* reason;
    } cases[] = {
        {"in a missing directory", path("no/such/out.fon"), "No such file or directory"},
        {"a directory", path("taken"), "Is a directory"},
        {"below a file", path("in.lst/out.fon"), "Not a directory"},
        {"an empty name", "", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run_with_err({path("in.lst"), c.out}, "kadrix: " + c.out + ": " + c.reason + "\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(banner + "Can not open output file.\n\n\n", r.out);
    }
    EXPECT_FALSE(exists("no"));
    EXPECT_TRUE(fs::is_empty(path("taken")));
    EXPECT_BYTES_EQ(list, read_file("in.lst"));
}

// Each list with the whole text printed, the status and the whole directory
// left behind: the messages, the markers and the reading rules of the list.
TEST_F(ConversionTest, MessagesMarkersAndReadingRules)
{
    const std::string crlf = "\r\n";
    const std::string start = start_line + crlf;
    const std::string end = end_line + crlf;
    const std::string done1 = banner + progress({1}) + "\n";
    const std::string done2 = banner + progress({1, 2}) + "\n";
    const std::string not_found = banner + "Can not find BBS phones information\n\n\n";
    const std::string dir0 = header_bytes(0);
    const std::string dir1 = header_bytes(1) + alpha_entry;
    const std::string dir2 = header_bytes(2) + alpha_entry + far_entry;
    const std::string none;  // no directory is made when the table is never reached
    // A row whose first 254 bytes end with a stray Q in an unused column, so
    // that a piece one byte shorter or longer would change what is converted.
    std::string padded = alpha;
    padded.resize(253, ' ');
    padded += "Q";
    ASSERT_EQ(padded.size(), 254u);
    // The same with carriage returns in it, which are dropped before counting.
    std::string padded_cr = padded;
    padded_cr.insert(100, "\r\r\r\r\r\r\r\r\r\r");
    // A line of exactly 254 bytes fills one read without meeting the end of
    // the list, even when the list ends right after it.
    auto exactly = [](std::string text, std::size_t n) {
        text.resize(n, ' ');
        return text;
    };

    struct Case {
        const char* what;
        std::string list;
        int status;
        std::string out;
        std::string directory;
    } cases[] = {
        {"a whole list", list_with({alpha, far}), 0, done2, dir2},
        {"lines ended by a line feed alone", list_with({alpha, far}, "\n"), 0, done2, dir2},
        {"carriage returns anywhere are dropped",
         list_with({"\xB3 Al\rpha BBS \xB3 095-123\r-4567 \xB3 2400 \xB3 21:00 \xB3 09:00 \xB3\r", far}, "\r\r\n"), 0,
         done2, dir2},
        {"no start marker", "Intro\r\n" + alpha + crlf + end, 1, not_found, none},
        {"an empty list", "", 1, not_found, none},
        {"end of the list before the end marker", "Intro\r\n" + start + alpha + crlf + far + crlf, 1,
         banner + progress({1, 2}) + "Input file is corrupt\n\n", dir2},
        {"end marker without a line end", start + alpha + crlf + end_line, 0, done1, dir1},
        {"start marker as the last line without a line end", "Intro\r\n" + start_line, 1, not_found, none},
        {"last row without a line end is not converted", start + alpha + crlf + far, 1,
         banner + progress({1}) + "Input file is corrupt\n\n", dir1},
        {"leading blanks before the markers", " \t " + start + alpha + crlf + "   \t" + end, 0, done1, dir1},
        {"the list ends right after the start marker", "Intro\r\n" + start, 1, banner + "Input file is corrupt\n\n",
         dir0},
        {"rows before the start marker are not converted", far + crlf + start + alpha + crlf + end, 0, done1, dir1},
        {"dividers and other lines inside the table are ignored",
         start + start + top_line + crlf + alpha + crlf + start + "Text\r\n" + crlf + end, 0, done1, dir1},
        {"0x1A ends the list inside the table", start + alpha + crlf + "\x1A" + far + crlf + end, 1,
         banner + progress({1}) + "Input file is corrupt\n\n", dir1},
        {"0x1A inside a row ends the list there", start + alpha + crlf + "\xB3 Far\x1A" + crlf + end, 1,
         banner + progress({1}) + "Input file is corrupt\n\n", dir1},
        {"0x1A before the start marker", "Intro\x1A\r\n" + list_with({alpha}), 1, not_found, none},
        {"0x1A after the end marker changes nothing", start + alpha + crlf + end_line + "\x1A garbage", 0, done1, dir1},
        {"a long line is read in pieces of 254 bytes", start + padded + far + crlf + end, 0, done2, dir2},
        {"carriage returns do not count in a piece", start + padded_cr + far + crlf + end, 0, done2, dir2},
        {"a start marker of 254 bytes ending the list is found", "Intro\r\n" + exactly(start_line, 254), 1,
         banner + "Input file is corrupt\n\n", dir0},
        {"a start marker of 253 bytes ending the list is not", "Intro\r\n" + exactly(start_line, 253), 1, not_found,
         none},
        {"a last row of 254 bytes without a line end is converted", start + exactly(alpha, 254), 1,
         banner + progress({1}) + "Input file is corrupt\n\n", dir1},
        {"a last row of 253 bytes without a line end is not", start + exactly(alpha, 253), 1,
         banner + "Input file is corrupt\n\n", dir0},
        {"a start marker in a long line's second piece", std::string(254, 'x') + start + alpha + crlf + end, 0, done1,
         dir1},
        {"a start marker one byte later is not one", std::string(255, 'x') + start + alpha + crlf + end, 1, not_found,
         none},
        {"a zero byte ends a row's text",
         start + "\xB3 Alpha BBS \xB3 095-123-4567" + std::string(1, '\0') + " \xB3 2400 \xB3 21:00 \xB3" + crlf + end,
         0, done1, header_bytes(1) + entry_bytes("Alpha BBS", "1234567", "None, None", 1)},
        {"a zero byte before the end marker hides it", start + std::string(1, '\0') + end + alpha + crlf + end, 0,
         done1, dir1},
        {"a zero byte before the start marker hides it", "Intro" + std::string(1, '\0') + start + alpha + crlf + end, 1,
         not_found, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        RunResult r = convert(c.list);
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
    } cases[] = {
        {"a list through a pipe", "cat in.lst | \"$0\" - out.fon", 0, done2, "out.fon", dir2},
        {"a list arriving through a pipe line by line",
         "(while IFS= read -r line; do printf '%s\\n' \"$line\"; sleep 0.01; done < in.lst) | \"$0\" - out.fon", 0,
         done2, "out.fon", dir2},
        {"a file as standard input", "\"$0\" - out.fon < in.lst", 0, done2, "out.fon", dir2},
        {"the output named - is a file", "\"$0\" - - < in.lst", 0, done2, "-", dir2},
        // The table is never reached: no directory is made.
        {"no list on standard input", "\"$0\" - out.fon < /dev/null", 1,
         banner + "Can not find BBS phones information\n\n\n", "out.fon", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("in.lst", list);
        write_file("-", other);
        fs::remove(path("out.fon"));
        RunOptions options;
        options.program = "/bin/sh";
        options.cwd = dir_.string();
        RunResult r = run({"-c", c.command, kadrix_path()}, options);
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
    RunResult r = run({"-c", "\"$0\" - in.lst < in.lst", kadrix_path()}, options);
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
    const std::string old(5000, '\xEE');
    struct Case {
        const char* what;
        std::string list;
        int status;
        std::string directory;
    } cases[] = {
        {"complete", list_with({alpha, far}), 0, header_bytes(2) + alpha_entry + far_entry},
        {"no entries", list_with({}), 0, header_bytes(0)},
        // The table is never reached: the old file stays as it was.
        {"no start marker", "Intro\r\n", 1, old},
        {"corrupt", start_line + "\r\n" + alpha + "\r\n", 1, header_bytes(1) + alpha_entry},
        {"a heading first", list_with({row("Head", "X")}), 0,
         header_bytes(4) + separator_bytes() + entry_bytes("Head", "X", "", 1) + separator_bytes() + blank_bytes()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("out.fon", old);
        RunResult r = convert(c.list);
        EXPECT_EQ(r.status, c.status);
        EXPECT_BYTES_EQ(c.directory, read_file("out.fon"));
    }
}

TEST_F(ConversionTest, NewOutputGetsModeFromUmaskAndOldOutputKeepsItsMode)
{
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
    RunResult r = run({"a.lst", "b.lst", "all.fon"}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + usage, r.out);
    EXPECT_BYTES_EQ(a, read_file("a.lst"));
    EXPECT_BYTES_EQ(b, read_file("b.lst"));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"a.lst", "b.lst"}));
}

// Closed standard descriptors (`kadrix l o.fon <&- >&-`) are taken by
// /dev/null, never by the list or the directory: the directory holds only
// its own bytes.
TEST_F(ConversionTest, ClosedStandardDescriptorsNeverReachTheDirectory)
{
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

    if (!can_run_as_nobody())
        GTEST_SKIP() << "needs root to run kadrix as nobody in a folder it may not write";
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    fs::create_directory(path("ro"));  // owned by root: nobody cannot create files in it
    write_file("ro/out.fon", std::string(5000, '\xEE'));
    ASSERT_EQ(::chown(path("ro/out.fon").c_str(), 65534, 65534), 0);
    RunOptions options;
    options.as_nobody = true;
    RunResult r = run({path("in.lst"), path("ro/out.fon")}, options);
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(expected, read_file("ro/out.fon"));
    EXPECT_EQ(folder_names("ro"), (std::vector<std::string>{"out.fon"}));
}

// Run as root, the new file gets the old one's owner, group and mode.
TEST_F(ConversionTest, ReplacedOutputKeepsItsOwnerAndGroupAsRoot)
{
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
    ASSERT_EQ(::mkfifo(path("in.fifo").c_str(), 0600), 0);
    write_file("out.fon", "an older directory");
    Child child({path("in.fifo"), path("out.fon")});
    int fifo = -1;
    for (int i = 0; i < 500 && fifo < 0 && !child.ended(); ++i) {
        fifo = ::open(path("in.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fifo < 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(fifo, 0) << "kadrix never opened the list";
    std::string first = start_line + "\r\n" + alpha + "\r\n";
    ASSERT_EQ(::write(fifo, first.data(), first.size()), static_cast<ssize_t>(first.size()));
    ASSERT_TRUE(child.wait_for_output(progress({1})));
    fs::remove(path("out.fon"));
    fs::create_directory(path("out.fon"));
    write_file("out.fon/keep", "x");
    std::string rest = end_line + "\r\n";
    ASSERT_EQ(::write(fifo, rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(fifo);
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

// On a terminal the progress line shows while the list is still coming: the
// list is a FIFO fed in two parts, and the terminal is read in between.
TEST_F(ConversionTest, ProgressIsSeenOnTerminalWhileConverting)
{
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
