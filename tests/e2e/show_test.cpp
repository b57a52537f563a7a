// Runs of kadrix-show on directories that the built kadrix wrote.
#include "harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kadrix::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kadrix_show = KADRIX_SHOW_BINARY;

// A list in code page 866: a heading for Moscow (М о с к в а with double
// box lines 0xCD around it), a local number, and a long-distance one whose
// name holds a control byte.
const std::string list =
    "Boards\r\n"
    "\xDA\xC4\xC4\xC2\xC4\xC4\xBF\r\n"
    "\xC3\xC4\xC4\xC5\xC4\xC4\xB4\r\n"
    "\xB3 \xCD\xCD \x8C\xAE\xE1\xAA\xA2\xA0 \xCD\xCD \xB3 xxx-xxxx \xB3\r\n"
    "\xC3\xC4\xC4\xC5\xC4\xC4\xB4\r\n"
    "\xB3 Alpha BBS \xB3 095-123-4567 \xB3 2400 \xB3 21:00 \xB3 09:00 \xB3\r\n"
    "\xB3 Far\x01"
    "Away \xB3 (812) 315-1701 \xB3   \xB3 9.00 \xB3 ZMH \xB3\r\n"
    "\xC0\xC4\xC4\xC1\xC4\xC4\xD9\r\n";

const std::string summary =
    "Entries: 6\n"
    "Line settings: 2400 baud, parity None, 8 data bits, stop bits 1, ANSI-BBS, protocol Z, toggles 0x00\n"
    "   #  Kind       Name                       Number             Dial  Info\n"
    "   1  separator\n"
    "   2  heading    \x8C\xAE\xE1\xAA\xA2\xA0                     XXX-XXXX\n"
    "   3  separator\n"
    "   4  blank\n"
    "   5  phone      Alpha BBS                  1234567            1     21, 09\n"
    "   6  phone      Far\\x01Away                8W8123151701       1     9, None\n";

class ShowTest : public E2eTest {
protected:
    void SetUp() override
    {
        E2eTest::SetUp();
        write_file("in.lst", list);
        RunResult r = run({"in.lst", "out.fon"}, here());
        ASSERT_EQ(r.status, 0) << r.out;
    }

    /// Options that run kadrix in the test's directory.
    RunOptions here() const
    {
        RunOptions options;
        options.cwd = dir_.string();
        return options;
    }

    /// Runs kadrix-show in the test's directory.
    RunResult show(const std::vector<std::string>& args) const
    {
        RunOptions options = here();
        options.program = kadrix_show;
        return run_program(args, options);
    }
};

TEST_F(ShowTest, SummaryListsEveryEntryWithItsKind)
{
    RunResult r = show({"out.fon"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, summary);
    EXPECT_EQ(r.err, "");
}

TEST_F(ShowTest, DamagedDirectoryIsShownAsFarAsItGoesAndFails)
{
    // Five whole entries and three bytes of the sixth.
    std::string bytes = read_file("out.fon");
    ASSERT_EQ(bytes.size(), 64u + 6 * 86);
    write_file("cut.fon", bytes.substr(0, 64 + 5 * 86 + 3));
    RunResult r = show({"cut.fon"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, summary.substr(0, summary.rfind("   6  ")));
    EXPECT_EQ(r.err,
              "kadrix-show: cut.fon: the header counts 6 entries, the file holds 5\n"
              "kadrix-show: cut.fon: 3 bytes after the last whole entry\n");
}

TEST_F(ShowTest, FilesThatAreNoDirectoryAreRefused)
{
    write_file("short.fon", read_file("out.fon").substr(0, 63));
    write_file("text.fon", std::string(200, 'x'));
    ASSERT_TRUE(fs::create_directory(path("sub")));
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{}, 2, "Usage: kadrix-show directory_file\n"},
        {{"out.fon", "out.fon"}, 2, "Usage: kadrix-show directory_file\n"},
        {{"missing.fon"}, 1, "kadrix-show: missing.fon: can not open the file\n"},
        {{"sub"}, 1, "kadrix-show: sub: can not read the file\n"},
        {{"short.fon"}, 1, "kadrix-show: short.fon: too short for a dialing directory (63 bytes, a header is 64)\n"},
        {{"text.fon"}, 1, "kadrix-show: text.fon: not a dialing directory (no 1A 29 2B 2E at its start)\n"},
        {{"/dev/zero"}, 1, "kadrix-show: /dev/zero: too long for a dialing directory (more than 5636074 bytes)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        RunResult r = show(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(ShowTest, SettingsWithoutNamesAreShownAsNumbers)
{
    // The first phone entry is the fifth; its line settings start at byte 42.
    std::string bytes = read_file("out.fon");
    const std::size_t at = 64 + 4 * 86;
    bytes[at + 42] = 9;       // baud_index
    bytes[at + 43] = 5;       // parity
    bytes[at + 66] = 6;       // terminal
    bytes[at + 67] = '\x1B';  // protocol
    bytes[at + 68] = '\xA5';  // toggles
    write_file("odd.fon", bytes);
    RunResult r = show({"odd.fon"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find("   #")),
              "Entries: 6\n"
              "Line settings: baud index 9, parity 5, 8 data bits, stop bits 1, terminal 6, protocol \\x1B, "
              "toggles 0xA5\n");
}

TEST_F(ShowTest, EmptyDirectoryHasNoSettingsLine)
{
    write_file("empty.lst", "\xC3\xC4\r\n\xC0\xC4\r\n");
    ASSERT_EQ(run({"empty.lst", "empty.fon"}, here()).status, 0);
    RunResult r = show({"empty.fon"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Entries: 0\n   #  Kind       Name                       Number             Dial  Info\n");
}

}  // namespace
}  // namespace kadrix::e2e
