// End-to-end runs of kadrix --update: a directory with the user's data
// brought up to date with a newer list, and every directory it refuses.
#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <fstream>
#include <thread>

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

/// What an update of last month's directory from this month's list says
/// about the directory named out: the counts, each board named, the entries.
std::string report(std::string_view out)
{
    const std::string k = "kadrix: " + std::string(out) + ": ";
    return k +
           "2 boards found again, 2 kept your scripts, calls or settings; 1 not in the list kept at the end, 1 "
           "dropped\n" +
           k + "not in the list, kept at the end: Typed by hand (5559999)\n" + k +
           "found by its name, new number: Beta (7771111 -> 7772222)\n" + k + "info kept as a password: Beta\n" + k +
           "1 new board\n" + k +
           "14 entries: 7 from the list, 6 of the heading \"Not in the list\", 1 kept at the end\n";
}

/// The line that names the backup kept of the directory out.
std::string backup_line(std::string_view out, std::string_view backup)
{
    return "kadrix: " + std::string(out) + ": the old directory is kept as " + std::string(backup) + "\n";
}

/// What a second update from the same list says: every board found again,
/// nothing to write.
std::string report_again(std::string_view out)
{
    const std::string k = "kadrix: " + std::string(out) + ": ";
    return k +
           "3 boards found again, 2 kept your scripts, calls or settings; 1 not in the list kept at the end, 0 "
           "dropped\n" +
           k + "not in the list, kept at the end: Typed by hand (5559999)\n" + k + "info kept as a password: Beta\n" +
           k + "0 new boards\n" + k +
           "14 entries: 7 from the list, 6 of the heading \"Not in the list\", 1 kept at the end\n";
}

/// What the run's standard output is: that of this month's plain conversion.
const std::string converted_out = banner + progress({4, 5, 6, 7}) + "\n";

/// A file's place and last change, to tell that nothing wrote it.
struct FileState {
    ino_t inode = 0;
    std::int64_t changed_ns = -1;
    friend bool operator==(const FileState&, const FileState&) = default;
};

FileState state_of(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {st.st_ino, static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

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
    RunResult r = run_with_err({"--update", "in.lst", "TELIX.FON"},
                               report("TELIX.FON") + backup_line("TELIX.FON", "TELIX.BAK"), cwd());
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(plain_run.out, r.out);  // standard output as a conversion's
    EXPECT_BYTES_EQ(converted_out, r.out);
    EXPECT_BYTES_EQ(expected_update(plain_bytes), read_file("TELIX.FON"));
    // The way back: the directory as the run read it.
    EXPECT_BYTES_EQ(last_month, read_file("TELIX.BAK"));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.BAK", "TELIX.FON", "in.lst"}));
    EXPECT_BYTES_EQ(this_month, read_file("in.lst"));
}

// The result read back by a reader of its own, written from the format's
// field table in Python.
TEST_F(UpdateTest, ResultReadBackByAnIndependentReader)
{
    write_file("in.lst", this_month);
    write_file("TELIX.FON", last_month);
    run_with_err({"-u", "in.lst", "TELIX.FON"}, report("TELIX.FON") + backup_line("TELIX.FON", "TELIX.BAK"), cwd());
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
// found again, the kept board is kept again, and neither the directory nor
// its backup is written, so that the backup still holds the directory
// before the first run.
TEST_F(UpdateTest, SecondUpdateFromTheSameListChangesNothing)
{
    write_file("in.lst", this_month);
    write_file("TELIX.FON", last_month);
    run_with_err({"/U", "in.lst", "TELIX.FON"}, report("TELIX.FON") + backup_line("TELIX.FON", "TELIX.BAK"), cwd());
    const std::string once = read_file("TELIX.FON");
    const FileState directory_before = state_of(path("TELIX.FON")), backup_before = state_of(path("TELIX.BAK"));
    for (const char* no_backup : {"", "--no-backup"}) {
        SCOPED_TRACE(no_backup);
        std::vector<std::string> args = {"/U", "in.lst", "TELIX.FON"};
        if (*no_backup)
            args.insert(args.begin(), no_backup);
        RunResult r = run_with_err(
            args, report_again("TELIX.FON") + "kadrix: TELIX.FON: already up to date; nothing written\n", cwd());
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(converted_out, r.out);
        EXPECT_BYTES_EQ(once, read_file("TELIX.FON"));
        EXPECT_BYTES_EQ(last_month, read_file("TELIX.BAK"));
        EXPECT_EQ(state_of(path("TELIX.FON")), directory_before) << "the directory was written";
        EXPECT_EQ(state_of(path("TELIX.BAK")), backup_before) << "the backup was written";
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.BAK", "TELIX.FON", "in.lst"}));
    }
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
    run_with_err({"--update", "in.lst", "TELIX.FON"}, report("TELIX.FON") + backup_line("TELIX.FON", "TELIX.BAK"),
                 cwd());
    struct stat after;
    ASSERT_EQ(::stat(path("TELIX.FON").c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino) << "written in place";
    EXPECT_BYTES_EQ(expected_update(plain_bytes), read_file("TELIX.FON"));
    EXPECT_BYTES_EQ(expected_update(plain_bytes), read_file("link.fon"));
    EXPECT_BYTES_EQ(last_month, read_file("TELIX.BAK"));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.BAK", "TELIX.FON", "in.lst", "link.fon"}));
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
        bool as_shown;  // kadrix-show gives the same reason, and only it
    } cases[] = {
        {"an empty file", "", "0 bytes, shorter than the 64-byte header", false},
        {"a list given by mistake", this_month, "it does not start with the bytes 1A 29 2B 2E", false},
        {"a wrong magic", with(last_month, 3, "\x2F"), "it does not start with the bytes 1A 29 2B 2E", false},
        {"another version", with(last_month, 4, "\x02"), "format version 2, not 1", false},
        {"a count the file cannot hold", with(last_month, 6, "\x09"), "the header counts 9 entries, the file holds 8",
         true},
        {"a count below the entries held", with(last_month, 6, std::string(1, '\0')),
         "the header counts 0 entries, the file holds 8", true},
        {"a count one below the entries held", with(last_month, 6, "\x07"),
         "the header counts 7 entries, the file holds 8", true},
        {"a cut entry", last_month.substr(0, last_month.size() - 1), "85 bytes after the last whole entry", false},
        {"bytes after the last entry", last_month + "\x1A", "1 bytes after the last whole entry", true},
    };
    // With the backup of an earlier run at hand, the reason points to it.
    for (bool backup : {false, true}) {
        if (backup)
            write_file("TELIX.BAK", last_month);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (backup ? ", a backup at hand" : ""));
            write_file("TELIX.FON", c.bytes);
            const std::string why = "kadrix: TELIX.FON: not a Telix dialing directory: " + c.why;
            RunResult r =
                run_with_err({"--update", "in.lst", "TELIX.FON"},
                             why + (backup ? "; TELIX.BAK holds the directory before the last run" : "") + "\n", cwd());
            EXPECT_EQ(r.status, 1);
            EXPECT_BYTES_EQ(banner + "\n", r.out);
            EXPECT_BYTES_EQ(c.bytes, read_file("TELIX.FON"));
            if (backup) {
                EXPECT_BYTES_EQ(last_month, read_file("TELIX.BAK"));
            }
            EXPECT_EQ(folder_names(), backup ? (std::vector<std::string>{"TELIX.BAK", "TELIX.FON", "in.lst"})
                                             : (std::vector<std::string>{"TELIX.FON", "in.lst"}));
#ifdef KADRIX_SHOW_BINARY
            if (!c.as_shown)
                continue;
            // The same reason as kadrix-show gives for the file.
            RunOptions show = cwd();
            show.program = KADRIX_SHOW_BINARY;
            RunResult shown = run_program({"TELIX.FON"}, show);
            EXPECT_EQ(shown.status, 1);
            EXPECT_BYTES_EQ("kadrix-show: TELIX.FON: " + c.why + "\n", shown.err);
#endif
        }
    }
}

