// In-process tests of run control: messages, exit statuses and files of a run.
#include "convert/run.h"

#include "scratch.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kadrix {
namespace {

namespace fs = std::filesystem;
using testing::banner;
using testing::RecordingConsole;

class RunTest : public testing::ScratchTest {
protected:
    int convert(const std::string& list)
    {
        write_file("in.lst", list);
        console_.out.clear();
        return convert_list(path("in.lst"), path("out.fon"), settings_from_bytes(shipped_settings_bytes()), console_);
    }
    DecodedDirectory directory() const { return testing::decoded_or_empty(read_file("out.fon")); }

    RecordingConsole console_;
};

// One phone row and the table's markers.
const std::string start = "\xC3\xC4\xC4\xB4\r\n";
const std::string row = "\xB3 Alpha BBS \xB3 095-123-4567 \xB3 2400 \xB3 21:00 \xB3 09:00 \xB3\r\n";
const std::string end = "\xC0\xC4\xC4\xD9\r\n";

TEST_F(RunTest, TableEndsTheRunWithItsCount)
{
    EXPECT_EQ(convert("Intro\r\n" + start + row + row + end + "after\r\n"), 0);
    EXPECT_EQ(console_.out, "Written 1 records\rWritten 2 records\r\n");
    auto d = directory();
    EXPECT_EQ(d.entry_total, 2);
    EXPECT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.entries[1].number, "1234567");
}

TEST_F(RunTest, MarkerAndEndOfInputOrder)
{
    struct Case {
        const char* what;
        std::string list;
        int status;
        std::string out;
        int entries;  // -1: no directory is made
    } cases[] = {
        {"end marker without a line end", start + row + "\xC0\xC4", 0, "Written 1 records\r\n", 1},
        {"start marker as the last line", "x\n\xC3\xC4", 1, "Can not find BBS phones information\n\n\n", -1},
        {"no start marker", "x\n" + row + end, 1, "Can not find BBS phones information\n\n\n", -1},
        {"last row without a line end", start + row + row.substr(0, row.size() - 2), 1,
         "Written 1 records\rInput file is corrupt\n\n", 1},
        {"nothing after the start marker", start, 1, "Input file is corrupt\n\n", 0},
        {"leading blanks before the markers", " \t" + start + row + "   " + end, 0, "Written 1 records\r\n", 1},
        {"rows before the start marker are not converted", row + start + end, 0, "\n", 0},
        {"0x1A ends the list before its end marker", start + row + "\x1A" + end, 1,
         "Written 1 records\rInput file is corrupt\n\n", 1},
        {"dividers inside the table are ignored", start + start + row + start + end, 0, "Written 1 records\r\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        EXPECT_EQ(convert(c.list), c.status);
        EXPECT_EQ(console_.out, c.out);
        EXPECT_EQ(fs::exists(path("out.fon")), c.entries >= 0);
        if (c.entries < 0)
            continue;
        auto d = directory();
        EXPECT_EQ(d.entry_total, c.entries);
        EXPECT_EQ(d.entries.size(), static_cast<std::size_t>(c.entries));
    }
}

// A terminal gets the progress line blanked (17 spaces: "Written 1 records")
// before a message that follows it; the last progress of a whole table, and
// a message with no progress before it, are printed as they are anywhere.
TEST_F(RunTest, OnATerminalAMessageBlanksTheProgressLineFirst)
{
    const std::string blank = std::string(17, ' ') + "\r";
    struct Case {
        const char* what;
        std::string list;
        std::string out;
    } cases[] = {
        {"a table without its end", start + row, "Written 1 records\r" + blank + "Input file is corrupt\n\n"},
        {"0x1A before the end marker", start + row + "\x1A" + end,
         "Written 1 records\r" + blank + "Input file is corrupt\n\n"},
        {"a whole table", start + row + end, "Written 1 records\r\n"},
        {"nothing after the start marker", start, "Input file is corrupt\n\n"},
        {"no start marker", "x\n", "Can not find BBS phones information\n\n\n"},
    };
    console_.terminal = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        convert(c.list);
        EXPECT_EQ(console_.out, c.out);
    }
}

TEST_F(RunTest, OpenFailuresPrintTheirMessages)
{
    RecordingConsole console;
    EXPECT_EQ(
        convert_list(path("missing.lst"), path("out.fon"), settings_from_bytes(shipped_settings_bytes()), console), 1);
    EXPECT_EQ(console.out, "Can not open input file.\n\n\n");
    EXPECT_FALSE(fs::exists(path("out.fon")));

    write_file("in.lst", start + end);
    console.out.clear();
    EXPECT_EQ(convert_list(path("in.lst"), path("no/such/dir/out.fon"), settings_from_bytes(shipped_settings_bytes()),
                           console),
              1);
    EXPECT_EQ(console.out, "Can not open output file.\n\n\n");
}

TEST_F(RunTest, LongerOldOutputIsCutToWhatWasWritten)
{
    write_file("out.fon", std::string(5000, '\xEE'));
    EXPECT_EQ(convert(start + row + end), 0);
    EXPECT_EQ(read_file("out.fon").size(), 64u + 86u);
    // With no entry at all the header alone is left.
    write_file("out.fon", std::string(5000, '\xEE'));
    EXPECT_EQ(convert(start + end), 0);
    EXPECT_EQ(read_file("out.fon").size(), 64u);
}

TEST_F(RunTest, SettingsOfTheRunReachTheEntries)
{
    SettingsBlock s = settings_from_bytes(shipped_settings_bytes());
    s.local_prefix_no = 2;
    s.long_prefix_no = 3;
    s.baud_index = 6;
    s.protocol = 'K';
    write_file("in.lst", start + row + "\xB3 Far \xB3 (812) 315-1701 \xB3\n" + end);
    RecordingConsole console;
    ASSERT_EQ(convert_list(path("in.lst"), path("out.fon"), s, console), 0);
    auto d = directory();
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.entries[0].dial_prefix_no, 2);
    EXPECT_EQ(d.entries[0].baud_index, 6);
    EXPECT_EQ(d.entries[0].protocol, 'K');
    // The prefix numbers differ, so no long-distance text is dialled.
    EXPECT_EQ(d.entries[1].number, "8123151701");
    EXPECT_EQ(d.entries[1].dial_prefix_no, 3);
}

TEST(Run, CommandLine)
{
    struct Case {
        std::vector<std::string_view> args;
        int status;
        std::string out;
    } cases[] = {
        {{}, 1, banner + "Usage: KADRIX orvane_file  output_file \nOr: KADRIX /C for configure\n"},
        {{"list"}, 1, banner + "Usage: KADRIX orvane_file  output_file \nOr: KADRIX /C for configure\n"},
        {{"/X"}, 1, banner + "Usage: KADRIX orvane_file  output_file \nOr: KADRIX /C for configure\n"},
        {{"/nonexistent/a", "/nonexistent/b"}, 1, banner + "Can not open input file.\n\n\n"},
        // More than two names touch no file.
        {{"/nonexistent/a", "/nonexistent/b", "extra"},
         1,
         banner + "Usage: KADRIX orvane_file  output_file \nOr: KADRIX /C for configure\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        RecordingConsole console;
        EXPECT_EQ(run(c.args, console), c.status);
        EXPECT_EQ(console.out, c.out);
    }
}

}  // namespace
}  // namespace kadrix
