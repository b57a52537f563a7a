// End-to-end runs of kadrix --update: a directory with the user's data
// brought up to date with a newer list, and every directory it refuses.
#include "harness.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace kadrix::e2e {
namespace {

namespace fs = std::filesystem;

// ---- fixtures, byte by byte at the format's offsets -------------------------

std::string with(std::string entry, std::size_t at, std::string_view bytes)
{
    entry.replace(at, bytes.size(), bytes);
    return entry;
}

/// A board with what Telix and the user keep in it: the script (bytes
/// 46-57), the last call (58-63) and the calls (64-65).
std::string used(std::string entry, std::string_view script, std::string_view last_call, std::uint16_t calls)
{
    entry = with(entry, 46, std::string(script) + std::string(12 - script.size(), '\0'));
    entry = with(entry, 58, last_call);
    return with(entry, 64, std::string{static_cast<char>(calls & 0xFF), static_cast<char>(calls >> 8)});
}

std::string group(std::string_view title, bool first, std::string_view number = "XXX-XXXX")
{
    std::string g = first ? "" : blank_bytes() + blank_bytes();
    return g + separator_bytes() + entry_bytes(title, number, "", 1) + separator_bytes() + blank_bytes();
}

std::string directory_of(const std::vector<std::string>& entries)
{
    std::string bytes;
    for (const std::string& e : entries)
        bytes += e;
    return header_bytes(static_cast<std::uint16_t>(bytes.size() / 86)) + bytes;
}

std::string heading_row(std::string_view title) { return row(title, "XXX-XXXX", "", "", ""); }

// Last month's directory, lived in: Alpha was called 7 times through its
// script and set to 19200 baud; Beta has a password in the info field;
// Gone was a board of that month's list that nobody called; Typed is a board
// the user typed in.
const std::string alpha_old =
    with(used(entry_bytes("Alpha BBS", "1234567", "21, 09", 1), "ALPHA.SLT", "261201", 7), 42, "\x05");
const std::string beta_old = entry_bytes("Beta", "7771111", "s3cret", 1);
const std::string gone_old = entry_bytes("Gone BBS", "5550001", "22, 08", 1);
const std::string typed_old = used(entry_bytes("Typed by hand", "5559999", "", 1), "", "261224", 1);
const std::string last_month = directory_of({group("Moscow", true), alpha_old, beta_old, gone_old, typed_old});

// This month's list: Beta has a new number, Newcomer is new, Gone has gone.
const std::string this_month =
    list_with({heading_row("Moscow"), row("Alpha BBS", "095-123-4567"),
               row("Beta", "095-777-2222", "2400", "22:00", "08:00"), row("Newcomer", "095-000-1111")});

const std::string summary =
    ": 2 boards found again, 2 kept your scripts, calls or settings; 1 not in the list kept "
    "at the end, 1 dropped\n";

class UpdateTest : public E2eTest {
protected:
    /// The directory this month's list gives by a plain conversion, and
    /// what that run prints.
    RunResult plain(std::string* bytes) const
    {
        write_file("plain.lst", this_month);
        RunResult r = run({"plain.lst", "plain.fon"}, cwd());
        *bytes = read_file("plain.fon");
        fs::remove(path("plain.fon"));
        fs::remove(path("plain.lst"));
        return r;
    }