// Telix's flag for a directory it encrypted (header byte 8): its entries are
// scrambled, and an update would take them for boards.
TEST_F(UpdateTest, EncryptedDirectoryIsRefusedUnchanged)
{
    write_file("in.lst", this_month);
    for (const char* flag : {"\x01", "\x80", "\xFF"}) {
        SCOPED_TRACE(hex_dump(flag));
        const std::string encrypted = with(last_month, 8, flag);
        write_file("TELIX.FON", encrypted);
        RunResult r =
            run_with_err({"--update", "in.lst", "TELIX.FON"},
                         "kadrix: TELIX.FON: encrypted by Telix; turn the encryption off in Telix first\n", cwd());
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(banner + "\n", r.out);
        EXPECT_BYTES_EQ(encrypted, read_file("TELIX.FON"));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.FON", "in.lst"}));
    }
}

// Header bytes 9-63 are Telix's: the update keeps them, so that a second
// update finds the directory up to date.
TEST_F(UpdateTest, TelixsHeaderBytesAreKept)
{
    std::string plain_bytes;
    plain(&plain_bytes);
    std::string old = last_month;
    for (std::size_t at = 9; at < 64; ++at)
        old[at] = static_cast<char>(0x80 + at);
    write_file("in.lst", this_month);
    write_file("TELIX.FON", old);
    RunResult r = run_with_err({"--update", "in.lst", "TELIX.FON"},
                               report("TELIX.FON") + backup_line("TELIX.FON", "TELIX.BAK"), cwd());
    EXPECT_EQ(r.status, 0);
    std::string expected = expected_update(plain_bytes);
    expected.replace(9, 55, old.substr(9, 55));
    EXPECT_BYTES_EQ(expected, read_file("TELIX.FON"));
    EXPECT_BYTES_EQ(old, read_file("TELIX.BAK"));
    r = run_with_err({"--update", "in.lst", "TELIX.FON"},
                     report_again("TELIX.FON") + "kadrix: TELIX.FON: already up to date; nothing written\n", cwd());
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(old, read_file("TELIX.BAK"));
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
    RunResult r = run_with_err({"--update", "in.lst", "TELIX.FON"},
                               "kadrix: in.lst: ends before its table does; TELIX.FON is unchanged\n", cwd());
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + progress({4, 5, 6}) + "Input file is corrupt\n\n", r.out);
    EXPECT_BYTES_EQ(last_month, read_file("TELIX.FON"));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.FON", "in.lst"}));
}

TEST_F(UpdateTest, ListAsItsOwnDirectoryIsRefused)
{
    write_file("in.lst", this_month);
    RunResult r =
        run_with_err({"--update", "in.lst", "in.lst"}, "kadrix: in.lst: is both the list and the output\n", cwd());
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(banner + "Input and output are the same file.\n\n", r.out);
    EXPECT_BYTES_EQ(this_month, read_file("in.lst"));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst"}));
}

