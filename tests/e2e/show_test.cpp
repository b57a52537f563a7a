// Runs of kadrix-show on directories that the built kadrix wrote, and on
// the settings stored in copies of the built kadrix.
#include "harness.h"

#include "settings/settings_block.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kadrix::e2e {
namespace {

namespace fs = std::filesystem;

// The path comes from the KADRIX_SHOW_BINARY macro, so it must be defined when this file is
// compiled. Besides starting the program, the tests hand the same path to --settings as a file
// that holds no settings block.
const std::string kadrix_show = KADRIX_SHOW_BINARY;

/// The text split into its lines, each without its line end.
std::vector<std::string> lines_of(const std::string& text)
{
    // getline drops the line end and gives no extra empty line for a final one: "a\nb\n" and
    // "a\nb" both become a and b, and an empty text gives no lines. The tests' line counts rest on
    // this.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

/// The lines joined again, each ended by a line feed.
std::string joined(const std::vector<std::string>& lines)
{
    // Undoes lines_of for a text that ends with a line feed. A last line without one gains it
    // here, so with_lines returns text that ends with a line feed unless it has no lines.
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

/// The text with some of its lines (counted from 0) replaced; a line one
/// past the last is added.
std::string with_lines(const std::string& text, const std::map<std::size_t, std::string>& changed)
{
    std::vector<std::string> lines = lines_of(text);
    for (const auto& [at, line] : changed) {
        // The executable's line and the 15 shipped settings take positions 0 to 15, so a change at
        // 16 appends the line about other toggle bits. A position further on would leave empty
        // lines between.
        if (at >= lines.size())
            lines.resize(at + 1);
        lines[at] = line;
    }
    return joined(lines);
}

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

const std::string line_settings =
    "Line settings: 2400 baud, parity None, 8 data bits, stop bits 1, ANSI-BBS, protocol Z\n"
    "Toggles: Local echo: N, Add line feed: N, Received BS: Y, On BS send BS (Y) or DEL (N): Y, Strip high bits: N\n";

// What out.fon must show. The table's one heading row becomes four entries (separator, heading,
// separator, blank), which with two boards makes 6. Alpha loses the local code 095; Far keeps 812
// and gets the text 8W in front, because the shipped prefix numbers agree. ZMH is no time, so the
// second hour is None. The name's byte 0x01 is shown as an escape.
const std::string summary = "Entries: 6\n" + line_settings +
                            "   #  Kind       Name                       Number             Dial  Info\n"
                            "   1  separator\n"
                            "   2  heading    \x8C\xAE\xE1\xAA\xA2\xA0                     XXX-XXXX\n"
                            "   3  separator\n"
                            "   4  blank\n"
                            "   5  phone      Alpha BBS                  1234567            1     21, 09\n"
                            "   6  phone      Far\\x01Away                8W8123151701       1     9, None\n";

// The same summary in UTF-8: the six code page 866 bytes of the heading are
// six characters there too, so the padding after them stays as it is.
const std::string utf8_summary = [] {
    // Copies summary while the globals are being initialised, which runs in order of definition
    // within this file, so this must stay below summary.
    std::string s = summary;
    // Swaps 6 bytes for the 12 that the same letters take in UTF-8 and leaves the padding alone.
    // Were the heading's bytes changed in summary and not here, find would return npos and replace
    // would throw before a test runs.
    s.replace(s.find("\x8C\xAE\xE1\xAA\xA2\xA0"), 6, "Москва");
    return s;
}();

// Expected whole on standard error after a wrong command line, with status 2, and as the beginning
// of the help on standard output, with status 0.
const std::string usage =
    "Usage: kadrix-show [--raw] directory_file\n"
    "       kadrix-show [--raw] --settings [kadrix_executable]\n"
    "       kadrix-show --format=csv|json directory_file\n";

// What --settings shows for an executable with the shipped settings, after
// its first line, which names the executable.
const std::string shipped_settings =
    "Telix prefix for local calls: 1\n"
    "Telix prefix for long calls: 1\n"
    "Your local code: 095\n"
    "Phone prefix for long calls: 8W\n"
    "Your modem speed: 2 - 2400 baud\n"
    "Parity: 0 - None\n"
    "Data bits: 8\n"
    "Stop bits: 1\n"
    "Terminal emulation: 1 - ANSI-BBS\n"
    "Default protocol: Z\n"
    "Local echo: N\n"
    "Add line feed: N\n"
    "Received BS: Y\n"
    "On BS send BS (Y) or DEL (N): Y\n"
    "Strip high bits: N\n";

// Fixture that converts list into out.fon before each test. The tests read that file, change
// single bytes at known offsets, write the result under another name and compare what kadrix-show
// prints with summary. The offsets follow one layout: a 64-byte header, then entries of 86 bytes.
class ShowTest : public E2eTest {
protected:
    // The conversion goes through the built kadrix, so the tests see a directory as the converter
    // really writes it. A failed ASSERT here makes googletest skip the test's body, which keeps
    // one broken conversion from showing up as many wrong summaries.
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
        // With the test's directory as the current one, files can be named without a path, and the
        // expected messages can hold that short name, as in "kadrix-show: cut.fon: ".
        RunOptions options;
        options.cwd = dir_.string();
        return options;
    }

    /// Runs kadrix-show in the test's directory.
    RunResult show(const std::vector<std::string>& args) const
    {
        // The result holds status, output and error text without judging them, since many tests
        // expect a failure. The locale and PATH tests count on the program seeing the environment
        // that is in force at this call.
        RunOptions options = here();
        options.program = kadrix_show;
        return run_program(args, options);
    }

    /// A copy of the built kadrix in the test's directory, with the bytes
    /// of its stored settings from at on replaced by patch.
    std::string kadrix_copy(const std::string& name, std::size_t at = 0, std::string_view patch = "") const
    {
        // Starts from the built executable at each call, so patches of earlier calls do not add
        // up. The patch replaces as many bytes as it holds, which leaves the file's size and the
        // other offsets as they were; the default empty patch gives a plain copy.
        std::string exe = read_whole_file(kadrix_path());
        std::optional<std::uint64_t> offset = settings_offset(kadrix_path());
        EXPECT_TRUE(offset);
        // EXPECT_TRUE records the failure but goes on, and ASSERT can not be used in a function
        // that returns a value. Without this check a missing offset would be dereferenced.
        if (offset)
            exe.replace(*offset + at, patch.size(), patch);
        write_file(name, exe);
        // The copy has to be executable: one test runs it with /C, and the search on PATH passes
        // over a kadrix that is not. A folder in name must exist already.
        fs::permissions(path(name), fs::perms::owner_all);
        return path(name);
    }

    // Every test picks its locale; the byte-exact ones run in the C locale,
    // whatever the environment of the test run says.
    ScopedEnv lc_all_{"LC_ALL", "C"};
};

// The base case for the tests that follow: they expect this same text with a few lines changed, so
// when this one fails, look here first.
TEST_F(ShowTest, SummaryListsEveryEntryWithItsKind)
{
    RunResult r = show({"out.fon"});
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(summary, r.out);
    EXPECT_EQ(r.err, "");
}

// Covers the order in which the locale variables count: LC_ALL before LC_CTYPE before LANG. With
// LC_ALL=POSIX and LANG=C.UTF-8 the names stay in code page 866. --raw keeps the stored bytes even
// in a UTF-8 locale, whether it stands before or after the file.
TEST_F(ShowTest, NamesAreInTheLocalesCharacterSet)
{
    struct Case {
        std::optional<std::string> lc_all, lc_ctype, lang;
        std::vector<std::string> args;
        // A reference to one of the two long expected texts, both of which live as long as the
        // program.
        const std::string& out;
    } cases[] = {
        {"C.UTF-8", {}, {}, {"out.fon"}, utf8_summary},
        {{}, "C.UTF-8", {}, {"out.fon"}, utf8_summary},
        {{}, {}, "C.UTF-8", {"out.fon"}, utf8_summary},
        {"C.UTF-8", {}, {}, {"--raw", "out.fon"}, summary},
        {"C.UTF-8", {}, {}, {"out.fon", "--raw"}, summary},
        {"C", {}, {}, {"out.fon"}, summary},
        {"POSIX", {}, "C.UTF-8", {"out.fon"}, summary},
        {{}, {}, {}, {"out.fon"}, summary},
        // Not installed: the C library falls back to the C locale.
        {"xx_XX.UTF-8", {}, {}, {"out.fon"}, summary},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("LC_ALL=" + c.lc_all.value_or("(unset)") + " LC_CTYPE=" + c.lc_ctype.value_or("(unset)") +
                     " LANG=" + c.lang.value_or("(unset)") + " " + ::testing::PrintToString(c.args));
        // All three variables are set or unset in each case, as one left over from the environment
        // of the test run could decide the result. LC_ALL here takes the place of the fixture's C
        // for the length of one case.
        ScopedEnv lc_all("LC_ALL", c.lc_all), lc_ctype("LC_CTYPE", c.lc_ctype), lang("LANG", c.lang);
        RunResult r = show(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(c.out, r.out);
        EXPECT_EQ(r.err, "");
    }
}

// The name column is 27 characters wide: 7 letters and 20 blanks in both rows. Padding counted in
// bytes would take the Cyrillic name for 14 and move its number 7 places to the left.
TEST_F(ShowTest, CyrillicNamesKeepTheColumnsAlignedByCharacters)
{
    // С т а н ц и я (7 characters, 14 bytes in UTF-8) and an ASCII name of
    // the same length: both numbers start at the same character. (The
    // heading gives the directory its default.)
    write_file("cyr.lst", list_with({row("Moscow", "xxx-xxxx"),
                                     row("\x91\xE2\xA0\xAD\xE6\xA8\xEF", "095-202-4410", "", "23:00", "07:00"),
                                     row("Station", "095-202-4411", "", "23:00", "07:00")}));
    ASSERT_EQ(run({"cyr.lst", "cyr.fon"}, here()).status, 0);
    // Set after the conversion, so the UTF-8 locale applies to kadrix-show alone.
    ScopedEnv utf8("LC_ALL", "C.UTF-8");
    RunResult r = show({"cyr.fon"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = lines_of(r.out);
    // Four lines above the entries, four entries for the heading and two boards make 10; the
    // boards are therefore at 8 and 9.
    ASSERT_EQ(lines.size(), 10u) << r.out;
    EXPECT_EQ(lines[8], "   5  phone      Станция" + std::string(20, ' ') + "2024410            1     23, 07");
    EXPECT_EQ(lines[9], "   6  phone      Station" + std::string(20, ' ') + "2024411            1     23, 07");
}

// A cut file still has its whole entries printed, and the exit status alone tells a script that
// something is missing. Two separate messages are expected: one compares the header's count with
// the entries found, the other counts the bytes left over.
TEST_F(ShowTest, DamagedDirectoryIsShownAsFarAsItGoesAndFails)
{
    // Five whole entries and three bytes of the sixth.
    std::string bytes = read_file("out.fon");
    ASSERT_EQ(bytes.size(), 64u + 6 * 86);
    // 64 + 5 * 86 + 3 = 497 of the 580 bytes, while the header still counts 6 entries.
    write_file("cut.fon", bytes.substr(0, 64 + 5 * 86 + 3));
    RunResult r = show({"cut.fon"});
    EXPECT_EQ(r.status, 1);
    // The row of entry 6 is the last one, so the text before it is exactly what five entries
    // print.
    EXPECT_EQ(r.out, summary.substr(0, summary.rfind("   6  ")));
    EXPECT_EQ(r.err,
              "kadrix-show: cut.fon: the header counts 6 entries, the file holds 5\n"
              "kadrix-show: cut.fon: 3 bytes after the last whole entry\n");
}

// Refusals print nothing on standard output. A wrong command line gives status 2 and the usage
// text, a file that can not be shown gives status 1 and one line with the reason.
TEST_F(ShowTest, FilesThatAreNoDirectoryAreRefused)
{
    // One byte less than a header. The 200 bytes of x in the next file are long enough for one, so
    // there the missing signature is what gets it refused.
    write_file("short.fon", read_file("out.fon").substr(0, 63));
    write_file("text.fon", std::string(200, 'x'));
    std::string encrypted = read_file("out.fon");
    encrypted[8] = '\x01';  // Telix's flag for an encrypted directory
    write_file("encrypted.fon", encrypted);
    ASSERT_TRUE(fs::create_directory(path("sub")));
    // After -- the word -x is a file's name and no option, and a single - is a file's name too,
    // not standard input. /dev/zero has no end, so the reading has to stop at a limit: 64 + 65535
    // * 86 = 5636074 bytes, the largest directory a 16-bit entry count allows.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } cases[] = {
        {{}, 2, usage},
        {{"out.fon", "out.fon"}, 2, usage},
        {{"--raw"}, 2, usage},
        {{"-x", "out.fon"}, 2, "kadrix-show: unknown option -x\n" + usage},
        {{"--settings", "a", "b"}, 2, usage},
        {{"missing.fon"}, 1, "kadrix-show: missing.fon: can not open the file: No such file or directory\n"},
        {{"--", "-x"}, 1, "kadrix-show: -x: can not open the file: No such file or directory\n"},
        {{"-"}, 1, "kadrix-show: -: can not open the file: No such file or directory\n"},
        {{"sub"}, 1, "kadrix-show: sub: can not read the file: Is a directory\n"},
        {{"encrypted.fon"},
         1,
         "kadrix-show: encrypted.fon: encrypted by Telix (header byte 8 is set); turn the encryption off in Telix "
         "first\n"},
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

// The help must begin with the usage text and go on to mention both --settings and --raw.
TEST_F(ShowTest, HelpGoesToStandardOutput)
{
    for (const char* option : {"--help", "-h"}) {
        SCOPED_TRACE(option);
        RunResult r = show({option});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, usage.size()), usage);
        EXPECT_NE(r.out.find("--settings"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--raw"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
        // Help comes first, whatever else the command line holds.
        RunResult with_more = show({"out.fon", option, "-x"});
        EXPECT_EQ(with_more.status, 0);
        EXPECT_EQ(with_more.out, r.out);
    }
}

// Values that have no name are shown as numbers with their allowed range, and the run still
// succeeds. Only the heading is changed here, so the boards now differ from the default; the
// comparison stops before the table for that reason.
TEST_F(ShowTest, SettingsWithoutNamesAreShownAsNumbers)
{
    // The heading (the second entry) holds the directory's default; its
    // line settings start at byte 42.
    std::string bytes = read_file("out.fon");
    // Entry 1 counted from 0 starts at 64 + 86 = 150, so its speed is byte 192 of the file.
    const std::size_t at = 64 + 1 * 86;
    bytes[at + 42] = 9;       // baud_index
    bytes[at + 43] = 5;       // parity
    bytes[at + 66] = 6;       // terminal
    bytes[at + 67] = '\x1B';  // protocol
    bytes[at + 68] = '\xA5';  // toggles
    // 0xA5 has bits 0, 2, 5 and 7 set: bit 0 turns local echo to Y, bit 2 turns Received BS to N,
    // and bits 5 and 7 have no toggle and are shown together as 0xA0.
    write_file("odd.fon", bytes);
    RunResult r = show({"odd.fon"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find("   #")),
              "Entries: 6\n"
              "Line settings: baud index 9 (outside 0-8), parity 5 (outside 0-4), 8 data bits, stop bits 1, "
              "terminal 6 (outside 0-5), protocol \\x1B\n"
              "Toggles: Local echo: Y, Add line feed: N, Received BS: N, On BS send BS (Y) or DEL (N): Y, "
              "Strip high bits: N, other bits 0xA0 (outside bits 0-4)\n");
}

/// A line setting's byte (at its offset in an entry), and how the summary
/// shows it: in the line of the directory's default (counted from 0) and
/// as a board's own setting.
struct SettingCase {
    // Counted from the start of the 86-byte entry, not of the file.
    std::size_t offset;
    std::uint8_t value;
    // 1 for the line settings, 2 for the toggles, as positions in summary.
    std::size_t line;
    // The whole line that takes the place of the old one, without a line end.
    std::string text;
    // Names just the settings that differ from the default, so it is shorter than text: 0x04 in
    // the toggles gives "Received BS: N" here and all five toggles there.
    std::string board;
};

// The part before the protocol, shared by the protocol cases. It has to be defined before
// setting_cases, which reads it during initialisation.
const std::string settings_line = "Line settings: 2400 baud, parity None, 8 data bits, stop bits 1, ANSI-BBS, ";

// Two tests run through this table: one changes the heading and both boards, the other a single
// board. The values sit at the edges of each range, such as speed 8 (the last with a name) and 9.
// In the toggles 0x0C sets bits 2 and 3, which both mean N, and 0x21 is local echo plus the unused
// bit 0x20.
const SettingCase setting_cases[] = {
    {42, 8, 1, "Line settings: 115200 baud, parity None, 8 data bits, stop bits 1, ANSI-BBS, protocol Z",
     "115200 baud"},
    {42, 9, 1, "Line settings: baud index 9 (outside 0-8), parity None, 8 data bits, stop bits 1, ANSI-BBS, protocol Z",
     "baud index 9 (outside 0-8)"},
    {43, 4, 1, "Line settings: 2400 baud, parity Space, 8 data bits, stop bits 1, ANSI-BBS, protocol Z",
     "parity Space"},
    {43, 5, 1, "Line settings: 2400 baud, parity 5 (outside 0-4), 8 data bits, stop bits 1, ANSI-BBS, protocol Z",
     "parity 5 (outside 0-4)"},
    {44, 7, 1, "Line settings: 2400 baud, parity None, 7 data bits, stop bits 1, ANSI-BBS, protocol Z", "7 data bits"},
    {44, 6, 1, "Line settings: 2400 baud, parity None, 6 data bits (outside 7-8), stop bits 1, ANSI-BBS, protocol Z",
     "6 data bits (outside 7-8)"},
    {44, 9, 1, "Line settings: 2400 baud, parity None, 9 data bits (outside 7-8), stop bits 1, ANSI-BBS, protocol Z",
     "9 data bits (outside 7-8)"},
    {45, 0, 1, "Line settings: 2400 baud, parity None, 8 data bits, stop bits 0 (outside 1-2), ANSI-BBS, protocol Z",
     "stop bits 0 (outside 1-2)"},
    {45, 2, 1, "Line settings: 2400 baud, parity None, 8 data bits, stop bits 2, ANSI-BBS, protocol Z", "stop bits 2"},
    {45, 3, 1, "Line settings: 2400 baud, parity None, 8 data bits, stop bits 3 (outside 1-2), ANSI-BBS, protocol Z",
     "stop bits 3 (outside 1-2)"},
    {66, 0, 1, "Line settings: 2400 baud, parity None, 8 data bits, stop bits 1, TTY, protocol Z", "TTY"},
    {66, 5, 1, "Line settings: 2400 baud, parity None, 8 data bits, stop bits 1, ANSI, protocol Z", "ANSI"},
    {66, 6, 1, "Line settings: 2400 baud, parity None, 8 data bits, stop bits 1, terminal 6 (outside 0-5), protocol Z",
     "terminal 6 (outside 0-5)"},
    {67, 'X', 1, settings_line + "protocol X", "protocol X"},
    {67, 0x7F, 1, settings_line + "protocol \\x7F", "protocol \\x7F"},
    {68, 0x13, 2,
     "Toggles: Local echo: Y, Add line feed: Y, Received BS: Y, On BS send BS (Y) or DEL (N): Y, "
     "Strip high bits: Y",
     "Local echo: Y, Add line feed: Y, Strip high bits: Y"},
    {68, 0x0C, 2,
     "Toggles: Local echo: N, Add line feed: N, Received BS: N, On BS send BS (Y) or DEL (N): N, "
     "Strip high bits: N",
     "Received BS: N, On BS send BS (Y) or DEL (N): N"},
    {68, 0x04, 2,
     "Toggles: Local echo: N, Add line feed: N, Received BS: N, On BS send BS (Y) or DEL (N): Y, "
     "Strip high bits: N",
     "Received BS: N"},
    {68, 0xE0, 2,
     "Toggles: Local echo: N, Add line feed: N, Received BS: Y, On BS send BS (Y) or DEL (N): Y, "
     "Strip high bits: N, other bits 0xE0 (outside bits 0-4)",
     "other bits 0xE0 (outside bits 0-4)"},
    {68, 0x21, 2,
     "Toggles: Local echo: Y, Add line feed: N, Received BS: Y, On BS send BS (Y) or DEL (N): Y, "
     "Strip high bits: N, other bits 0x20 (outside bits 0-4)",
     "Local echo: Y, other bits 0x20 (outside bits 0-4)"},
};

// The entries of out.fon, counted from 0: the heading, and the two boards.
constexpr std::size_t heading_entry = 1, alpha_entry_at = 4, far_entry_at = 5;

// Takes bytes by value, so the caller's text stays as it was and calls can be chained. Entry 4 and
// offset 71 give 64 + 4 * 86 + 71 = 479. The position must lie inside bytes, as the index is not
// checked.
std::string with_entry_byte(std::string bytes, std::size_t entry, std::size_t offset, std::uint8_t value)
{
    bytes[64 + entry * 86 + offset] = static_cast<char>(value);
    return bytes;
}

TEST_F(ShowTest, ValuesOutsideTheFormatAreFlaggedInPlace)
{
    // One byte changed at a time in the heading and in both boards alike:
    // the directory's default is then the changed value, and only the line
    // that shows it changes; the run still succeeds.
    for (const SettingCase& c : setting_cases) {
        SCOPED_TRACE("byte " + std::to_string(c.offset) + " = " + std::to_string(c.value));
        std::string bytes = read_file("out.fon");
        // Changing the heading alone would make both boards differ from the new default and add a
        // Settings column. With all three alike, the rest of the summary stays the same.
        for (std::size_t entry : {heading_entry, alpha_entry_at, far_entry_at})
            bytes = with_entry_byte(bytes, entry, c.offset, c.value);
        write_file("changed.fon", bytes);
        RunResult r = show({"changed.fon"});
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(with_lines(summary, {{c.line, c.text}}), r.out);
        EXPECT_EQ(r.err, "");
    }
}

// Byte 71 of an entry is the dial prefix, allowed from 1 to 4. It is not among the settings
// compared with the default, so no Settings column appears. A flagged value is wider than its
// column and pushes Info to the right, two blanks after it.
TEST_F(ShowTest, DialPrefixOutsideItsRangeIsFlagged)
{
    struct Case {
        std::uint8_t value;
        std::string line;
    } cases[] = {
        {0, "   5  phone      Alpha BBS                  1234567            0 (outside 1-4)  21, 09"},
        {4, "   5  phone      Alpha BBS                  1234567            4     21, 09"},
        {5, "   5  phone      Alpha BBS                  1234567            5 (outside 1-4)  21, 09"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        write_file("changed.fon", with_entry_byte(read_file("out.fon"), alpha_entry_at, 71, c.value));
        RunResult r = show({"changed.fon"});
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(with_lines(summary, {{8, c.line}}), r.out);
        EXPECT_EQ(r.err, "");
    }
}

const std::string heading_row = "   #  Kind       Name                       Number             Dial  Info";
const std::string alpha_line = "   5  phone      Alpha BBS                  1234567            1     21, 09";
const std::string far_line = "   6  phone      Far\\x01Away                8W8123151701       1     9, None";

// Far Away keeps the default, so its line must stay as it is in summary, without blanks at its
// end, although the column now exists.
TEST_F(ShowTest, BoardsShowTheSettingsInWhichTheyDifferFromTheDefault)
{
    // One byte of the first board changed: the heading still holds the
    // directory's default, and the board's line shows what differs.
    for (const SettingCase& c : setting_cases) {
        SCOPED_TRACE("byte " + std::to_string(c.offset) + " = " + std::to_string(c.value));
        write_file("changed.fon", with_entry_byte(read_file("out.fon"), alpha_entry_at, c.offset, c.value));
        RunResult r = show({"changed.fon"});
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(
            with_lines(summary, {{3, heading_row + "            Settings"}, {8, alpha_line + "          " + c.board}}),
            r.out);
        EXPECT_EQ(r.err, "");
    }

    // Beside the user's columns, after the last call.
    std::string bytes = with_entry_byte(read_file("out.fon"), alpha_entry_at, 42, 5);
    // Sets the number of calls to 7, low byte first. The count of 2 is needed because the text
    // holds a zero byte, where a plain C string would end.
    bytes.replace(64 + alpha_entry_at * 86 + 64, 2, "\x07\x00", 2);
    write_file("changed.fon", bytes);
    RunResult r = show({"changed.fon"});
    EXPECT_EQ(r.status, 0);
    // One entry with calls brings in all three user columns: Alpha's empty script and date become
    // blanks so that its speed lands under Settings, and Far Away, which was not changed, shows 0
    // calls.
    EXPECT_BYTES_EQ(with_lines(summary, {{3, heading_row + "            Script        Calls  Last call  Settings"},
                                         {8, alpha_line + "                            7             19200 baud"},
                                         {9, far_line + std::string(27, ' ') + "0"}}),
                    r.out);
}

TEST_F(ShowTest, WithoutAnAgreedDefaultEveryBoardShowsItsSettings)
{
    // With no default to compare with, a board lists its settings in full, including the toggles
    // that are at their shipped values.
    const std::string shipped_board_settings =
        "2400 baud, parity None, 8 data bits, stop bits 1, ANSI-BBS, protocol Z, Local echo: N, Add line feed: N, "
        "Received BS: Y, On BS send BS (Y) or DEL (N): Y, Strip high bits: N";
    const std::string none = "Line settings: (none: headings absent or disagree)";

    // Two headings that disagree on the speed.
    write_file("two.lst", list_with({row("\xCD Moscow \xCD", "xxx-xxxx"), row("Alpha BBS", "095-123-4567"),
                                     row("\xCD Piter \xCD", "xxx-xxxx"), row("Neva BBS", "095-765-4321")}));
    ASSERT_EQ(run({"two.lst", "two.fon"}, here()).status, 0);
    // The first heading takes entries 0 to 3, Alpha is 4, and the second heading takes 5 to 10
    // with two blanks before its separator, which puts its own entry at 8. Speed 4 is 9600 baud
    // against the first heading's 2400.
    write_file("two.fon", with_entry_byte(read_file("two.fon"), 8, 42, 4));
    RunResult r = show({"two.fon"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = lines_of(r.out);
    // Three lines above the entries and 12 entries. Without an agreed default there is no Toggles
    // line, so entry n counted from 1 is on line n + 2.
    ASSERT_EQ(lines.size(), 15u) << r.out;
    EXPECT_EQ(lines[1], none);
    EXPECT_EQ(lines[2], heading_row + "            Settings");
    EXPECT_EQ(lines[7], "   5  phone      Alpha BBS                  1234567            1     21, 09          " +
                            shipped_board_settings);
    EXPECT_EQ(lines[8], "   6  blank");
    EXPECT_EQ(lines[14], "  12  phone      Neva BBS                   7654321            1     21, 09          " +
                             shipped_board_settings);

    // No heading at all: the two boards alone, one of them set to 19200.
    LineSettings fast;
    fast.baud_index = 5;
    // Built by hand, as this needs a directory with boards and no heading. Alpha BBS gets the
    // default line settings of entry_bytes, which the expected text shows to be the shipped ones.
    write_file("plain.fon", header_bytes(2) + entry_bytes("Alpha BBS", "1234567", "21, 09", 1) +
                                entry_bytes("Fast BBS", "7654321", "", 2, fast));
    r = show({"plain.fon"});
    EXPECT_EQ(r.status, 0);
    // substr(4) drops "2400" from the shipped text, so 19200 in front gives "19200 baud, parity
    // None" and so on.
    EXPECT_BYTES_EQ("Entries: 2\n" + none + "\n" + heading_row + "            Settings\n" +
                        "   1  phone      Alpha BBS                  1234567            1     21, 09          " +
                        shipped_board_settings + "\n" +
                        "   2  phone      Fast BBS                   7654321            2                     " +
                        "19200" + shipped_board_settings.substr(4) + "\n",
                    r.out);
}

// Tests both sides of the limit: 1000 entries get no remark, 1001 do. The remark is no failure, so
// the status stays 0 and standard error stays empty.
TEST_F(ShowTest, MoreEntriesThanTelixReadsAreFlagged)
{
    struct Case {
        std::uint16_t entries;
        std::string first_line;
    } cases[] = {
        {1000, "Entries: 1000"},
        {1001, "Entries: 1001 (over 1000: Telix reads the first 1000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        std::string bytes = header_bytes(c.entries);
        for (int i = 0; i < c.entries; ++i)
            bytes += entry_bytes("Board", "1234567", "", 1);
        write_file("many.fon", bytes);
        RunResult r = show({"many.fon"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line);
        // No heading: one line says there is no default.
        EXPECT_EQ(lines_of(r.out).size(), 3u + c.entries);
        EXPECT_EQ(r.err, "");
    }
}

// The list is a table with a middle and a bottom border and no rows, which converts with status 0
// to a directory of no entries. Even then the column heads are printed, without a Settings column.
TEST_F(ShowTest, EmptyDirectoryHasNoDefault)
{
    write_file("empty.lst", "\xC3\xC4\r\n\xC0\xC4\r\n");
    ASSERT_EQ(run({"empty.lst", "empty.fon"}, here()).status, 0);
    RunResult r = show({"empty.fon"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Entries: 0\nLine settings: (none: headings absent or disagree)\n" + heading_row + "\n");
}

// Ties the names printed by --settings to the questions of the converter's own dialogue, so that
// renaming one without the other fails here. The first half needs no setsid and has run before the
// test can be skipped.
TEST_F(ShowTest, SettingsOfAnExecutableAreShownAsTheDialogueNamesThem)
{
    RunResult r = show({"--settings", kadrix_path()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Executable: " + kadrix_path() + "\n" + shipped_settings);
    EXPECT_EQ(r.err, "");

    // Each name is the one kadrix /C asks with. Without a terminal (in a
    // session of its own) and with no input, the dialogue keeps everything.
    std::string setsid = find_on_path("setsid");
    if (setsid.empty())
        GTEST_SKIP() << "setsid is not installed (Debian: util-linux)";
    RunOptions options = here();
    options.program = setsid;
    // Uses a copy, since the dialogue works on the settings stored in the executable it runs from,
    // and the build's own must stay as shipped. With -w setsid waits for the program and returns
    // its status, which the next check needs.
    RunResult dialogue = run_program({"-w", kadrix_copy("kadrix"), "/C"}, options);
    ASSERT_EQ(dialogue.status, 0) << dialogue.out << dialogue.err;
    for (const std::string& line : lines_of(shipped_settings)) {
        // Cuts at the last ": ", so the name stays whole and only the value goes: "Your modem
        // speed: 2 - 2400 baud" becomes "Your modem speed".
        std::string name = line.substr(0, line.rfind(": "));
        SCOPED_TRACE(name);
        EXPECT_NE(dialogue.out.find(name), std::string::npos) << dialogue.out;
    }
}

// The block holds the two prefix numbers at 0 and 1, the local code in 10 bytes from 2, the
// long-distance text in 10 bytes from 12, and single bytes from 22 to 28 for speed, parity, data
// bits, stop bits, terminal, protocol and toggles.
TEST_F(ShowTest, StoredSettingsOutsideTheFormatAreFlaggedInPlace)
{
    // Bytes of the stored block (29 bytes: see settings_block.h) changed;
    // the lines are counted from the one that names the executable.
    const std::string not_dialled = "Phone prefix for long calls: 8W (not dialled: the two Telix prefixes differ)";
    struct Case {
        std::size_t at;
        // A std::string keeps its length, so a patch can hold zero bytes when it is built with a
        // count.
        std::string patch;
        std::map<std::size_t, std::string> lines;
    } cases[] = {
        {0, "\x02", {{1, "Telix prefix for local calls: 2"}, {4, not_dialled}}},
        {0, std::string(1, '\0'), {{1, "Telix prefix for local calls: 0 (outside 1-4)"}, {4, not_dialled}}},
        {1, "\x05", {{2, "Telix prefix for long calls: 5 (outside 1-4)"}, {4, not_dialled}}},
        {0, "\x03\x03", {{1, "Telix prefix for local calls: 3"}, {2, "Telix prefix for long calls: 3"}}},
        {0,
         std::string("\x02\x03\0\0", 4),
         {{1, "Telix prefix for local calls: 2"},
          {2, "Telix prefix for long calls: 3"},
          {3, "Your local code: (empty)"},
          {4, not_dialled}}},
        {12, std::string(1, '\0'), {{4, "Phone prefix for long calls: (empty)"}}},
        {2, "(044)", {{3, "Your local code: (044) (not only dial characters)"}}},
        {2, "\x01", {{3, "Your local code: \\x0195 (not only dial characters)"}}},
        {2, "1234567890", {{3, "Your local code: 1234567890 (longer than 9)"}}},
        {22, "\x08", {{5, "Your modem speed: 8 - 115200 baud"}}},
        {22, "\x09", {{5, "Your modem speed: 9 (outside 0-8)"}}},
        {23, "\x04", {{6, "Parity: 4 - Space"}}},
        {23, "\x05", {{6, "Parity: 5 (outside 0-4)"}}},
        {24, "\x07", {{7, "Data bits: 7"}}},
        {24, "\x06", {{7, "Data bits: 6 (outside 7-8)"}}},
        {25, std::string(1, '\0'), {{8, "Stop bits: 0 (outside 1-2)"}}},
        {25, "\x02", {{8, "Stop bits: 2"}}},
        {26, "\x05", {{9, "Terminal emulation: 5 - ANSI"}}},
        {26, "\x06", {{9, "Terminal emulation: 6 (outside 0-5)"}}},
        {27, "X", {{10, "Default protocol: X"}}},
        {28, "\x13", {{11, "Local echo: Y"}, {12, "Add line feed: Y"}, {15, "Strip high bits: Y"}}},
        {28, "\x0C", {{13, "Received BS: N"}, {14, "On BS send BS (Y) or DEL (N): N"}}},
        {28, "\xE1", {{11, "Local echo: Y"}, {16, "Other toggle bits: 0xE0 (outside bits 0-4)"}}},
    };
    // The copy gets the same name in each case, so this base text with its path can be made once.
    const std::string shipped = "Executable: " + path("kadrix") + "\n" + shipped_settings;
    for (const Case& c : cases) {
        SCOPED_TRACE("at " + std::to_string(c.at) + ": " + ::testing::PrintToString(c.patch));
        std::string exe = kadrix_copy("kadrix", c.at, c.patch);
        RunResult r = show({"--settings", exe});
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(with_lines(shipped, c.lines), r.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ShowTest, StoredTextsAreInTheLocalesCharacterSet)
{
    // Byte 27 of the block is the protocol. 0x8C is the letter in code page 866, which becomes two
    // bytes in UTF-8 and stays one with --raw or in the C locale.
    std::string exe = kadrix_copy("kadrix", 27, "\x8C");  // protocol М
    struct Case {
        const char* lc_all;
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {"C.UTF-8", {"--settings", exe}, "Default protocol: М"},
        {"C.UTF-8", {"--raw", "--settings", exe}, "Default protocol: \x8C"},
        {"C", {"--settings", exe}, "Default protocol: \x8C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lc_all + (" " + ::testing::PrintToString(c.args)));
        ScopedEnv lc_all("LC_ALL", c.lc_all);
        RunResult r = show(c.args);
        EXPECT_EQ(r.status, 0);
        // The path stays as it is; only the stored bytes are converted.
        EXPECT_BYTES_EQ(with_lines("Executable: " + exe + "\n" + shipped_settings, {{10, c.line}}), r.out);
    }
}

// The search goes through PATH in order and takes the first kadrix that can be executed, passing
// over an empty folder and a file without execute permission. An empty element, as in "a::b" or
// after a last colon, stands for the current directory.
TEST_F(ShowTest, SettingsWithoutAPathAreThoseOfTheFirstKadrixOnPath)
{
    ASSERT_TRUE(fs::create_directory(path("empty")));
    ASSERT_TRUE(fs::create_directory(path("first")));
    ASSERT_TRUE(fs::create_directory(path("second")));
    write_file("first/kadrix", "not executable");
    // This copy and the one in the current directory get different speeds, 9600 and 19200, so the
    // output shows which of them was really read and not just which path was printed.
    std::string second = kadrix_copy("second/kadrix", 22, "\x04");  // 9600 baud
    const std::string second_settings =
        "Executable: " + second + "\n" + with_lines(shipped_settings, {{4, "Your modem speed: 4 - 9600 baud"}});
    kadrix_copy("kadrix", 22, "\x05");  // 19200 baud, in the current directory
    const std::string here_settings =
        "Executable: ./kadrix\n" + with_lines(shipped_settings, {{4, "Your modem speed: 5 - 19200 baud"}});
    struct Case {
        std::optional<std::string> path;
        int status;
        std::string out, err;
    } cases[] = {
        {path("empty") + ":" + path("first") + ":" + path("second"), 0, second_settings, ""},
        {path("empty") + ":" + path("first"), 1, "",
         "kadrix-show: no kadrix on PATH; name the executable: kadrix-show --settings FILE\n"},
        {path("empty") + "::" + path("second"), 0, here_settings, ""},
        {path("second") + ":", 0, second_settings, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.value_or("(unset)"));
        ScopedEnv env("PATH", c.path);
        RunResult r = show({"--settings"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// The end of the message, after the file's name and ": ". It is shared by the cases for a device,
// a pipe and a FIFO.
const std::string not_regular = "not a regular file (settings are read from an executable file on disk)\n";

// Each kind of file has its own reason: a folder is reported as one that can not be read, a device
// as not regular, and a regular file of another kind as having no settings block, even when it is
// a valid directory such as out.fon.
TEST_F(ShowTest, FilesWithoutStoredSettingsAreRefused)
{
    ASSERT_TRUE(fs::create_directory(path("sub")));
    write_file("script", "#!/bin/sh\n");
    struct Case {
        std::string file;
        std::string err;
    } cases[] = {
        {"missing", "kadrix-show: missing: can not open the file: No such file or directory\n"},
        {"sub", "kadrix-show: sub: can not read the file: Is a directory\n"},
        {"out.fon", "kadrix-show: out.fon: not a kadrix executable (no settings block in it)\n"},
        {"script", "kadrix-show: script: not a kadrix executable (no settings block in it)\n"},
        // kadrix-show links no settings block of its own.
        {kadrix_show, "kadrix-show: " + kadrix_show + ": not a kadrix executable (no settings block in it)\n"},
        {"/dev/null", "kadrix-show: /dev/null: " + not_regular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RunResult r = show({"--settings", c.file});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(ShowTest, ShowHasNoSettingsSection)
{
    // Shows that the lookup does find a block where there is one; without this the next check
    // would also pass if settings_offset found nothing anywhere.
    EXPECT_TRUE(settings_offset(kadrix_path()));
    EXPECT_FALSE(settings_offset(kadrix_show)) << "kadrix-show links the stored settings block";
}

TEST_F(ShowTest, SettingsOfAPipeOrFifoAreRefusedAsNotARegularFile)
{
    // The bytes of a converter through a pipe: refused for what the pipe is,
    // not for what it holds.
    std::string bash = find_on_path("bash");
    ASSERT_FALSE(bash.empty());
    RunOptions options = here();
    options.program = bash;
    RunResult piped = run_program({"-c", "exec \"$0\" --settings <(cat \"$1\")", kadrix_show, kadrix_path()}, options);
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "");
    // The number after /dev/fd/ may vary, so the message is checked in two parts. The first 21
    // characters are "kadrix-show: " (13) and "/dev/fd/" (8).
    EXPECT_EQ(piped.err.substr(0, 21), "kadrix-show: /dev/fd/") << piped.err;
    // Searching from 13 passes the ": " after the program's name and finds the one after the path;
    // 2 more skip it.
    EXPECT_EQ(piped.err.substr(piped.err.find(": ", 13) + 2), not_regular) << piped.err;

    // A FIFO is not opened (which would wait for a writer).
    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    RunResult fifo = show({"--settings", "fifo"});
    // A program that opened the FIFO would hang until the run's time limit, which this reports as
    // such.
    EXPECT_FALSE(fifo.timed_out);
    EXPECT_EQ(fifo.status, 1);
    EXPECT_EQ(fifo.err, "kadrix-show: fifo: " + not_regular);
}

// The version is told on standard error and in the status only; the entries are still printed in
// full.
TEST_F(ShowTest, OtherVersionsAreShownAndFail)
{
    struct Case {
        std::uint16_t version;
        int status;
        std::string err;
    } cases[] = {
        {1, 0, ""},
        {0, 1, "kadrix-show: v.fon: header version 0 (a dialing directory is version 1)\n"},
        {2, 1, "kadrix-show: v.fon: header version 2 (a dialing directory is version 1)\n"},
        {7, 1, "kadrix-show: v.fon: header version 7 (a dialing directory is version 1)\n"},
        {0x0100, 1, "kadrix-show: v.fon: header version 256 (a dialing directory is version 1)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::string bytes = read_file("out.fon");
        // Bytes 4 and 5 hold the version, low byte first. 0x0100 becomes 00 01 and must read as
        // 256: a reader that swapped the bytes would take it for 1 and accept it.
        bytes[4] = static_cast<char>(c.version & 0xFF);
        bytes[5] = static_cast<char>(c.version >> 8);
        write_file("v.fon", bytes);
        RunResult r = show({"v.fon"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_BYTES_EQ(summary, r.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// A script, a date or a number of calls in one entry brings in all three columns. The script has
// 12 bytes from 46, the date 6 from 58 and the calls 2 from 64.
TEST_F(ShowTest, UserDataIsShownInColumnsWhenAnyEntryHoldsIt)
{
    // Fields as Telix leaves them: a script, a last call date, calls.
    struct Patch {
        // The entry is counted from 0, so 4 is Alpha BBS and 5 is Far Away; the offset is counted
        // within the entry.
        std::size_t entry, offset;
        std::string bytes;
    };
    const std::string heading_line =
        "   #  Kind       Name                       Number             Dial  Info"
        "            Script        Calls  Last call\n";
    const std::string alpha = "   5  phone      Alpha BBS                  1234567            1     21, 09";
    const std::string far = "   6  phone      Far\\x01Away                8W8123151701       1     9, None";
    // The part that is the same in each case: separators, heading and blank hold no user data, so
    // their lines end where they do in summary.
    auto head = [&](std::string rest) {
        return "Entries: 6\n" + line_settings + heading_line + "   1  separator\n" +
               "   2  heading    \x8C\xAE\xE1\xAA\xA2\xA0                     XXX-XXXX\n" + "   3  separator\n" +
               "   4  blank\n" + rest;
    };
    // 2C 01 is 0x012C, so 300 calls, and FF FF is 65535, which shows that the number has no sign.
    // "12/25 " keeps its blank before the remark, and six zero bytes are shown as escapes, not
    // taken for an empty date. ABCDEFGHIJKL fills its field, so reading must stop after 12 bytes
    // and not run into the date.
    struct Case {
        std::vector<Patch> patches;
        std::string out;
    } cases[] = {
        {{{4, 46, "LOGIN.SLT"}, {4, 58, "122526"}, {4, 64, std::string("\x2C\x01", 2)}},
         head(alpha + "          LOGIN.SLT       300  122526\n" + far + std::string(27, ' ') + "0\n")},
        // Calls alone, all 16 bits of them.
        {{{5, 64, "\xFF\xFF"}},
         head(alpha + "                            0\n" + far + std::string(23, ' ') + "65535\n")},
        // A date that is neither six digits nor six spaces is flagged; a
        // script that fills its field has no zero after it.
        {{{4, 58, "12/25 "}, {5, 46, "ABCDEFGHIJKL"}},
         head(alpha + "                            0  12/25  (not six digits or six spaces)\n" + far +
              "         ABCDEFGHIJKL      0\n")},
        {{{4, 58, std::string(6, '\0')}},
         head(alpha + "                            0  \\x00\\x00\\x00\\x00\\x00\\x00 (not six digits or six spaces)\n" +
              far + std::string(27, ' ') + "0\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.patches.front().bytes));
        std::string bytes = read_file("out.fon");
        // Each patch is written over as many bytes as it holds, so the entries behind it do not
        // move. Alpha's script, for example, starts at 64 + 4 * 86 + 46 = 454.
        for (const Patch& p : c.patches)
            bytes.replace(64 + p.entry * 86 + p.offset, p.bytes.size(), p.bytes);
        write_file("user.fon", bytes);
        RunResult r = show({"user.fon"});
        EXPECT_EQ(r.status, 0);
        EXPECT_BYTES_EQ(c.out, r.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(ShowTest, UserDataOfOtherEntriesIsShownOnTheirLines)
{
    // A separator (entry 1) with calls and a heading (entry 2) with a script:
    // their lines get the columns; the blank (entry 4) has none.
    std::string bytes = read_file("out.fon");
    // The code counts entries from 0: entry 0 is the first separator, with its calls at byte 128,
    // and entry 1 is the heading, with its script at byte 196.
    bytes.replace(64 + 0 * 86 + 64, 2, "\x07\x00", 2);
    bytes.replace(64 + 1 * 86 + 46, 3, "A.S");
    write_file("user.fon", bytes);
    RunResult r = show({"user.fon"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 10u) << r.out;
    // A separator has no name or number, so 84 blanks take the place of the columns before Calls,
    // where the 7 stands right-aligned in 5 places.
    EXPECT_EQ(lines[4], "   1  separator" + std::string(84, ' ') + "    7");
    EXPECT_EQ(lines[5], "   2  heading    \x8C\xAE\xE1\xAA\xA2\xA0                     XXX-XXXX" +
                            std::string(33, ' ') + "A.S               0");
    // An entry without user data gets no padding and no 0 when it is a blank, unlike a phone,
    // which shows its 0 calls once the columns exist.
    EXPECT_EQ(lines[7], "   4  blank");
}

}  // namespace
}  // namespace kadrix::e2e
