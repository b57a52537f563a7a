// End-to-end runs of what kadrix tells beside its DOS messages: the system's
// reason on standard error after a message about a file, a warning for a
// directory longer than Telix reads, and messages on a terminal that are
// printed over the progress line.
#include "harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

namespace kadrix::e2e {
namespace {

namespace fs = std::filesystem;

const std::string alpha = row("Alpha BBS", "095-123-4567", "2400", "21:00", "09:00");

class MessagesTest : public E2eTest {};

// Each message about a file that the system refused is followed, on standard
// error, by the file as the user named it and the system's reason. Standard
// output keeps its bytes; with both streams in one pipe the reason comes
// right after the message's line.
TEST_F(MessagesTest, AFileMessageIsFollowedByTheSystemsReason)
{
    // Root reads and writes files of any mode: it runs those cases as nobody.
    const bool root = ::geteuid() == 0;
    const bool nobody = root && can_run_as_nobody();
    if (nobody) {
        ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    }
    const std::string list = list_with({alpha});
    write_file("in.lst", list);
    write_file("secret.lst", list);
    ASSERT_EQ(::chmod(path("secret.lst").c_str(), 0), 0);
    write_file("old.fon", "an older directory");
    ASSERT_EQ(::chmod(path("old.fon").c_str(), 0444), 0);
    fs::create_directory(path("lists"));
    // A copy that nobody can reach, as the build's own may lie in a folder
    // of mode 0700.
    const std::string program = path("kadrix");
    fs::copy_file(kadrix_path(), program);
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    const std::string open_in = banner + "Can not open input file.\n\n\n";
    const std::string read_in = banner + "Can not read input file.\n\n";
    const std::string open_out = banner + "Can not open output file.\n\n\n";
    const std::string write_out = banner + progress({1}) + "Can not write output file.\n\n";
    struct Case {
        const char* what;
        std::string command;  // run by sh in the test's folder, kadrix as $0
        std::string out;
        std::string reason;
        bool as_nobody = false;
        std::optional<unsigned long> file_size_limit = {};
    } cases[] = {
        {"a missing list", "\"$0\" missing.lst out.fon", open_in, "kadrix: missing.lst: No such file or directory"},
        {"a list nobody may read", "\"$0\" secret.lst out.fon", open_in, "kadrix: secret.lst: Permission denied", true},
        {"a folder as the list", "\"$0\" lists out.fon", read_in, "kadrix: lists: Is a directory"},
        {"a folder as standard input", "\"$0\" - out.fon < lists", read_in, "kadrix: standard input: Is a directory"},
        {"a list whose first read fails", "\"$0\" /proc/self/mem out.fon", read_in,
         "kadrix: /proc/self/mem: Input/output error"},
        {"an output in a missing folder", "\"$0\" in.lst no/out.fon", open_out,
         "kadrix: no/out.fon: No such file or directory"},
        {"a folder as the output", "\"$0\" in.lst ./lists", open_out, "kadrix: ./lists: Is a directory"},
        {"an output nobody may write", "\"$0\" in.lst old.fon", open_out, "kadrix: old.fon: Permission denied", true},
        {"a full device as the output", "\"$0\" in.lst /dev/full", write_out,
         "kadrix: /dev/full: No space left on device"},
        {"a file-size limit", "\"$0\" in.lst out.fon", write_out, "kadrix: out.fon: File too large", false, 100ul},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.as_nobody && root && !nobody) {
            std::cout << "skipped \"" << c.what << "\": needs root to run kadrix as nobody\n";
            continue;
        }
        RunOptions options;
        options.program = "/bin/sh";
        options.cwd = dir_.string();
        options.as_nobody = c.as_nobody && root;
        options.file_size_limit = c.file_size_limit;
        RunResult r = run_program({"-c", c.command, program}, options);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.status, 1);
        EXPECT_BYTES_EQ(c.out, r.out);
        EXPECT_BYTES_EQ(c.reason + "\n", r.err);

        // Both streams into one pipe: the reason follows the message's line.
        r = run_program({"-c", c.command + " 2>&1", program}, options);
        EXPECT_EQ(r.status, 1);
        const std::size_t line_end = c.out.find('\n', c.out.find("Can not")) + 1;
        EXPECT_BYTES_EQ(c.out.substr(0, line_end) + c.reason + "\n" + c.out.substr(line_end), r.out);