// As many boards as a directory can count, and one old board to keep after
// them: the result would pass the limit, and nothing is written; the reason
// says that the kept board is the cause. A list that gives more by itself
// says so.
TEST_F(UpdateTest, ResultPastTheLimitOfEntriesChangesNothing)
{
    const std::string old = directory_of({typed_old});
    struct Case {
        const char* what;
        int boards;
        std::string end;
        std::string err;
    } cases[] = {
        {"32767 boards and one kept", 32767, "Written 32767 records\rToo many entries.\n\n",
         "kadrix: TELIX.FON: 32767 entries from the list and 1 kept at the end pass 32767; TELIX.FON is "
         "unchanged\n"},
        {"32768 boards", 32768, "Written 32767 records\rToo many entries.\n\n",
         "kadrix: in.lst: gives more than 32767 entries; TELIX.FON is unchanged\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rows;
        for (int i = 1; i <= c.boards; ++i)
            rows.push_back(row("Board " + std::to_string(i), "095-" + std::to_string(1000000 + i)));
        write_file("in.lst", list_with(rows));
        write_file("TELIX.FON", old);
        RunOptions options = cwd();
        options.timeout = std::chrono::seconds(60);
        RunResult r = run_with_err({"--update", "in.lst", "TELIX.FON"}, c.err, options);
        EXPECT_EQ(r.status, 1);
        ASSERT_GE(r.out.size(), c.end.size());
        EXPECT_BYTES_EQ(c.end, r.out.substr(r.out.size() - c.end.size()));
        EXPECT_BYTES_EQ(old, read_file("TELIX.FON"));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.FON", "in.lst"}));
    }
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
                               "kadrix: TELIX.FON: not in the list, kept at the end: Typed by hand (5559999)\n"
                               "kadrix: TELIX.FON: 1000 new boards\n"
                               "kadrix: TELIX.FON: 1007 entries: 1000 from the list, 6 of the heading \"Not in the "
                               "list\", 1 kept at the end\n"
                               "kadrix: warning: TELIX.FON: 1 board with your data lies past entry 1000 of 1007, "
                               "which Telix does not read\n"
                               "kadrix: TELIX.FON: the old directory is kept as TELIX.BAK\n"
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

// ---- the backup --------------------------------------------------------------

// The backup is named from the directory's name: its extension replaced by
// BAK, or bak when the extension has a lower-case letter; .bak added to a
// name without an extension or with one that is already bak.
TEST_F(UpdateTest, BackupIsNamedFromTheDirectorysName)
{
    write_file("in.lst", this_month);
    fs::create_directory(path("dir.d"));
    struct Case {
        std::string out, backup;
    } cases[] = {
        {"TELIX.FON", "TELIX.BAK"},
        {"boards.fon", "boards.bak"},
        {"Telix.Fon", "Telix.bak"},
        {"X.TDR", "X.BAK"},
        {"X.F1", "X.BAK"},
        {"a.b.fon", "a.b.bak"},
        {"TELIX", "TELIX.bak"},
        {"old.bak", "old.bak.bak"},
        {"OLD.BAK", "OLD.BAK.bak"},
        {"old.Bak", "old.Bak.bak"},
        {".fon", ".fon.bak"},
        {"name.", "name..bak"},
        {"dir.d/TELIX", "dir.d/TELIX.bak"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        if (program_under_wine() && c.out.ends_with("."))
            continue;  // Windows drops a name's last dot
        write_file(c.out, last_month);
        RunResult r = run_with_err({"--update", "in.lst", c.out}, report(c.out) + backup_line(c.out, c.backup), cwd());
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(last_month, read_file(c.backup));
        fs::remove(path(c.out));
        fs::remove(path(c.backup));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"dir.d", "in.lst"}));
        EXPECT_TRUE(fs::is_empty(path("dir.d")));
    }
}