    RunOptions cwd() const
    {
        RunOptions options;
        options.cwd = dir_.string();
        return options;
    }
};

/// The update of last month's directory: the plain conversion's bytes, the
/// user's fields of the boards found again, and the kept board at the end.
std::string expected_update(std::string bytes)
{
    // Alpha (entry 5) keeps its script, last call, calls and 19200 baud.
    const std::size_t alpha = 64 + 4 * 86, beta = 64 + 5 * 86;
    bytes.replace(alpha + 42, 1, "\x05");
    bytes.replace(alpha + 46, 20, alpha_old.substr(46, 20));
    // Beta, found by its name, keeps its password.
    bytes.replace(beta + 72, 14, beta_old.substr(72, 14));
    bytes += group("Not in the list", false, "") + typed_old;
    bytes.replace(0, 64, header_bytes(static_cast<std::uint16_t>((bytes.size() - 64) / 86)));
    return bytes;
}

TEST_F(UpdateTest, KeepsTheUsersDataAndSaysWhatItDid)
{
    std::string plain_bytes;
    const RunResult plain_run = plain(&plain_bytes);
    write_file("in.lst", this_month);
    write_file("TELIX.FON", last_month);
    RunResult r = run_with_err({"--update", "in.lst", "TELIX.FON"}, "kadrix: TELIX.FON" + summary, cwd());
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(plain_run.out, r.out);  // standard output as a conversion's
    EXPECT_BYTES_EQ(expected_update(plain_bytes), read_file("TELIX.FON"));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.FON", "in.lst"}));
    EXPECT_BYTES_EQ(this_month, read_file("in.lst"));
}

// The result read back by a reader of its own, written from the format's
// field table in Python.
TEST_F(UpdateTest, ResultReadBackByAnIndependentReader)
{
    write_file("in.lst", this_month);
    write_file("TELIX.FON", last_month);
    run_with_err({"-u", "in.lst", "TELIX.FON"}, "kadrix: TELIX.FON" + summary, cwd());
    RunOptions python;
    python.program = KADRIX_PYTHON;
    RunResult r = run({KADRIX_SOURCE_DIR "/tests/e2e/fon_reader.py", path("TELIX.FON")}, python);
    EXPECT_EQ(r.status, 0);
    const std::string settings =
        "|baud=2|parity=0|data=8|stop=1|script=|last_call=      |calls=0|terminal=1|protocol=Z"
        "|toggles=0|spare=0|dial=1|info=";
    const std::string separator = "name=*************************|number=*****************" + settings;
    const std::string blank = "name=|number=" + settings;
    EXPECT_EQ(r.out,
              "magic 2E2B291A version 1 entries 14 length 1268\n"
              "1: " +
                  separator +
                  "\n"
                  "2: name=Moscow|number=XXX-XXXX" +
                  settings +
                  "\n"
                  "3: " +
                  separator +
                  "\n"
                  "4: " +
                  blank +
                  "\n"
                  "5: name=Alpha BBS|number=1234567|baud=5|parity=0|data=8|stop=1|script=ALPHA.SLT"
                  "|last_call=261201|calls=7|terminal=1|protocol=Z|toggles=0|spare=0|dial=1|info=21, 09\n"
                  "6: name=Beta|number=7772222" +
                  settings +
                  "s3cret\n"
                  "7: name=Newcomer|number=0001111" +
                  settings +
                  "21, 09\n"
                  "8: " +
                  blank +
                  "\n"
                  "9: " +
                  blank +
                  "\n"
                  "10: " +
                  separator +
                  "\n"
                  "11: name=Not in the list|number=" +
                  settings +
                  "\n"
                  "12: " +
                  separator +
                  "\n"
                  "13: " +
                  blank +
                  "\n"
                  "14: name=Typed by hand|number=5559999|baud=2|parity=0|data=8|stop=1|script="
                  "|last_call=261224|calls=1|terminal=1|protocol=Z|toggles=0|spare=0|dial=1|info=\n");
}

// An update of an update from the same list changes nothing: the boards are
// found again, the kept board is kept again.
TEST_F(UpdateTest, SecondUpdateFromTheSameListChangesNothing)
{
    write_file("in.lst", this_month);
    write_file("TELIX.FON", last_month);
    run_with_err({"/U", "in.lst", "TELIX.FON"}, "kadrix: TELIX.FON" + summary, cwd());
    const std::string once = read_file("TELIX.FON");
    run_with_err({"/U", "in.lst", "TELIX.FON"},
                 "kadrix: TELIX.FON: 3 boards found again, 2 kept your scripts, calls or settings; 1 not in the list "
                 "kept at the end, 0 dropped\n",
                 cwd());
    EXPECT_BYTES_EQ(once, read_file("TELIX.FON"));
}

// A second name of the directory: written in place, both names see the result.
TEST_F(UpdateTest, HardLinkedDirectoryIsUpdatedInPlace)
{
    std::string plain_bytes;
    plain(&plain_bytes);
    write_file("in.lst", this_month);
    write_file("TELIX.FON", last_month);
    fs::create_hard_link(path("TELIX.FON"), path("link.fon"));
    struct stat before;
    ASSERT_EQ(::stat(path("TELIX.FON").c_str(), &before), 0);
    run_with_err({"--update", "in.lst", "TELIX.FON"}, "kadrix: TELIX.FON" + summary, cwd());
    struct stat after;
    ASSERT_EQ(::stat(path("TELIX.FON").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "written in place";
    EXPECT_BYTES_EQ(expected_update(plain_bytes), read_file("TELIX.FON"));
    EXPECT_BYTES_EQ(expected_update(plain_bytes), read_file("link.fon"));
}

// Whatever cannot be updated is refused before anything is written: status 1,
// the reason on standard error, the file byte for byte as it was.
TEST_F(UpdateTest, UnsoundDirectoryIsRefusedUnchanged)
{
    write_file("in.lst", this_month);
    struct Case {
        const char* what;
        std::string bytes;
        std::string why;
    } cases[] = {
        {"an empty file", "", "0 bytes, shorter than the 64-byte header"},
        {"a list given by mistake", this_month, "it does not start with the bytes 1A 29 2B 2E"},
        {"a wrong magic", with(last_month, 3, "\x2F"), "it does not start with the bytes 1A 29 2B 2E"},
        {"another version", with(last_month, 4, "\x02"), "format version 2, not 1"},
        {"a count the file cannot hold", with(last_month, 6, "\x09"), "the header counts 9 entries, the file holds 8"},
        {"a cut entry", last_month.substr(0, last_month.size() - 1), "85 bytes after the last whole entry"},
        {"bytes after the last entry", last_month + "\x1A", "1 bytes after the last whole entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("TELIX.FON", c.bytes);
        RunResult r = run_with_err({"--update", "in.lst", "TELIX.FON"},
                                   "kadrix: TELIX.FON: not a Telix dialing directory: " + c.why + "\n", cwd());
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(banner + "\n", r.out);
        EXPECT_BYTES_EQ(c.bytes, read_file("TELIX.FON"));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.FON", "in.lst"}));
    }
}

TEST_F(UpdateTest, WhatIsNoRegularFileIsRefusedUntouched)
{
    write_file("in.lst", this_month);
    fs::create_directory(path("folder"));
    struct Case {
        const char* what;
        std::string name;
        std::string why;
    } cases[] = {
        {"a folder", "folder", "not a regular file"},
        {"standard input", "-", "\"-\" is standard input, which cannot be updated (a file named - is ./-)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = run_with_err({"--update", "in.lst", c.name},
                                   "kadrix: " + c.name + ": not a Telix dialing directory: " + c.why + "\n", cwd());
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(banner + "\n", r.out);
    }
    EXPECT_TRUE(fs::is_empty(path("folder")));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"folder", "in.lst"}));
}

TEST_F(UpdateTest, DeviceIsRefusedUntouched)
{
    if (program_under_wine())
        GTEST_SKIP() << "a POSIX device file";
    write_file("in.lst", this_month);
    RunResult r = run_with_err({"--update", "in.lst", "/dev/null"},
                               "kadrix: /dev/null: not a Telix dialing directory: not a regular file\n", cwd());
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "\n", r.out);
}