        EXPECT_FALSE(exists("out.fon"));
        EXPECT_EQ(folder_names(), (std::vector<std::string>{"in.lst", "kadrix", "lists", "old.fon", "secret.lst"}));
    }
    EXPECT_BYTES_EQ("an older directory", read_file("old.fon"));
    EXPECT_BYTES_EQ(list, read_file("in.lst"));
}

// Telix reads the first 1000 entries of a directory. A kept directory with
// more is still written whole, and standard error tells how many it holds;
// separator and blank entries count as Telix counts them.
TEST_F(MessagesTest, ADirectoryOfMoreThan1000EntriesIsWrittenWholeWithAWarning)
{
    std::vector<std::string> phones;
    for (int i = 1; i <= 1001; ++i)
        phones.push_back(row("Board " + std::to_string(i), "095-" + std::to_string(1000000 + i)));
    auto first = [&](int n) { return std::vector<std::string>(phones.begin(), phones.begin() + n); };
    auto after_heading = [&](int n) {
        std::vector<std::string> rows = first(n);
        rows.insert(rows.begin(), row("Section", "X"));  // 4 entries, the first of the directory
        return rows;
    };
    auto without_end = [](const std::string& list) { return list.substr(0, list.find(end_line)); };
    const std::string done = "\n";
    const std::string corrupt = "Input file is corrupt\n\n";
    struct Case {
        const char* what;
        std::string list;
        int status;
        std::string out_ends;  // after the last progress text
        int entries;
        int last_board;  // the board of the last entry
    } cases[] = {
        {"1000 phones", list_with(first(1000)), 0, done, 1000, 1000},
        {"1001 phones", list_with(first(1001)), 0, done, 1001, 1001},
        {"a heading and 996 phones: 1000 entries", list_with(after_heading(996)), 0, done, 1000, 996},
        {"a heading and 997 phones: 1001 entries", list_with(after_heading(997)), 0, done, 1001, 997},
        {"1000 phones and no end of the table", without_end(list_with(first(1000))), 1, corrupt, 1000, 1000},
        {"1001 phones and no end of the table", without_end(list_with(first(1001))), 1, corrupt, 1001, 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        write_file("in.lst", c.list);
        const std::string warning = c.entries > 1000 ? "kadrix: warning: out.fon holds " + std::to_string(c.entries) +
                                                           " entries; Telix reads only the first 1000\n"
                                                     : "";
        const std::string reason = c.status == 0 ? ""
                                                 : "kadrix: in.lst: ends before its table does; out.fon holds the " +
                                                       std::to_string(c.entries) + " entries before the cut\n";
        RunOptions options;
        options.cwd = dir_.string();
        RunResult r = run_with_err({"in.lst", "out.fon"}, reason + warning, options);
        EXPECT_EQ(r.status, c.status);
        const std::string ending = "Written " + std::to_string(c.entries) + " records\r" + c.out_ends;
        ASSERT_GE(r.out.size(), ending.size());
        EXPECT_BYTES_EQ(ending, std::string_view(r.out).substr(r.out.size() - ending.size()));
        DecodedDirectory d = directory();
        EXPECT_EQ(d.entry_total, c.entries);
        ASSERT_EQ(d.entries.size(), static_cast<std::size_t>(c.entries));
        EXPECT_EQ(d.trailing_bytes, 0u);
        EXPECT_EQ(d.entries.back().name, "Board " + std::to_string(c.last_board));
        // With both streams on one screen, the warning comes after the last line.
        fs::remove(path("out.fon"));
        options.program = "/bin/sh";
        r = run_program({"-c", "\"$0\" in.lst out.fon 2>&1", kadrix_path()}, options);
        // The reason follows the message's first line.
        const std::string both = c.status == 0 ? ending + warning
                                               : "Written " + std::to_string(c.entries) + " records\r" +
                                                     "Input file is corrupt\n" + reason + "\n" + warning;
        ASSERT_GE(r.out.size(), both.size());
        EXPECT_BYTES_EQ(both, std::string_view(r.out).substr(r.out.size() - both.size()));
    }
}

// A directory that is not kept warns of nothing: only the reason of its failure is told.
TEST_F(MessagesTest, ADirectoryNotKeptGetsNoWarning)
{
    std::vector<std::string> phones;
    for (int i = 1; i <= 1001; ++i)
        phones.push_back(row("Board " + std::to_string(i), "095-" + std::to_string(1000000 + i)));
    write_file("in.lst", list_with(phones));
    RunResult r = run_with_err({path("in.lst"), "/dev/full"}, "kadrix: /dev/full: No space left on device\n");
    EXPECT_EQ(r.status, 1);
    const std::string ending = "Can not write output file.\n\n";
    ASSERT_GE(r.out.size(), ending.size());
    EXPECT_BYTES_EQ(ending, std::string_view(r.out).substr(r.out.size() - ending.size()));
}

// The lines a terminal shows for these bytes, without the blanks at their
// ends: a carriage return goes back to the start of the line, and what
// follows is written over what was there.
std::vector<std::string> screen_lines(std::string_view bytes)
{
    std::vector<std::string> lines(1);
    std::size_t column = 0;
    for (char c : bytes) {
        if (c == '\n') {
            lines.emplace_back();
            column = 0;
        } else if (c == '\r') {
            column = 0;
        } else {
            std::string& line = lines.back();
            if (column < line.size())
                line[column] = c;
            else
                line.push_back(c);
            ++column;
        }
    }
    for (std::string& line : lines)
        line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

// On a terminal a message after the progress text blanks that line first,
// so that none of the progress shows beside the message; a file and a pipe
// get exactly the bytes they always got.
TEST_F(MessagesTest, AMessageOnATerminalIsNotMixedWithTheProgressText)
{
    std::vector<std::string> phones;
    for (int i = 1; i <= 32768; ++i)
        phones.push_back(row("Board " + std::to_string(i), "095-" + std::to_string(1000000 + i)));
    auto first = [&](int n) { return std::vector<std::string>(phones.begin(), phones.begin() + n); };
    const std::string two = list_with(first(2));
    const auto blank = [](std::size_t width) { return std::string(width, ' ') + "\r"; };
    struct Case {
        const char* what;
        std::string list;
        std::string out;  // the output's name
        std::string progress;
        std::string clear;  // what blanks the progress line on a terminal
        std::string message;
        std::string seen;  // the line of the progress, as the terminal shows it at the end
    } cases[] = {
        {"too many entries", list_with(phones), "out.fon", progress_to(32767), blank(21), "Too many entries.\n\n",
         "Too many entries."},
        {"no end of the table", two.substr(0, two.find(end_line)), "out.fon", progress({1, 2}), blank(17),
         "Input file is corrupt\n\n", "Input file is corrupt"},
        {"a full device as the output", list_with(first(1)), "/dev/full", progress({1}), blank(17),
         "Can not write output file.\n\n", "Can not write output file."},
        {"a complete conversion keeps the last progress", two, "out.fon", progress({1, 2}), "", "\n",
         "Written 2 records"},
        {"a message with no progress before it", two, "no/out.fon", "", "", "Can not open output file.\n\n\n",
         "Can not open output file."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("in.lst", c.list);
        RunOptions options;
        options.cwd = dir_.string();
        options.stdout_terminal = true;
        options.timeout = std::chrono::milliseconds(20000);
        RunResult r = run_program({"in.lst", c.out}, options);
        EXPECT_TRUE(r.exited);
        EXPECT_BYTES_EQ(banner + c.progress + c.clear + c.message, r.out);
        // The banner takes four lines.
        std::vector<std::string> lines = screen_lines(r.out);
        ASSERT_GT(lines.size(), 4u);
        EXPECT_EQ(lines[4], c.seen);

        options.stdout_terminal = false;
        RunResult piped = run_program({"in.lst", c.out}, options);
        EXPECT_BYTES_EQ(banner + c.progress + c.message, piped.out);
        EXPECT_EQ(piped.status, r.status);

        fs::remove(path("stdout.txt"));
        options.stdout_file = path("stdout.txt");
        RunResult filed = run_program({"in.lst", c.out}, options);
        EXPECT_BYTES_EQ(banner + c.progress + c.message, read_file("stdout.txt"));
        EXPECT_EQ(filed.status, r.status);
    }
}

}  // namespace
}  // namespace kadrix::e2e