// The backup holds what the directory holds (passwords among it): it gets
// the directory's mode, whatever the umask, and as root its owner and group.
TEST_F(UpdateTest, BackupHasTheDirectorysModeAndOwner)
{
    if (program_under_wine())
        GTEST_SKIP() << "POSIX modes and owners";
    write_file("in.lst", this_month);
    for (unsigned mode : {0600u, 0640u, 0604u, 0666u}) {
        SCOPED_TRACE(mode);
        write_file("TELIX.FON", last_month);
        ASSERT_EQ(::chmod(path("TELIX.FON").c_str(), mode), 0);
        const bool root = ::geteuid() == 0;
        if (root) {
            ASSERT_EQ(::chown(path("TELIX.FON").c_str(), 65534, 65534), 0);
        }
        RunOptions options = cwd();
        options.umask = 077;
        run_with_err({"--update", "in.lst", "TELIX.FON"}, report("TELIX.FON") + backup_line("TELIX.FON", "TELIX.BAK"),
                     options);
        struct stat st;
        ASSERT_EQ(::stat(path("TELIX.BAK").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        if (root) {
            EXPECT_EQ(st.st_uid, 65534u);
            EXPECT_EQ(st.st_gid, 65534u);
        }
        EXPECT_BYTES_EQ(last_month, read_file("TELIX.BAK"));
        fs::remove(path("TELIX.BAK"));
    }
}

// A directory reached through a symbolic link: the backup lies beside the
// file the link leads to, named from that file's name, and the link stays.
TEST_F(UpdateTest, BackupOfALinkedDirectoryLiesBesideItsTarget)
{
    if (program_under_wine())
        GTEST_SKIP() << "a POSIX symbolic link";
    write_file("in.lst", this_month);
    fs::create_directory(path("real"));
    write_file("real/TELIX.FON", last_month);
    fs::create_symlink("real/TELIX.FON", path("link.fon"));
    RunResult r = run_with_err({"--update", "in.lst", "link.fon"},
                               report("link.fon") + backup_line("link.fon", "./real/TELIX.BAK"), cwd());
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(last_month, read_file("real/TELIX.BAK"));
    EXPECT_TRUE(fs::is_symlink(path("link.fon")));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst", "link.fon", "real"}));
    EXPECT_EQ(folder_names("real"), (std::vector<std::string>{"TELIX.BAK", "TELIX.FON"}));
}

// One generation: a directory file at the backup's name (an earlier run's
// backup) is replaced; anything else there is the user's, and then nothing
// changes at all, for an update and for a conversion over a directory in
// use, unless --no-backup says to keep no backup.
TEST_F(UpdateTest, BackupIsRefusedWhenItsNameHoldsSomethingElse)
{
    std::string plain_bytes;
    plain(&plain_bytes);
    write_file("in.lst", this_month);
    const std::string refused =
        "kadrix: TELIX.BAK: exists and is not a dialing directory; TELIX.FON is unchanged "
        "(--no-backup skips the backup)\n";
    struct Case {
        const char* what;
        std::function<void()> make;  // puts it at TELIX.BAK
        bool posix_only;
    } cases[] = {
        {"a file of the user's", [this] { write_file("TELIX.BAK", "my notes"); }, false},
        {"an empty file", [this] { write_file("TELIX.BAK", ""); }, false},
        {"the start of a directory's magic", [this] { write_file("TELIX.BAK", "\x1A\x29\x2B"); }, false},
        {"an empty folder", [this] { fs::create_directory(path("TELIX.BAK")); }, false},
        {"a folder with a file",
         [this] {
             fs::create_directory(path("TELIX.BAK"));
             write_file("TELIX.BAK/notes", "mine");
         },
         false},
        {"a FIFO", [this] { ASSERT_EQ(::mkfifo(path("TELIX.BAK").c_str(), 0600), 0); }, true},
        {"a link to a file of the user's",
         [this] {
             write_file("notes", "my notes");
             fs::create_symlink("notes", path("TELIX.BAK"));
         },
         true},
    };
    const auto clear = [this] {
        for (const char* name : {"TELIX.BAK", "TELIX.FON", "notes"})
            fs::remove_all(path(name));
    };
    for (const Case& c : cases) {
        if (c.posix_only && program_under_wine())
            continue;
        for (const char* command : {"--update", "a conversion"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + command);
            clear();
            write_file("TELIX.FON", last_month);
            c.make();
            const std::vector<std::string> names = folder_names();
            const std::vector<std::string> args = std::string(command) == "--update"
                                                      ? std::vector<std::string>{"--update", "in.lst", "TELIX.FON"}
                                                      : std::vector<std::string>{"in.lst", "TELIX.FON"};
            RunResult r = run_with_err(args, refused, cwd());
            EXPECT_EQ(r.status, 1);
            EXPECT_BYTES_EQ(converted_out, r.out);
            EXPECT_BYTES_EQ(last_month, read_file("TELIX.FON"));
            EXPECT_EQ(folder_names(), names);
            if (fs::is_regular_file(path("TELIX.BAK"))) {
                EXPECT_NE(read_file("TELIX.BAK").substr(0, 4), "\x1A\x29\x2B\x2E");
            }

            // --no-backup goes ahead and leaves it as it is.
            std::vector<std::string> skipping = args;
            skipping.insert(skipping.begin(), "--no-backup");
            r = run_with_err(skipping, std::string(command) == "--update" ? report("TELIX.FON") : "", cwd());
            EXPECT_EQ(r.status, 0);
            EXPECT_BYTES_EQ(std::string(command) == "--update" ? expected_update(plain_bytes) : plain_bytes,
                            read_file("TELIX.FON"));
            EXPECT_EQ(folder_names(), names);
        }
    }
    if (!program_under_wine()) {
        clear();
        // What stood there is untouched: the FIFO was neither opened nor waited for.
        ASSERT_EQ(::mkfifo(path("TELIX.BAK").c_str(), 0600), 0);
        write_file("TELIX.FON", last_month);
        run_with_err({"--update", "in.lst", "TELIX.FON"}, refused, cwd());
        struct stat st;
        ASSERT_EQ(::lstat(path("TELIX.BAK").c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }

    // An earlier run's backup, or any file that starts as a directory does.
    for (const std::string& earlier : {last_month, header_bytes(0), std::string("\x1A\x29\x2B\x2E")}) {
        SCOPED_TRACE("an earlier backup: " + hex_dump(earlier, 0, 8));
        clear();
        write_file("TELIX.FON", last_month);
        write_file("TELIX.BAK", earlier);
        RunResult r = run_with_err({"--update", "in.lst", "TELIX.FON"},
                                   report("TELIX.FON") + backup_line("TELIX.FON", "TELIX.BAK"), cwd());
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(last_month, read_file("TELIX.BAK"));
        EXPECT_BYTES_EQ(expected_update(plain_bytes), read_file("TELIX.FON"));
    }
}

// A backup's name that is the directory itself, by a symbolic link or as
// another name of the same file, is refused: the backup written there would
// be the directory, replaced in its turn, and no old directory would be
// left anywhere while the run said it was kept.
TEST_F(UpdateTest, BackupIsRefusedWhenItsNameIsTheDirectoryItself)
{
    write_file("in.lst", this_month);
    const std::string refused =
        "kadrix: TELIX.BAK: leads to TELIX.FON itself, which the backup would replace; "
        "TELIX.FON is unchanged (--no-backup skips the backup)\n";
    struct Case {
        const char* what;
        bool symbolic;
    } cases[] = {{"a symbolic link to it", true}, {"another name of it", false}};
    for (const Case& c : cases) {
        if (c.symbolic && program_under_wine())
            continue;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"--update", "in.lst", "TELIX.FON"},
              std::vector<std::string>{"--update", "--dry-run", "in.lst", "TELIX.FON"},
              std::vector<std::string>{"in.lst", "TELIX.FON"}}) {
            SCOPED_TRACE(std::string(c.what) + ", " + args[0] + " " + args[1]);
            fs::remove(path("TELIX.BAK"));
            write_file("TELIX.FON", last_month);
            if (c.symbolic)
                fs::create_symlink("TELIX.FON", path("TELIX.BAK"));
            else
                fs::create_hard_link(path("TELIX.FON"), path("TELIX.BAK"));
            RunResult r = run_with_err(args, refused, cwd());
            EXPECT_EQ(r.status, 1);
            EXPECT_BYTES_EQ(last_month, read_file("TELIX.FON"));
            EXPECT_EQ(fs::is_symlink(path("TELIX.BAK")), c.symbolic);
            EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.BAK", "TELIX.FON", "in.lst"}));
        }
    }
}

// --no-backup: the same update, standard output and directory, with no
// backup and no line about one.
TEST_F(UpdateTest, NoBackupSkipsTheBackup)
{
    std::string plain_bytes;
    plain(&plain_bytes);
    write_file("in.lst", this_month);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--no-backup", "--update", "in.lst", "TELIX.FON"},
          std::vector<std::string>{"--update", "--no-backup", "in.lst", "TELIX.FON"}}) {
        SCOPED_TRACE(args[0]);
        write_file("TELIX.FON", last_month);
        RunResult r = run_with_err(args, report("TELIX.FON"), cwd());
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(converted_out, r.out);
        EXPECT_BYTES_EQ(expected_update(plain_bytes), read_file("TELIX.FON"));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.FON", "in.lst"}));
    }
}