// A directory that cannot be read, or cannot be written, is left as it was.
TEST_F(UpdateTest, DirectoryOutOfReachIsReportedAndKept)
{
    if (program_under_wine())
        GTEST_SKIP() << "runs as another user, and wine takes no prefix owned by someone else";
    if (!can_run_as_nobody())
        GTEST_SKIP() << "needs root to run kadrix as nobody: root itself reads and writes any file";
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    write_file("in.lst", this_month);
    write_file("TELIX.FON", last_month);
    struct Case {
        const char* what;
        unsigned mode;
    } cases[] = {{"a directory that cannot be read", 0222}, {"a directory that cannot be written", 0444}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::chmod(path("TELIX.FON").c_str(), c.mode), 0);
        RunOptions options = as_nobody();
        options.cwd = dir_.string();
        RunResult r =
            run_with_err({"--update", "in.lst", "TELIX.FON"}, "kadrix: TELIX.FON: Permission denied\n", options);
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(banner + "Can not open output file.\n\n\n", r.out);
        EXPECT_BYTES_EQ(last_month, read_file("TELIX.FON"));
    }
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.FON", "in.lst", "kadrix"}));
}

// A FIFO is neither read nor waited for: what a writer put in it stays there.
TEST_F(UpdateTest, FifoIsRefusedWithoutReadingIt)
{
    if (program_under_wine())
        GTEST_SKIP() << "a FIFO is a POSIX file";
    write_file("in.lst", this_month);
    ASSERT_EQ(::mkfifo(path("TELIX.FON").c_str(), 0600), 0);
    RunResult r = run_with_err({"--update", "in.lst", "TELIX.FON"},
                               "kadrix: TELIX.FON: not a Telix dialing directory: not a regular file\n", cwd());
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "\n", r.out);
    struct stat st;
    ASSERT_EQ(::lstat(path("TELIX.FON").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(UpdateTest, ListWithoutItsEndMarkerChangesNothing)
{
    const std::string cut = this_month.substr(0, this_month.find("Newcomer"));
    write_file("in.lst", cut);
    write_file("TELIX.FON", last_month);
    RunResult r = run({"--update", "in.lst", "TELIX.FON"}, cwd());
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + progress({4, 5, 6}) + "Input file is corrupt\n\n", r.out);
    EXPECT_BYTES_EQ(last_month, read_file("TELIX.FON"));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.FON", "in.lst"}));
}

TEST_F(UpdateTest, ListAsItsOwnDirectoryIsRefused)
{
    write_file("in.lst", this_month);
    RunResult r = run({"--update", "in.lst", "in.lst"}, cwd());
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "Input and output are the same file.\n\n", r.out);
    EXPECT_BYTES_EQ(this_month, read_file("in.lst"));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst"}));
}

