// Tests of the configuration dialogue with answers and keys given by the test.
#include "settings/dialogue.h"

#include "settings/setting_names.h"

#include "platform/executable.h"
#include "scratch.h"
#include "support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>

namespace kadrix {
namespace {

using testing::bytes_of;
using testing::read_whole_file;
using testing::ScriptedConsole;
using testing::settings_offset;

// Returned by value, so a test can change its copy while the constant, and the values other tests
// compare with, stay as shipped.
SettingsBlock shipped() { return shipped_settings; }

/// The settings that ask_settings gives from current, which must go through.
SettingsBlock answered(ScriptedConsole& console, const SettingsBlock& current)
{
    DialogueResult<Answers> r = ask_settings(console, current);
    EXPECT_TRUE(r.ok()) << "stopped: " << static_cast<int>(r.failure().what);
    // The failed check above does not end the test, so current is handed back rather than reading
    // a value that a stopped dialogue does not have.
    return r.ok() ? r.value().settings : current;
}

/// How ask_settings from current stopped, which it must.
DialogueFailure stopped(ScriptedConsole& console, const SettingsBlock& current)
{
    DialogueResult<Answers> r = ask_settings(console, current);
    EXPECT_FALSE(r.ok()) << "went through";
    // The pair handed back when the dialogue went through matches no failure the callers expect,
    // so their own comparison fails as well.
    return r.ok() ? DialogueFailure{DialogueError::cannot_open, -1} : r.failure();
}

/// The answer of ask_yes_no, which must take one from the keyboard.
bool yes_no(ScriptedConsole& console, bool default_answer)
{
    DialogueResult<YesNo> r = ask_yes_no(console, default_answer);
    EXPECT_TRUE(r.ok());
    // A failed result has no answer to read. The opposite of the default is returned, so a test
    // that expects the default fails on its own comparison too.
    if (!r.ok())
        return !default_answer;
    // Enter and Esc also count as answers from the keyboard. This tells a default chosen by key
    // from the one given when there is no keyboard, which comes back with from_keyboard false.
    EXPECT_TRUE(r.value().from_keyboard);
    return r.value().yes;
}

// One empty line for each of the ten typed questions. An empty line keeps the current value, so a
// test can replace a single element by its question index and leave the other fields alone.
std::deque<std::string> empty_lines() { return std::deque<std::string>(10, ""); }
// One Enter for each of the five yes/no questions, which keeps the current toggles.
std::deque<std::string> enter_keys() { return std::deque<std::string>(5, "\r"); }

// The whole screen for the shipped settings. Each of the fifteen prompts ends in ": " and no
// heading does, since those end in ":" and a line break; the test of unwritable prompts finds the
// prompt ends that way. The four last questions begin with a line break because a key press,
// unlike a typed line, prints nothing and leaves the cursor on the prompt line.
constexpr std::string_view shipped_screen =
    "Telix prefix for local calls (1-4) [1]: "
    "Telix prefix for long calls (1-4) [1]: "
    "Your local code [095] : "
    "Phone prefix for long calls [8W] : "
    "Your modem speed :\n"
    "0 - 300    baud\n"
    "1 - 1200   baud\n"
    "2 - 2400   baud\n"
    "3 - 4800\t baud\n"
    "4 - 9600   baud\n"
    "5 - 19200  baud\n"
    "6 - 38400  baud\n"
    "7 - 57600  baud\n"
    "8 - 115200 baud\n"
    "\n"
    "Select (0-8) [2] : "
    "Parity :\n"
    "0 - None\n"
    "1 - Even\n"
    "2 - Odd\n"
    "3 - Mark\n"
    "4 - Space\n"
    "\n"
    "Select (0-4) [0] : "
    "Data bits (7,8) [8] : "
    "Stop bits (1,2) [1] : "
    "Terminal emulation:\n"
    "0 - TTY\n"
    "1 - ANSI-BBS\n"
    "2 - VT102\n"
    "3 - VT52\n"
    "4 - AVATAR\n"
    "5 - ANSI\n"
    "\n"
    "Select (0-5) [1] : "
    "Default protocol [Z] : "
    "Local echo (Y/N) [N] : "
    "\nAdd line feed (Y/N) [N] : "
    "\nReceived BS (Y/N) [Y] : "
    "\nOn BS send BS (Y) or DEL (N) [Y] : "
    "\nStrip high bits (Y/N) [N] : ";

// Pins the complete text, so any change to the wording, spacing or order of a prompt has to be
// made in shipped_screen too.
TEST(AskSettings, ShowsEveryQuestionWithTheShippedDefaults)
{
    ScriptedConsole console(empty_lines(), enter_keys());
    DialogueResult<Answers> r = ask_settings(console, shipped());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(console.out, shipped_screen);
    EXPECT_EQ(r.value().settings, shipped());
    EXPECT_TRUE(r.value().notes.empty()) << "empty answers and the default keys are taken as they are";
    EXPECT_TRUE(console.all_used());
    EXPECT_EQ(console.line_reads, 10);
}

TEST(AskSettings, StoresEachAnswerInItsField)
{
    // Three answers are stored in another form than typed: "(044)" loses its brackets and "k"
    // becomes 'K', while the n given for "On BS send BS" sets a bit. The lower-case w in "9w" is
    // kept.
    ScriptedConsole console({"3", "2", "(044)", "9w", "8", "4", "7", "2", "5", "k"}, {"y", "n", "y", "n", "y"});
    SettingsBlock s = answered(console, shipped());
    SettingsBlock want = shipped();
    want.local_prefix_no = 3;
    want.long_prefix_no = 2;
    // The code fields hold ten bytes: up to nine characters, then zeros to the end, so nothing of
    // a longer earlier code remains.
    want.local_code = {'0', '4', '4', 0, 0, 0, 0, 0, 0, 0};
    want.long_dial_prefix = {'9', 'w', 0, 0, 0, 0, 0, 0, 0, 0};
    want.baud_index = 8;
    want.parity = 4;
    want.data_bits = 7;
    want.stop_bits = 2;
    want.terminal = 5;
    want.protocol = 'K';
    // For the keys y, n, y, n, y: local echo and strip high bits are set by Y, the line feed bit
    // stays clear, the received BS bit stays clear because Y means clear there, and bs_sends_del
    // is set by N.
    want.toggles = toggle::local_echo | toggle::bs_sends_del | toggle::strip_high_bits;
    EXPECT_EQ(settings_to_bytes(s), settings_to_bytes(want));
    EXPECT_TRUE(console.all_used());
}

TEST(AskSettings, ShowsTheCurrentValuesAsDefaults)
{
    SettingsBlock s = shipped();
    s.local_prefix_no = 4;
    s.long_prefix_no = 200;  // out of range values from a changed executable are shown as they are
    // Nine characters are the most the field takes beside its closing zero, so this checks that
    // the longest code is shown whole.
    s.local_code = {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0};
    s.long_dial_prefix = {};
    s.baud_index = 8;
    s.protocol = 'X';
    // With the five question bits all set the defaults read Y, Y, N, N, Y, as the two BS questions
    // show a set bit as N.
    s.toggles = 0x1F;
    ScriptedConsole console(empty_lines(), enter_keys());
    s = answered(console, s);
    for (std::string_view part :
         {"Telix prefix for local calls (1-4) [4]: ", "Telix prefix for long calls (1-4) [200]: ",
          "Your local code [123456789] : ", "Phone prefix for long calls [] : ", "Select (0-8) [8] : ",
          "Default protocol [X] : ", "Local echo (Y/N) [Y] : ", "\nAdd line feed (Y/N) [Y] : ",
          "\nReceived BS (Y/N) [N] : ", "\nOn BS send BS (Y) or DEL (N) [N] : ", "\nStrip high bits (Y/N) [Y] : "}) {
        SCOPED_TRACE(std::string(part));
        EXPECT_NE(console.out.find(part), std::string::npos);
    }
    EXPECT_EQ(s.long_prefix_no, 200);  // an empty answer keeps even that
    EXPECT_EQ(s.toggles, 0x1F);
}

TEST(AskSettings, LocalPrefixAnswersAreReducedAndClamped)
{
    // The number is first cut to one byte and then brought into 1-4. So 256 becomes 0 and is
    // raised to 1, and -1 becomes 255 and is lowered to 4. Text without leading digits counts as 0
    // and gives 1, while "3xyz" gives its leading 3. A single blank is an answer, not an empty
    // line, so it gives 1 as well.
    struct Case {
        std::string answer;
        int expected;
    } cases[] = {{"7", 4}, {"0", 1}, {"260", 4}, {"256", 1}, {"-1", 4}, {"abc", 1}, {"3xyz", 3}, {"- 5", 1}, {" ", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        auto lines = empty_lines();
        lines[0] = c.answer;
        ScriptedConsole console(lines, enter_keys());
        SettingsBlock s = shipped();
        // Starts from 2, which no case expects, so an answer that was ignored cannot pass for one
        // that was stored.
        s.local_prefix_no = 2;
        s = answered(console, s);
        EXPECT_EQ(s.local_prefix_no, c.expected);
    }
}

TEST(AskSettings, AnswersToTheOtherFieldsFollowTheirRules)
{
    // Numbers outside a range go to its nearer end, as 5 data bits become 7. Code answers keep
    // their dial characters up to nine, so "-" or blanks empty the field, unlike an empty line.
    // The protocol is the first character typed, in upper case, and a leading blank counts as that
    // character.
    struct Case {
        std::size_t question;  // index of the answer line
        std::string answer;
        std::size_t offset;  // byte of the block that changes
        // Just the leading bytes of the field need listing, as the rest are taken from the shipped
        // block. Clearing "095" takes three zeros and clearing "8W" takes two.
        std::vector<std::uint8_t> expected;
    } cases[] = {
        {6, "5", 24, {7}},
        {6, "9", 24, {8}},
        {7, "0", 25, {1}},
        {7, "2", 25, {2}},
        {7, "3", 25, {2}},
        {2, "1234567890123", 2, {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0}},
        {2, "-", 2, {0, 0, 0}},
        {3, "   ", 12, {0, 0}},
        {2, "w12", 2, {'w', '1', '2', 0}},
        {9, "x", 27, {'X'}},
        {9, "zmodem", 27, {'Z'}},
        {9, "1", 27, {'1'}},
        {9, " x", 27, {' '}},
        {4, "9", 22, {8}},
        {5, "12", 23, {4}},
        {8, "-1", 26, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.question) + ": '" + c.answer + "'");
        auto lines = empty_lines();
        lines[c.question] = c.answer;
        ScriptedConsole console(lines, enter_keys());
        SettingsBytes got = settings_to_bytes(answered(console, shipped()));
        SettingsBytes want = shipped_settings_bytes();
        std::copy(c.expected.begin(), c.expected.end(), want.begin() + static_cast<std::ptrdiff_t>(c.offset));
        // Comparing the whole block also catches an answer that changes a neighbouring field.
        EXPECT_EQ(got, want);
    }
}

// Each answer not stored as typed gets one note, naming what was stored.
TEST(AskSettings, NotesEveryAnswerNotStoredAsTyped)
{
    // The check is on the number as typed, not on its low byte: 260 cut to a byte is 4, which is
    // in range, yet it gets a note. Blanks around an answer are left out of the quoted text, so "
    // 9 " reads 9, but an answer of blanks alone is shown in quotes. The escape character is
    // printed as "?", which keeps it from acting on the terminal.
    struct Case {
        std::size_t question;  // index of the answer line
        std::string answer;
        std::string note;  // its text; empty for none
    } cases[] = {
        {4, "9600", "speed: 9600 is not one of 0-8; stored 8 (115200 baud)"},
        {0, "x", "local prefix: x is not a number; stored 1"},
        {0, "7", "local prefix: 7 is not one of 1-4; stored 4"},
        {0, "260", "local prefix: 260 is not one of 1-4; stored 4"},
        {0, "-1", "local prefix: -1 is not one of 1-4; stored 4"},
        {0, " 9 ", "local prefix: 9 is not one of 1-4; stored 4"},
        {0, "3xyz", "local prefix: 3xyz is not a number; stored 3"},
        {0, " ", "local prefix: ' ' is not a number; stored 1"},
        {0, "- 5", "local prefix: - 5 is not a number; stored 1"},
        {1, "5", "long-distance prefix: 5 is not one of 1-4; stored 4"},
        {2, "1234567890123", "local code: 1234567890123 has more than 9 dial characters; stored 123456789"},
        {3, "8W8W8W8W8W", "long-distance text: 8W8W8W8W8W has more than 9 dial characters; stored 8W8W8W8W8"},
        {5, "5", "parity: 5 is not one of 0-4; stored 4 (Space)"},
        {5, "even", "parity: even is not a number; stored 0 (None)"},
        {6, "9", "data bits: 9 is not one of 7-8; stored 8"},
        {7, "0", "stop bits: 0 is not one of 1-2; stored 1"},
        {8, "12", "terminal: 12 is not one of 0-5; stored 5 (ANSI)"},
        {8, "\x1b[A", "terminal: ?[A is not a number; stored 0 (TTY)"},
        // Stored as typed, or as the question says it takes them: no note.
        {0, "2", ""},
        {0, " +2", ""},
        {0, "3 ", ""},
        {2, "(044)", ""},
        {2, "-", ""},
        {3, "   ", ""},
        {6, "7", ""},
        {9, "zmodem", ""},
        {9, " x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.question) + ": '" + c.answer + "'");
        auto lines = empty_lines();
        lines[c.question] = c.answer;
        ScriptedConsole console(lines, enter_keys());
        DialogueResult<Answers> r = ask_settings(console, shipped());
        ASSERT_TRUE(r.ok());
        const std::vector<AnswerNote>& notes = r.value().notes;
        if (c.note.empty()) {
            // The text after << is evaluated just when the check fails, so front() is not called
            // on an empty list.
            EXPECT_TRUE(notes.empty()) << answer_note_text(notes.front(), r.value().settings);
            continue;
        }
        // Has to be a fatal check, because notes[0] is read right after it.
        ASSERT_EQ(notes.size(), 1u);
        // A note points into setting_fields, whose first ten entries are in the order of the typed
        // questions, so the answer's index finds the field as well.
        EXPECT_EQ(notes[0].field, &setting_fields[c.question]);
        EXPECT_EQ(answer_note_text(notes[0], r.value().settings), c.note);
    }
}

TEST(AskSettings, NotesAnswersThatNeverCame)
{
    // Ended input is noted once, at the first question left without a line, and a missing keyboard
    // once for all five keys. In the last case three lines answer questions 0 to 2, so the input
    // ends at long-distance text, index 3. The note on the 9 comes first, since notes follow the
    // order of the questions.
    struct Case {
        std::deque<std::string> lines;
        std::deque<std::string> keys;
        std::vector<std::string> notes;
    } cases[] = {
        {{},
         enter_keys(),
         {"standard input ended before the answer for local prefix: it and the answers after it up to protocol keep "
          "their values"}},
        {{"", "", "", "", "", "", "", "", ""},
         enter_keys(),
         {"standard input ended before the answer for protocol: it keeps its value"}},
        {empty_lines(), {}, {"no keyboard to answer the yes/no questions: they keep their values"}},
        {{"9", "", ""},
         {},
         {"local prefix: 9 is not one of 1-4; stored 4",
          "standard input ended before the answer for long-distance text: it and the answers after it up to protocol "
          "keep their values",
          "no keyboard to answer the yes/no questions: they keep their values"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.notes));
        ScriptedConsole console(c.lines, c.keys);
        DialogueResult<Answers> r = ask_settings(console, shipped());
        ASSERT_TRUE(r.ok());
        std::vector<std::string> notes;
        for (const AnswerNote& n : r.value().notes)
            notes.push_back(answer_note_text(n, r.value().settings));
        EXPECT_EQ(notes, c.notes);
    }
}

TEST(SettingsSummary, NamesEveryStoredValue)
{
    EXPECT_EQ(settings_summary(shipped()),
              "local prefix 1, long-distance prefix 1, local code 095, long-distance text 8W, 2400 baud, parity None, "
              "8 data bits, stop bits 1, ANSI-BBS, protocol Z, local echo N, add line feed N, received BS Y, "
              "on BS send BS (Y) or DEL (N) Y, strip high bits N");
    SettingsBlock s = shipped();
    s.local_prefix_no = 2;
    s.long_prefix_no = 4;
    s.local_code = {'8', '1', '2', 0, 0, 0, 0, 0, 0, 0};
    // An empty code is named "(empty)", so that the summary does not show a gap.
    s.long_dial_prefix = {};
    s.baud_index = 0;
    s.parity = 3;
    s.data_bits = 7;
    s.stop_bits = 2;
    s.terminal = 0;
    // The summary prints the stored byte as it is. The upper-casing belongs to the question, so a
    // stored 'k' stays 'k' here.
    s.protocol = 'k';
    s.toggles = 0x1F;
    EXPECT_EQ(settings_summary(s),
              "local prefix 2, long-distance prefix 4, local code 812, long-distance text (empty), 300 baud, "
              "parity Mark, 7 data bits, stop bits 2, TTY, protocol k, local echo Y, add line feed Y, received BS N, "
              "on BS send BS (Y) or DEL (N) N, strip high bits Y");
}

TEST(SettingsSummary, FlagsValuesNoAnswerGives)
{
    // Kept from a changed executable by empty answers.
    SettingsBlock s = shipped();
    s.local_prefix_no = 0;
    s.long_prefix_no = 200;
    // A control byte inside a code is shown as "?", so the summary cannot send an escape sequence
    // to the terminal.
    s.local_code = {'0', '9', '\x1b', 0, 0, 0, 0, 0, 0, 0};
    s.baud_index = 9;
    s.parity = 5;
    s.data_bits = 6;
    s.stop_bits = 0;
    s.terminal = 6;
    // A byte outside printable ASCII is given in hex instead of as a character.
    s.protocol = 0xE0;
    // 0xA0 is bits 5 and 7, which belong to no question. The five question bits are clear and read
    // N, N, Y, Y, N, and the remainder is listed as other toggle bits.
    s.toggles = 0xA0;
    EXPECT_EQ(settings_summary(s),
              "local prefix 0 (outside 1-4), long-distance prefix 200 (outside 1-4), local code 09?, "
              "long-distance text 8W, speed 9 (outside 0-8), parity 5 (outside 0-4), data bits 6 (outside 7-8), "
              "stop bits 0 (outside 1-2), terminal 6 (outside 0-5), protocol 0xE0, local echo N, add line feed N, "
              "received BS Y, on BS send BS (Y) or DEL (N) Y, strip high bits N, other toggle bits 0xA0");
}

TEST(AskSettings, StoredZeroStopBitsAreShownAndKeptUntilAnswered)
{
    // An older copy offered stop bits 0 and 1; its 0 stays until the user answers.
    struct Case {
        // Typing 0 is not the same as pressing Enter: the empty line keeps the stored 0, while a
        // typed 0 is brought into 1-2 and gives 1. -1 becomes 255 as a byte and so gives 2.
        std::string answer;
        std::uint8_t expected;
    } cases[] = {{"", 0}, {"0", 1}, {"1", 1}, {"2", 2}, {"3", 2}, {"-1", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.answer + "'");
        auto lines = empty_lines();
        lines[7] = c.answer;
        ScriptedConsole console(lines, enter_keys());
        SettingsBlock s = shipped();
        s.stop_bits = 0;
        s = answered(console, s);
        EXPECT_NE(console.out.find("Data bits (7,8) [8] : Stop bits (1,2) [0] : Terminal emulation:\n"),
                  std::string::npos);
        EXPECT_EQ(s.stop_bits, c.expected);
    }
}

TEST(AskSettings, ToggleQuestionsShowAndStoreTheirBits)
{
    // Bits 0, 1 and 4 are set by Y; bits 2 and 3, the BS questions, are set by N. Hence yyyyy
    // gives 0x01 + 0x02 + 0x10 = 0x13 and nnnnn gives 0x04 + 0x08 = 0x0C. In the last row y, n, y,
    // n, y on 0x04 sets bit 0, clears bit 2 and sets bits 3 and 4, which makes 0x19.
    struct Case {
        std::uint8_t toggles;
        std::string keys;   // one key per question
        std::string shown;  // the five default letters
        std::uint8_t expected;
    } cases[] = {
        {0x00, "\r\r\r\r\r", "NNYYN", 0x00},
        {0x00, "yyyyy", "NNYYN", 0x13},
        {0x00, "nnnnn", "NNYYN", 0x0C},
        {0x00, "YYYYY", "NNYYN", 0x13},
        {0x00, "NNNNN", "NNYYN", 0x0C},
        {0x1F, "\r\r\r\r\r", "YYNNY", 0x1F},
        {0x1F, "\x1b\x1b\x1b\x1b\x1b", "YYNNY", 0x1F},
        {0x1F, "yyyyy", "YYNNY", 0x13},
        {0xE0, "yyyyy", "NNYYN", 0xF3},  // bits 5-7 are never touched
        {0xE0, "nnnnn", "NNYYN", 0xEC},
        {0xFF, "\r\r\r\r\r", "YYNNY", 0xFF},
        {0x04, "ynyny", "NNNYN", 0x19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys) + " on " + std::to_string(c.toggles));
        std::deque<std::string> keys;
        // Each key becomes a string of its own, so it arrives in a separate read as if pressed
        // alone.
        for (char k : c.keys)
            keys.emplace_back(1, k);
        ScriptedConsole console(empty_lines(), keys);
        SettingsBlock s = shipped();
        s.toggles = c.toggles;
        s = answered(console, s);
        EXPECT_EQ(s.toggles, c.expected);
        std::string shown;
        // printed_at_key holds the length of the output at each wait for a key, so the prompt's
        // end is there, and counting back from it finds the default letter.
        for (std::size_t at : console.printed_at_key)
            shown += console.out[at - 5];  // "[x] : " ends every prompt
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(AskYesNo, OtherKeysAreIgnoredAndPrintNothing)
{
    // An escape sequence arriving in one read is a single key to ignore, and so is Esc directly
    // followed by y. If its Esc were taken alone, the answer would be the default, false, and the
    // test would fail. A line feed is ignored too, as Enter arrives as a carriage return.
    ScriptedConsole console({}, {"a", "\x1b[A", "\n", " ", "\x1bOP", "\x1b[15~", "\x03", "\x1by", "y"});
    EXPECT_TRUE(yes_no(console, false));
    EXPECT_EQ(console.out, "");
    // Nine reads for nine keys: each ignored key leads to another wait, not to an answer.
    EXPECT_EQ(console.printed_at_key.size(), 9u);
    EXPECT_TRUE(console.all_used());
}

TEST(AskYesNo, KeysArrivingTogetherAreTakenInOrder)
{
    // One read may hold several keys. They are taken from the front: sequences and other letters
    // are skipped, and the first key that answers decides, so "ny" is no. Apart from the row
    // ending in Enter, the expected answer is the opposite of the default, so falling back to the
    // default would show.
    struct Case {
        std::string burst;
        bool default_answer, expected;
    } cases[] = {
        {"\x1b[Ay", false, true},       {"\x1b[An", true, false}, {"ab\x1b[1;5Cn", true, false},
        {"\x1b[A\x1b[B\r", true, true}, {"ny", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.burst));
        ScriptedConsole console({}, {c.burst});
        EXPECT_EQ(yes_no(console, c.default_answer), c.expected);
        EXPECT_TRUE(console.all_used());
    }
}

TEST(AskYesNo, EnterOrEscOrNoKeyboardGiveTheDefault)
{
    for (bool d : {false, true}) {
        for (std::string key : {"\r", "\x1b"}) {
            // The x comes first to show that an ignored key does not use up the question.
            ScriptedConsole console({}, {"x", key});
            EXPECT_EQ(yes_no(console, d), d);
        }
        ScriptedConsole no_keyboard({}, {});
        // Called directly, as yes_no insists on an answer from the keyboard and here there is
        // none.
        DialogueResult<YesNo> none = ask_yes_no(no_keyboard, d);
        ASSERT_TRUE(none.ok());
        EXPECT_EQ(none.value(), (YesNo{d, false}));
        // An empty read is no key, not an end of the keyboard.
        ScriptedConsole empty({}, {"", "n"});
        // With true as the default, false can come just from the n after the empty read.
        EXPECT_FALSE(yes_no(empty, true));
    }
}

TEST(AskSettings, EndedInputAndNoKeyboardKeepEveryValue)
{
    ScriptedConsole console({"3"}, {});  // one answer, then standard input ends
    SettingsBlock s = shipped();
    // Differs from the shipped toggles, so a dialogue that fell back to shipped values instead of
    // the current ones would be noticed.
    s.toggles = 0x05;
    DialogueResult<Answers> r = ask_settings(console, s);
    ASSERT_TRUE(r.ok());
    SettingsBlock want = shipped();
    want.local_prefix_no = 3;
    want.toggles = 0x05;
    EXPECT_EQ(r.value().settings, want);
    // The dialogue does not skip ahead when the input has ended: the remaining lines are still
    // asked for, and then the five keys.
    EXPECT_EQ(console.line_reads, 10);
    EXPECT_EQ(console.printed_at_key.size(), 5u);
    // Each says so once, at the question where it began.
    EXPECT_EQ(r.value().notes, (std::vector<AnswerNote>{{AnswerNote::Kind::input_ended, &setting_fields[1], ""},
                                                        {AnswerNote::Kind::no_keyboard, &setting_fields[10], ""}}));
}

// The fifteen waits of the dialogue: ten lines, then five keys. Where a
// prompt cannot be written or an answer cannot be read, the dialogue stops
// there: nothing more is asked, and the answers taken so far go nowhere.
TEST(AskSettings, StopsAtAPromptThatCannotBeWritten)
{
    // The screen up to the end of each prompt.
    std::vector<std::size_t> prompt_ends;
    {
        ScriptedConsole console(empty_lines(), enter_keys());
        (void)answered(console, shipped());
        // Collects the position just after each ": ", which is the length of the output once that
        // prompt is complete.
        for (std::size_t at = 0; at < shipped_screen.size(); ++at)
            if (shipped_screen.substr(at).starts_with(": "))
                prompt_ends.push_back(at + 2);
        ASSERT_EQ(prompt_ends.size(), 15u);
    }
    for (std::size_t i = 0; i < prompt_ends.size(); ++i) {
        SCOPED_TRACE("prompt " + std::to_string(i + 1));
        ScriptedConsole console(empty_lines(), enter_keys());
        // The limit is one byte short of the prompt's end, so the earlier prompts go out whole and
        // this one fails at its last byte.
        console.fail_output_after(prompt_ends[i] - 1);  // its last byte does not go out
        EXPECT_EQ(stopped(console, shipped()), (DialogueFailure{DialogueError::prompt_not_written, EPIPE}));
        // The console's out includes the byte that failed, so the text runs to the end of this
        // prompt, and nothing of the next one may follow.
        EXPECT_EQ(console.out, shipped_screen.substr(0, prompt_ends[i]));
        // The index i is also the number of waits finished before this prompt. For i = 3 three
        // lines were read and no key; for i = 12 all ten lines and two keys.
        EXPECT_EQ(console.line_reads, static_cast<int>(std::min<std::size_t>(i, 10)));
        EXPECT_EQ(console.printed_at_key.size(), i > 10 ? i - 10 : 0);
    }
}

TEST(AskSettings, StopsAtAnAnswerThatCannotBeRead)
{
    for (int wait = 1; wait <= 15; ++wait) {
        SCOPED_TRACE("wait " + std::to_string(wait));
        // Real changes as answers, so that a stopped dialogue has something to discard.
        ScriptedConsole console({"2", "3", "044", "", "5", "1", "7", "0", "3", "k"}, {"y", "y", "n", "n", "y"});
        if (wait <= 10)
            console.fail_line(wait);
        else
            console.fail_key(wait - 10);
        const DialogueFailure want{wait <= 10 ? DialogueError::line_not_read : DialogueError::key_not_read, EIO};
        EXPECT_EQ(stopped(console, shipped()), want);
        // The failing read is counted too: wait 4 gives four line reads, and wait 13 gives ten
        // line reads and three key waits.
        EXPECT_EQ(console.line_reads, std::min(wait, 10));
        EXPECT_EQ(console.printed_at_key.size(), static_cast<std::size_t>(std::max(wait - 10, 0)));
    }
}

/// A temporary directory holding a copy of this test program, whose file
/// carries a settings block like the real executable's.
class ConfigureOnFile : public testing::ScratchTest {
protected:
    void SetUp() override
    {
        // The base class has to be set up first, because the path of the copy lies in its scratch
        // directory.
        ScratchTest::SetUp();
        exe_ = path("kadrix");
        std::filesystem::copy_file(own_path(), exe_);
        // A mode that new files do not usually get, so a rewritten executable that lost it is easy
        // to tell.
        std::filesystem::permissions(exe_, std::filesystem::perms(0751));
        original_ = read_all(exe_);
        auto off = settings_offset(exe_);
        // The offset is read from the optional right below, and a fatal failure in SetUp also
        // keeps the test body from running.
        ASSERT_TRUE(off.has_value());
        offset_ = static_cast<std::size_t>(*off);
    }

    static std::vector<std::uint8_t> read_all(const std::string& path) { return bytes_of(read_whole_file(path)); }
    // The names come in no particular order, so a test that expects more than one has to sort
    // them.
    std::vector<std::string> files_in_dir() const
    {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        return names;
    }

    std::string exe_;
    std::vector<std::uint8_t> original_;
    std::size_t offset_ = 0;
};

TEST_F(ConfigureOnFile, WritesTheAnswersIntoTheBlockAndNothingElse)
{
    // After the third line the input ends, so the later typed fields keep the shipped values. The
    // second, empty line keeps its value as well.
    ScriptedConsole console({"2", "", "044"}, {"y", "\r", "\r", "n", "\r"});
    DialogueResult<Answers> r = configure(console, exe_, shipped());
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(console.out.ends_with("\nStrip high bits (Y/N) [N] : ")) << "run control reports the outcome";

    std::vector<std::uint8_t> now = read_all(exe_);
    // Checked first, as the block is patched at a fixed offset and must not make the file longer
    // or shorter.
    ASSERT_EQ(now.size(), original_.size());
    SettingsBlock want = shipped();
    want.local_prefix_no = 2;
    want.local_code = {'0', '4', '4', 0, 0, 0, 0, 0, 0, 0};
    want.toggles = toggle::local_echo | toggle::bs_sends_del;
    SettingsBytes block = settings_to_bytes(want);
    std::vector<std::uint8_t> expected = original_;
    std::copy(block.begin(), block.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset_));
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would try to print the bytes of both
    // executables when they differ.
    EXPECT_TRUE(now == expected) << "the file differs from the original outside the new block";
    EXPECT_EQ(r.value().settings, want);
    // The executable is the one file left, so no temporary copy stays behind.
    EXPECT_EQ(files_in_dir(), std::vector<std::string>{"kadrix"});
}

TEST_F(ConfigureOnFile, TheNewExecutableKeepsItsUnixMode)
{
#ifdef _WIN32
    GTEST_SKIP() << "Unix file modes: a Windows file has none";
#endif
    ScriptedConsole console({"2"}, {});
    ASSERT_TRUE(configure(console, exe_, shipped()).ok());
    // Makes sure that the file was rewritten; an untouched file would have kept its mode anyway.
    ASSERT_NE(read_all(exe_), original_);
    struct stat st;
    ASSERT_EQ(stat(exe_.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and leaves the permission, set-ID and sticky
    // bits.
    EXPECT_EQ(static_cast<unsigned>(st.st_mode & 07777), 0751u);
}

TEST_F(ConfigureOnFile, AnsweringNothingWritesTheSameBlockBack)
{
    ScriptedConsole console({}, {});
    // Starts from the settings stored in this running program, the source of the copy, so
    // unanswered questions must give back the same bytes.
    ASSERT_TRUE(configure(console, exe_, stored_settings()).ok());
    EXPECT_TRUE(read_all(exe_) == original_);
    EXPECT_EQ(files_in_dir(), std::vector<std::string>{"kadrix"});
}

TEST_F(ConfigureOnFile, AnswersThatCannotBeTrustedChangeNothing)
{
    // The limit of 200 falls in the fifth prompt: the first four take 40 + 39 + 24 + 35 = 138
    // bytes, and the speed menu that follows runs past byte 200.
    struct Case {
        const char* what;
        void (*spoil)(ScriptedConsole&);
        DialogueError expected;
        int error;
    } cases[] = {
        {"no prompt written", [](ScriptedConsole& c) { c.fail_output_after(0); }, DialogueError::prompt_not_written,
         EPIPE},
        {"the fifth prompt not written", [](ScriptedConsole& c) { c.fail_output_after(200); },
         DialogueError::prompt_not_written, EPIPE},
        {"the first line not read", [](ScriptedConsole& c) { c.fail_line(1); }, DialogueError::line_not_read, EIO},
        {"the last line not read", [](ScriptedConsole& c) { c.fail_line(10); }, DialogueError::line_not_read, EIO},
        {"the last key not read", [](ScriptedConsole& c) { c.fail_key(5); }, DialogueError::key_not_read, EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The answers differ from the shipped values, so if any were written in spite of the
        // failure, the comparison with original_ would show it.
        ScriptedConsole console({"2", "3", "044"}, {"y", "y", "y", "y", "y"});
        c.spoil(console);
        DialogueResult<Answers> r = configure(console, exe_, shipped());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.failure(), (DialogueFailure{c.expected, c.error}));
        EXPECT_TRUE(read_all(exe_) == original_);
        EXPECT_EQ(files_in_dir(), std::vector<std::string>{"kadrix"}) << "the new file must be gone";
    }
}

TEST_F(ConfigureOnFile, AFileThatCannotBeOpenedAsksNothing)
{
    std::string text_file = path("notes.txt");
    write_file("notes.txt", "no block in here\n");
    // The four paths are a missing file, a file without a settings block, a directory and an empty
    // name. They all end in the same failure, with error number 0.
    for (const std::string& path : {(dir_ / "missing").string(), text_file, dir_.string(), std::string()}) {
        SCOPED_TRACE(path);
        ScriptedConsole console({"3"}, {"y"});
        DialogueResult<Answers> r = configure(console, path, shipped());
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.failure(), (DialogueFailure{DialogueError::cannot_open, 0}));
        // The file is checked before the first prompt, so the user does not answer fifteen
        // questions whose answers have nowhere to go.
        EXPECT_EQ(console.out, "");
        EXPECT_EQ(console.line_reads, 0);
        EXPECT_TRUE(console.printed_at_key.empty());
    }
    EXPECT_TRUE(read_all(exe_) == original_);
    auto names = files_in_dir();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"kadrix", "notes.txt"}));
}

}  // namespace
}  // namespace kadrix