// ---- the dry run -----------------------------------------------------------------

// A dry run reads both files and prints what the update would, byte for byte
// on standard output, the same lines on standard error but for the backup's;
// it writes, makes, locks and removes nothing: the leftovers of killed runs
// that an update clears stay, and a lock that an update waits for is not
// waited for.
TEST_F(UpdateTest, DryRunSaysWhatTheUpdateWouldAndWritesNothing)
{
    if (program_under_wine())
        GTEST_SKIP() << "a POSIX lock held by the test";
    write_file("in.lst", this_month);
    const std::vector<std::string> leftovers = {".TELIX.BAK.kadrix-AbC123", ".TELIX.FON.kadrix-AbC123"};
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string dry_line;  // the line in place of the backup's
        std::string update_line;
    } cases[] = {
        {"with a backup",
         {},
         "kadrix: TELIX.FON: dry run: nothing written; the old directory would be kept as TELIX.BAK\n",
         backup_line("TELIX.FON", "TELIX.BAK")},
        {"with --no-backup", {"--no-backup"}, "kadrix: TELIX.FON: dry run: nothing written\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(path("")))
            if (e.path().filename() != "in.lst")
                fs::remove(e.path());
        write_file("TELIX.FON", last_month);
        for (const std::string& name : leftovers)
            write_file(name, "left by a killed run");
        const std::vector<std::string> names = folder_names();
        const FileState before = state_of(path("TELIX.FON"));

        std::vector<std::string> dry = {"--update", "--dry-run"};
        dry.insert(dry.end(), c.options.begin(), c.options.end());
        dry.insert(dry.end(), {"in.lst", "TELIX.FON"});
        int held = ::open(path("TELIX.FON").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        RunResult d = run_with_err(dry, report("TELIX.FON") + c.dry_line, cwd());
        ::close(held);
        EXPECT_EQ(d.status, 0);
        EXPECT_BYTES_EQ(converted_out, d.out);
        EXPECT_BYTES_EQ(last_month, read_file("TELIX.FON"));
        EXPECT_EQ(state_of(path("TELIX.FON")), before) << "the directory was written";
        EXPECT_EQ(folder_names(), names);

        // The update itself: the same bytes on standard output, the same
        // lines but one, and the leftovers it removes.
        std::vector<std::string> update = dry;
        update.erase(update.begin() + 1);
        RunResult u = run_with_err(update, report("TELIX.FON") + c.update_line, cwd());
        EXPECT_EQ(u.status, d.status);
        EXPECT_BYTES_EQ(d.out, u.out);
        // With no backup, no backup's leftover is looked at.
        EXPECT_EQ(folder_names(), c.update_line.empty()
                                      ? (std::vector<std::string>{".TELIX.BAK.kadrix-AbC123", "TELIX.FON", "in.lst"})
                                      : (std::vector<std::string>{"TELIX.BAK", "TELIX.FON", "in.lst"}));
    }
}

// What the dry run says in each other case is what the update says, with
// the same status: a missing directory, a directory up to date, refusals.
TEST_F(UpdateTest, DryRunEndsAsTheUpdateWould)
{
    std::string plain_bytes;
    const RunResult plain_run = plain(&plain_bytes);
    write_file("in.lst", this_month);
    write_file("cut.lst", this_month.substr(0, this_month.find("Newcomer")));
    write_file("updated.fon", last_month);
    run_with_err({"--update", "--no-backup", "in.lst", "updated.fon"}, report("updated.fon"), cwd());
    const std::string updated = read_file("updated.fon");
    const std::string cut_out = banner + progress({4, 5, 6}) + "Input file is corrupt\n\n";
    struct Case {
        const char* what;
        std::string list;
        std::optional<std::string> old;  // TELIX.FON before; none: missing
        int status;
        std::string out, dry_err, update_err;
        std::optional<std::string> after;  // TELIX.FON after the update
    } cases[] = {
        {"no directory yet", "in.lst", std::nullopt, 0, converted_out,
         "kadrix: TELIX.FON: no such directory: the update would make a new one\n",
         "kadrix: TELIX.FON: no such directory, nothing to update: a new one is made\n", plain_bytes},
        {"a directory up to date", "in.lst", updated, 0, converted_out,
         report_again("TELIX.FON") + "kadrix: TELIX.FON: dry run: nothing written\n" +
             "kadrix: TELIX.FON: already up to date; nothing written\n",
         report_again("TELIX.FON") + "kadrix: TELIX.FON: already up to date; nothing written\n", updated},
        {"a cut list", "cut.lst", last_month, 1, cut_out,
         "kadrix: cut.lst: ends before its table does; TELIX.FON is unchanged\n",
         "kadrix: cut.lst: ends before its table does; TELIX.FON is unchanged\n", last_month},
        {"an unsound directory", "in.lst", with(last_month, 6, "\x09"), 1, banner + "\n",
         "kadrix: TELIX.FON: not a Telix dialing directory: the header counts 9 entries, the file holds 8\n",
         "kadrix: TELIX.FON: not a Telix dialing directory: the header counts 9 entries, the file holds 8\n",
         with(last_month, 6, "\x09")},
        {"an encrypted directory", "in.lst", with(last_month, 8, "\x01"), 1, banner + "\n",
         "kadrix: TELIX.FON: encrypted by Telix; turn the encryption off in Telix first\n",
         "kadrix: TELIX.FON: encrypted by Telix; turn the encryption off in Telix first\n",
         with(last_month, 8, "\x01")},
    };
    EXPECT_BYTES_EQ(plain_run.out, converted_out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("TELIX.FON"));
        if (c.old)
            write_file("TELIX.FON", *c.old);
        const std::vector<std::string> names = folder_names();
        RunResult d = run_with_err({"--update", "--dry-run", c.list, "TELIX.FON"}, c.dry_err, cwd());
        EXPECT_EQ(d.status, c.status);
        EXPECT_BYTES_EQ(c.out, d.out);
        EXPECT_EQ(folder_names(), names);
        if (c.old) {
            EXPECT_BYTES_EQ(*c.old, read_file("TELIX.FON"));
        }
        RunResult u = run_with_err({"--update", c.list, "TELIX.FON"}, c.update_err, cwd());
        EXPECT_EQ(u.status, c.status);
        EXPECT_BYTES_EQ(c.out, u.out);
        EXPECT_EQ(exists("TELIX.FON"), c.after.has_value());
        EXPECT_BYTES_EQ(c.after.value_or(""), read_file("TELIX.FON"));
        EXPECT_FALSE(exists("TELIX.BAK"));
    }
}

