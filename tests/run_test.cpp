// In-process tests of run control: messages, exit statuses and files of a run.
#include "program.h"
#include "run_conversion.h"

#include "conversion_cases.h"
#include "scratch.h"
#include "support.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kadrix {
namespace {

namespace fs = std::filesystem;
using testing::RecordingConsole;

class RunTest : public testing::ScratchTest {
protected:
    void TearDown() override
    {
        if (!cwd_before_.empty())
            fs::current_path(cwd_before_);
        ScratchTest::TearDown();
    }
    /// Runs the program in this process, as main does, on these arguments;
    /// what it prints is in console_.
    int run_here(const std::vector<std::string>& args)
    {
        std::vector<std::string_view> views(args.begin(), args.end());
        console_.out.clear();
        return run("kadrix", views, console_);
    }
    /// Writes list as in.lst and converts it into out.fon.
    int convert(const std::string& list)
    {
        write_file("in.lst", list);
        return run_here({path("in.lst"), path("out.fon")});
    }
    /// Makes the test's folder the current one until the test ends.
    void enter_folder()
    {
        cwd_before_ = fs::current_path();
        fs::current_path(dir_);
    }
    DecodedDirectory directory() const { return testing::decoded_or_empty(read_file("out.fon")); }

    RecordingConsole console_;
    fs::path cwd_before_;
};

// The tables that the runs of the real binary use as well
// (tests/conversion_cases.cpp): status, everything printed, the whole file.
TEST_F(RunTest, CommandLine)
{
    ASSERT_NO_FATAL_FAILURE(testing::prepare_command_line_folder(dir_));
    enter_folder();
    for (const testing::CommandLineCase& c : testing::command_line_cases()) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        EXPECT_EQ(run_here(c.args), c.status);
        EXPECT_BYTES_EQ(c.out, console_.out);
        EXPECT_EQ(exists("out.fon"), c.converts);
        if (c.converts) {
            EXPECT_BYTES_EQ(testing::command_line_directory(), read_file("out.fon"));
        }
    }
    testing::expect_command_line_folder_kept(dir_);
}

TEST_F(RunTest, MarkersEndOfInputAndReadingRules)
{
    for (const testing::ListCase& c : testing::list_cases()) {
        SCOPED_TRACE(c.what);
        fs::remove(path("out.fon"));
        EXPECT_EQ(convert(c.list), c.status);
        EXPECT_BYTES_EQ(c.out, console_.out);
        EXPECT_EQ(exists("out.fon"), !c.directory.empty());
        EXPECT_BYTES_EQ(c.directory, read_file("out.fon"));
        EXPECT_TRUE(read_file("in.lst") == c.list) << "the list was changed";
    }
}

// A terminal gets the progress line blanked (17 spaces: "Written 1 records")
// before a message that follows it; the last progress of a whole table, and
// a message with no progress before it, are printed as they are anywhere.
TEST_F(RunTest, OnATerminalAMessageBlanksTheProgressLineFirst)
{
    const std::string blank = std::string(17, ' ') + "\r";
    const std::string start = testing::start_line + "\r\n";
    const std::string row = testing::alpha_row() + "\r\n";
    const std::string end = testing::end_line + "\r\n";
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
        EXPECT_BYTES_EQ(testing::banner + c.out, console_.out);
    }
}

TEST_F(RunTest, OlderLongerOutputIsReplacedByWhatWasWritten)
{
    for (const testing::OldOutputCase& c : testing::old_output_cases()) {
        SCOPED_TRACE(c.what);
        write_file("out.fon", testing::old_output());
        EXPECT_EQ(convert(c.list), c.status);
        EXPECT_BYTES_EQ(c.directory, read_file("out.fon"));
    }
}

TEST_F(RunTest, SettingsOfTheRunReachTheEntries)
{
    SettingsBlock s = settings_from_bytes(shipped_settings_bytes());
    s.local_prefix_no = 2;
    s.long_prefix_no = 3;
    s.baud_index = 6;
    s.protocol = 'K';
    write_file("in.lst", testing::start_line + "\r\n" + testing::alpha_row() + "\r\n" +
                             "\xB3 Far \xB3 (812) 315-1701 \xB3\n" + testing::end_line + "\r\n");
    RecordingConsole console;
    ASSERT_EQ(run_conversion({path("in.lst"), path("out.fon")}, s, console), 0);
    auto d = directory();
    ASSERT_EQ(d.entries.size(), 2u);
    EXPECT_EQ(d.entries[0].dial_prefix_no, 2);
    EXPECT_EQ(d.entries[0].baud_index, 6);
    EXPECT_EQ(d.entries[0].protocol, 'K');
    // The prefix numbers differ, so no long-distance text is dialled.
    EXPECT_EQ(d.entries[1].number, "8123151701");
    EXPECT_EQ(d.entries[1].dial_prefix_no, 3);
}

}  // namespace
}  // namespace kadrix