// As many boards as a directory can count, and one old board to keep after
// them: the result would pass the limit, and nothing is written.
TEST_F(UpdateTest, ResultPastTheLimitOfEntriesChangesNothing)
{
    std::vector<std::string> rows;
    for (int i = 1; i <= 32767; ++i)
        rows.push_back(row("Board " + std::to_string(i), "095-" + std::to_string(1000000 + i)));
    write_file("in.lst", list_with(rows));
    const std::string old = directory_of({typed_old});
    write_file("TELIX.FON", old);
    RunOptions options = cwd();
    options.timeout = std::chrono::seconds(60);
    RunResult r = run({"--update", "in.lst", "TELIX.FON"}, options);
    EXPECT_EQ(r.status, 1);
    const std::string end = "Written 32767 records\rToo many entries.\n\n";
    ASSERT_GE(r.out.size(), end.size());
    EXPECT_BYTES_EQ(end, r.out.substr(r.out.size() - end.size()));
    EXPECT_BYTES_EQ(old, read_file("TELIX.FON"));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.FON", "in.lst"}));
}

// Telix reads the first 1000 entries: a kept board past them is told of.
TEST_F(UpdateTest, KeptBoardPastEntry1000IsWarnedOf)
{
    std::vector<std::string> rows;
    for (int i = 1; i <= 1000; ++i)
        rows.push_back(row("Board " + std::to_string(i), "095-" + std::to_string(1000000 + i)));
    write_file("in.lst", list_with(rows));
    write_file("TELIX.FON", directory_of({typed_old}));
    RunResult r = run_with_err({"--update", "in.lst", "TELIX.FON"},
                               "kadrix: TELIX.FON: 0 boards found again, 0 kept your scripts, calls or settings; 1 not "
                               "in the list kept at the end, 0 dropped\n"
                               "kadrix: warning: TELIX.FON: 1 board with your data lies past entry 1000 of 1007, "
                               "which Telix does not read\n"
                               "kadrix: warning: TELIX.FON holds 1007 entries; Telix reads only the first 1000\n",
                               cwd());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(directory("TELIX.FON").entries.back().name, "Typed by hand");
}

// A signal while the list is read: the directory is not touched, whether it
// is replaced or written in place, and the run ends by the signal.
TEST_F(UpdateTest, SignalDuringAnUpdateLeavesTheOldDirectory)
{
    if (program_under_wine())
        GTEST_SKIP() << "POSIX signals and a FIFO as the list";
    for (bool linked : {false, true}) {
        for (int signal : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (linked ? ", linked" : ""));
            fs::remove(path("TELIX.FON"));
            fs::remove(path("link.fon"));
            write_file("TELIX.FON", last_month);
            if (linked)
                fs::create_hard_link(path("TELIX.FON"), path("link.fon"));
            FifoList list(path("in.fifo"));
            Child child({"--update", path("in.fifo"), path("TELIX.FON")});
            ASSERT_TRUE(list.open(child)) << "kadrix never opened the list";
            std::string head = "Intro\r\n" + start_line + "\r\n";
            for (int i = 1; i <= 2000; ++i)
                head += row("Board " + std::to_string(i), "095-" + std::to_string(1000000 + i)) + "\r\n";
            ASSERT_TRUE(list.send(head));
            ASSERT_TRUE(child.wait_for_output("Written 2000 records\r"));
            child.send(signal);
            RunResult r = child.wait();
            list.close();
            fs::remove(path("in.fifo"));
            EXPECT_FALSE(r.exited);
            EXPECT_EQ(r.signal, signal);
            EXPECT_BYTES_EQ(last_month, read_file("TELIX.FON"));
            EXPECT_EQ(folder_names(), linked ? (std::vector<std::string>{"TELIX.FON", "link.fon"})
                                             : (std::vector<std::string>{"TELIX.FON"}));
        }
    }
}

}  // namespace
}  // namespace kadrix::e2e