// A backup's name held by a file of the user's makes the update fail: the
// dry run says so too, with the same status.
TEST_F(UpdateTest, DryRunOfAnUpdateThatCannotKeepItsBackupFails)
{
    write_file("in.lst", this_month);
    write_file("TELIX.FON", last_month);
    write_file("TELIX.BAK", "my notes");
    const std::string refused =
        "kadrix: TELIX.BAK: exists and is not a dialing directory; TELIX.FON is unchanged "
        "(--no-backup skips the backup)\n";
    RunResult u = run_with_err({"--update", "in.lst", "TELIX.FON"}, refused, cwd());
    EXPECT_EQ(u.status, 1);
    RunResult d = run_program({"--update", "--dry-run", "in.lst", "TELIX.FON"}, cwd());
    EXPECT_EQ(d.status, u.status);
    EXPECT_BYTES_EQ(u.out, d.out);
    EXPECT_BYTES_EQ(refused, d.err);
    EXPECT_BYTES_EQ(last_month, read_file("TELIX.FON"));
    EXPECT_BYTES_EQ("my notes", read_file("TELIX.BAK"));
}

// ---- the report ----------------------------------------------------------------

// The boards are named as kadrix-show names them: code page 866 turned into
// UTF-8 when the locale's character set is UTF-8, the bytes as they are
// otherwise; an entry without a name by its place in the new directory.
TEST_F(UpdateTest, ReportNamesBoardsInTheLocalesCharacterSet)
{
    if (program_under_wine())
        GTEST_SKIP() << "POSIX locales";
    const std::string raduga_866 = "\x90\xA0\xA4\xE3\xA3\xA0";  // "Радуга"
    const std::string nameless = used(entry_bytes("", "5557777", "", 1), "", "      ", 3);
    const std::string old =
        directory_of({used(entry_bytes(raduga_866, "5551234", "21, 09", 1), "", "      ", 4), nameless, typed_old});
    write_file("in.lst", list_with({row("Alpha BBS", "095-123-4567")}));
    struct Case {
        const char* lc_all;
        std::string raduga;
    } cases[] = {{"C.UTF-8", "\xD0\xA0\xD0\xB0\xD0\xB4\xD1\x83\xD0\xB3\xD0\xB0"}, {"C", raduga_866}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lc_all);
        ScopedEnv locale("LC_ALL", c.lc_all);
        write_file("TELIX.FON", old);
        const std::string k = "kadrix: TELIX.FON: ";
        RunResult r = run_with_err(
            {"--update", "--no-backup", "in.lst", "TELIX.FON"},
            k +
                "0 boards found again, 0 kept your scripts, calls or settings; 3 not in the list kept at the end, 0 "
                "dropped\n" +
                k + "not in the list, kept at the end: " + c.raduga + " (5551234)\n" + k +
                "not in the list, kept at the end: entry 9 of TELIX.FON (no name) (5557777)\n" + k +
                "not in the list, kept at the end: Typed by hand (5559999)\n" + k + "1 new board\n" + k +
                "10 entries: 1 from the list, 6 of the heading \"Not in the list\", 3 kept at the end\n",
            cwd());
        EXPECT_EQ(r.status, 0);
    }
}

// Each kind of named line, in the order the report gives them after the
// counts, and within a kind as the entries stand in the old directory (not
// by name): kept at the end, found by name, found by number, passwords,
// then the new boards and the entries.
TEST_F(UpdateTest, ReportNamesEachKindInOrder)
{
    const std::string old = directory_of({
        group("Moscow", true), used(entry_bytes("Zeta", "5550009", "", 1), "", "261201", 1),  // typed: kept
        used(entry_bytes("Gamma", "5552222", "21, 09", 1), "", "      ", 2),                  // renumbered: by name
        used(entry_bytes("Delta", "5553333", "21, 09", 1), "", "      ", 3),                  // renamed: by number
        entry_bytes("Beta", "5554444", "s3cret", 1),                                          // a password
        used(entry_bytes("Alpha", "5556666", "21, 09", 1), "", "      ", 4),                  // renumbered: by name
        used(entry_bytes("Able", "5550001", "", 1), "", "261202", 1),                         // typed: kept
        used(entry_bytes("Delta 2", "5557777", "21, 09", 1), "", "      ", 5),                // renamed: by number
    });
    write_file("TELIX.FON", old);
    write_file("in.lst", list_with({heading_row("Moscow"), row("Alpha", "095-555-6000"), row("Beta", "095-555-4444"),
                                    row("Delta BBS", "095-555-7777"), row("Gamma", "095-555-2000"),
                                    row("Delta Now", "095-555-3333"), row("New One", "095-555-8888"),
                                    row("New Two", "095-555-9999")}));
    const std::string k = "kadrix: TELIX.FON: ";
    RunResult r = run_with_err(
        {"--update", "--no-backup", "in.lst", "TELIX.FON"},
        k +
            "5 boards found again, 5 kept your scripts, calls or settings; 2 not in the list kept at the end, 0 "
            "dropped\n" +
            k + "not in the list, kept at the end: Zeta (5550009)\n" + k +
            "not in the list, kept at the end: Able (5550001)\n" + k +
            "found by its name, new number: Alpha (5556666 -> 5556000)\n" + k +
            "found by its name, new number: Gamma (5552222 -> 5552000)\n" + k +
            "found by its number, new name: Delta 2 -> Delta BBS (5557777)\n" + k +
            "found by its number, new name: Delta -> Delta Now (5553333)\n" + k + "info kept as a password: Beta\n" +
            k + "2 new boards\n" + k +
            "19 entries: 11 from the list, 6 of the heading \"Not in the list\", 2 kept at the end\n",
        cwd());
    EXPECT_EQ(r.status, 0);
}

// A board renamed and renumbered at once is new to the update: its old
// entry, with everything of the user's, is kept at the end and named, and
// the directory before the run is kept; the last line counts every entry.
TEST_F(UpdateTest, BoardRenamedAndRenumberedIsKeptNamedAndBackedUp)
{
    const std::string renamed =
        with(used(entry_bytes("Old Name BBS", "5551111", "pa55", 1), "OLD.SLT", "261130", 12), 42, "\x05");
    const std::string old = directory_of({group("Moscow", true), alpha_old, renamed});
    write_file("TELIX.FON", old);
    write_file("in.lst", list_with({heading_row("Moscow"), row("Alpha BBS", "095-123-4567"),
                                    row("New Name BBS", "095-555-2222")}));
    const std::string k = "kadrix: TELIX.FON: ";
    RunResult r = run_with_err(
        {"--update", "in.lst", "TELIX.FON"},
        k +
            "1 board found again, 1 kept your scripts, calls or settings; 1 not in the list kept at the end, 0 "
            "dropped\n" +
            k + "not in the list, kept at the end: Old Name BBS (5551111)\n" + k + "1 new board\n" + k +
            "13 entries: 6 from the list, 6 of the heading \"Not in the list\", 1 kept at the end\n" +
            backup_line("TELIX.FON", "TELIX.BAK"),
        cwd());
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(banner + progress({4, 5, 6}) + "\n", r.out);
    const std::string now = read_file("TELIX.FON");
    ASSERT_EQ(now.size(), 64u + 13 * 86);
    EXPECT_BYTES_EQ(renamed, now.substr(64 + 12 * 86));
    EXPECT_BYTES_EQ(old, read_file("TELIX.BAK"));
}

// ---- a directory changed while the list is read --------------------------------

// Telix, or another update, writes the directory while the list comes in
// through a FIFO: the update finds the change before it writes anything, and
// leaves the directory as the other program left it, with no backup. A file
// whose bytes and place are the same, a newer time aside, has not changed.
TEST_F(UpdateTest, DirectoryChangedWhileTheListIsReadIsLeftAsItIsNow)
{
    if (program_under_wine())
        GTEST_SKIP() << "a FIFO as the list";
    std::string plain_bytes;
    plain(&plain_bytes);
    // Alpha called an eighth time meanwhile.
    const std::string called_again = with(last_month, 64 + 4 * 86 + 64, "\x08");
    const std::string changed = "kadrix: TELIX.FON: changed while the list was read; it is left as it is now\n";
    const auto write_in_place = [this](const std::string& bytes) {
        int fd = ::open(path("TELIX.FON").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    };
    const auto rename_over = [this](const std::string& bytes) {
        write_file("staged", bytes);
        fs::rename(path("staged"), path("TELIX.FON"));
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool linked;                     // TELIX.FON has a second name: written in place
        std::optional<std::string> old;  // none: no directory at the start
        std::function<void()> change;
        std::string now;  // what TELIX.FON holds afterwards
        int status;
        std::string err;
    } cases[] = {
        {"written in place",
         {"--update"},
         false,
         last_month,
         [&] { write_in_place(called_again); },
         called_again,
         1,
         changed},
        {"written in place, a file with a second name",
         {"--update"},
         true,
         last_month,
         [&] { write_in_place(called_again); },
         called_again,
         1,
         changed},
        {"replaced by a rename",
         {"--update"},
         false,
         last_month,
         [&] { rename_over(called_again); },
         called_again,
         1,
         changed},
        {"replaced by a rename with the same bytes",
         {"--update"},
         false,
         last_month,
         [&] { rename_over(last_month); },
         last_month,
         1,
         changed},
        {"made meanwhile",
         {"--update"},
         false,
         std::nullopt,
         [&] { write_file("TELIX.FON", last_month); },
         last_month,
         1,
         changed},
        {"a conversion over a directory in use, written in place",
         {},
         false,
         last_month,
         [&] { write_in_place(called_again); },
         called_again,
         1,
         changed},
        {"only its time changed",
         {"--update"},
         false,
         last_month,
         [&] {
             struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
             ASSERT_EQ(::utimensat(AT_FDCWD, path("TELIX.FON").c_str(), times, 0), 0);
         },
         expected_update(plain_bytes),
         0,
         report("TELIX.FON") + backup_line("TELIX.FON", "TELIX.BAK")},
    };
    const std::size_t beta_at = this_month.find("\xB3 Beta ");
    ASSERT_NE(beta_at, std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"TELIX.FON", "TELIX.BAK", "link.fon", "in.fifo"})
            fs::remove(path(name));
        if (c.old)
            write_file("TELIX.FON", *c.old);
        if (c.linked)
            fs::create_hard_link(path("TELIX.FON"), path("link.fon"));
        FifoList list(path("in.fifo"));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"in.fifo", "TELIX.FON"});
        Child child(args, cwd());
        ASSERT_TRUE(list.open(child)) << "kadrix never opened the list";
        ASSERT_TRUE(list.send(this_month.substr(0, beta_at)));
        ASSERT_TRUE(child.wait_for_output("Written 5 records\r")) << "Alpha was never converted";
        c.change();
        ASSERT_TRUE(list.send(this_month.substr(beta_at)));
        list.close();
        RunResult r = child.wait();
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, c.status);
        EXPECT_BYTES_EQ(converted_out, r.out);
        EXPECT_BYTES_EQ(c.err, r.err);
        EXPECT_BYTES_EQ(c.now, read_file("TELIX.FON"));
        if (c.linked) {
            EXPECT_BYTES_EQ(c.now, read_file("link.fon"));
        }
        EXPECT_EQ(exists("TELIX.BAK"), c.status == 0);
        fs::remove(path("in.fifo"));
        std::vector<std::string> names = {"TELIX.FON"};
        if (c.status == 0)
            names.insert(names.begin(), "TELIX.BAK");
        if (c.linked)
            names.push_back("link.fon");
        EXPECT_EQ(folder_names(), names);
    }
}

// Two updates of one directory at once take turns at its lock: the later
// one waits, and then finds what the earlier one wrote, and leaves it.
TEST_F(UpdateTest, AnotherRunsLockIsWaitedForAndItsResultKept)
{
    if (program_under_wine())
        GTEST_SKIP() << "a POSIX lock held by the test";
    write_file("in.lst", this_month);
    write_file("TELIX.FON", last_month);
    const std::string theirs = with(last_month, 64 + 4 * 86 + 64, "\x08");
    int held = ::open(path("TELIX.FON").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Through a FIFO the progress shows before each read: the last one ends
    // the list.
    FifoList list(path("in.fifo"));
    Child child({"--update", "in.fifo", "TELIX.FON"}, cwd());
    ASSERT_TRUE(list.open(child)) << "kadrix never opened the list";
    ASSERT_TRUE(list.send(this_month));
    list.close();
    // The system's table of locks shows the update waiting for the test's.
    struct stat st;
    ASSERT_EQ(::stat(path("TELIX.FON").c_str(), &st), 0);
    const std::string waiter = ":" + std::to_string(st.st_ino) + " ";
    bool waits = false;
    for (int i = 0; i < 500 && !waits && !child.ended(); ++i) {
        std::ifstream locks("/proc/locks");  // its size shows as 0: read line by line
        for (std::string line; std::getline(locks, line) && !waits;)
            waits = line.find("-> FLOCK") != std::string::npos && line.find(waiter) != std::string::npos;
        if (!waits)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(waits) << "the update did not wait for the lock";
    // The other run replaces the directory, then lets go of its lock.
    write_file("staged", theirs);
    fs::rename(path("staged"), path("TELIX.FON"));
    ::close(held);
    RunResult r = child.wait();
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_BYTES_EQ(converted_out, r.out);
    EXPECT_BYTES_EQ("kadrix: TELIX.FON: changed while the list was read; it is left as it is now\n", r.err);
    EXPECT_BYTES_EQ(theirs, read_file("TELIX.FON"));
    fs::remove(path("in.fifo"));
    EXPECT_EQ(folder_names(), (std::vector<std::string>{"TELIX.FON", "in.lst"}));
}

// ---- the user's own files --------------------------------------------------------

// Files of the user's that look like kadrix's temporary files are left: only
// a whole name of kadrix's form (a dot, the name, ".kadrix-", six letters or
// digits) of a file nobody holds is a leftover of a killed run, for the
// directory and for its backup alike.
TEST_F(UpdateTest, UsersLookAlikeFilesSurviveAnUpdate)
{
    if (program_under_wine())
        GTEST_SKIP() << "POSIX names beginning with a dot; the wine tests try the Windows side";
    std::string plain_bytes;
    plain(&plain_bytes);
    write_file("in.lst", this_month);
    write_file("TELIX.FON", last_month);
    const std::vector<std::string> kept = {
        "TELIX.FON.new-backup",      "TELIX.FON.new-960315",     ".TELIX.FON.kadrix-12345",
        ".TELIX.FON.kadrix-1234567", ".TELIX.FON.kadrix-ab_123", "TELIX.FON.kadrix-AbC123",
        "TELIX.BAK.new-backup",      ".TELIX.BAK.kadrix-12345",  "TELIX.BAK.new-AbC123",
    };
    for (const std::string& name : kept)
        write_file(name, "precious");
    write_file(".TELIX.FON.kadrix-AbC123", "left by a killed run");
    write_file(".TELIX.BAK.kadrix-AbC123", "left by a killed run");
    RunResult r = run_with_err({"--update", "in.lst", "TELIX.FON"},
                               report("TELIX.FON") + backup_line("TELIX.FON", "TELIX.BAK"), cwd());
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(expected_update(plain_bytes), read_file("TELIX.FON"));
    EXPECT_BYTES_EQ(last_month, read_file("TELIX.BAK"));
    std::vector<std::string> names = kept;
    names.insert(names.end(), {"TELIX.BAK", "TELIX.FON", "in.lst"});
    std::sort(names.begin(), names.end());
    EXPECT_EQ(folder_names(), names);
    for (const std::string& name : kept)
        EXPECT_EQ(read_file(name), "precious") << name;
}

}  // namespace
}  // namespace kadrix::e2e
