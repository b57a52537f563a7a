// Tests of the dialogue's answer parsing and keystroke decoding.
#include "settings/answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kadrix {
namespace {

// An answer goes through three steps: digits are read up to the first byte that is not one, the
// sign is applied, the result is reduced modulo 256 and only then clamped to the range. So "-1"
// becomes 255 and is lowered to 4, while "256" becomes 0 and is raised to 1. Text without digits
// counts as 0, so "abc" gives the minimum; the empty answer alone returns the current value,
// unclamped.
TEST(ParseNumber, ReducesModulo256ThenClamps)
{
    // The numbers are plain ints to keep the rows readable. Current, min and max must stay within
    // 0-255, since the call below narrows them to a byte.
    struct Case {
        std::string answer;
        int current, min, max, expected;
    } cases[] = {
        {"", 3, 1, 4, 3},  // empty keeps the field, even out of range
        {"", 200, 1, 4, 200},
        {"2", 1, 1, 4, 2},
        {"7", 1, 1, 4, 4},
        {"0", 3, 1, 4, 1},
        {"260", 1, 1, 4, 4},
        {"256", 3, 1, 4, 1},
        {"257", 3, 1, 4, 1},
        {"-1", 1, 1, 4, 4},
        {"-2", 1, 0, 255, 254},
        {"-256", 1, 0, 255, 0},
        {"-255", 9, 0, 255, 1},
        {"abc", 3, 1, 4, 1},
        {"3xyz", 1, 1, 4, 3},
        {"- 5", 3, 1, 4, 1},
        {" ", 3, 1, 4, 1},
        {" \t\n\v\f\r3", 1, 1, 4, 3},
        {"+3", 1, 1, 4, 3},
        {"+-3", 4, 1, 4, 1},
        {"--3", 4, 1, 4, 1},
        {"3 4", 1, 1, 4, 3},
        {"\xA0"
         "3",
         4, 1, 4, 1},  // 0xA0 is not white space
        {"00000000000000000003", 1, 1, 4, 3},
        {"99999999999999999999999", 0, 0, 255, 255},  // 10^23-1 mod 256
        {"18446744073709551619", 0, 0, 255, 3},       // 2^64+3
        {"5", 7, 7, 8, 7},
        {"9", 7, 7, 8, 8},
        {"8", 7, 7, 8, 8},
        {"1", 0, 0, 1, 1},
        {"2", 0, 0, 1, 1},
        {"4800", 2, 0, 8, 8},  // 4800 mod 256 = 192
        {"264", 2, 0, 8, 8},   // 264 mod 256 = 8
        {"265", 2, 0, 8, 8},   // 9 lowered to 8
        {"-250", 2, 0, 8, 6},  // -250 mod 256 = 6
    };
    for (const Case& c : cases) {
        // All rows share one expectation, so the trace is what tells which answer failed.
        SCOPED_TRACE("answer '" + c.answer + "'");
        EXPECT_EQ(parse_number(c.answer, static_cast<std::uint8_t>(c.current), static_cast<std::uint8_t>(c.min),
                               static_cast<std::uint8_t>(c.max)),
                  c.expected);
    }
}

// Whether the answer stored is the number typed: a note is made otherwise.
TEST(NumberAnswer, FitTellsANumberInTheRangeFromEveryOtherAnswer)
{
    // The fit is judged on the number as typed, before any reduction, and the whole answer must be
    // a number: "3xyz" is stored as 3 by parse_number but is not_a_number here. Blanks may stand
    // on either side, but not between the sign and the digits.
    struct Case {
        std::string answer;
        NumberFit fit;  // for the range 1-4
    } cases[] = {
        {"", NumberFit::empty},
        {"1", NumberFit::in_range},
        {"4", NumberFit::in_range},
        {" 3", NumberFit::in_range},
        {"3 ", NumberFit::in_range},  // as a piped block of echo commands sends it
        {" \t3\t ", NumberFit::in_range},
        {"+3", NumberFit::in_range},
        {"0003", NumberFit::in_range},
        {"0", NumberFit::out_of_range},
        {"5", NumberFit::out_of_range},
        {"260", NumberFit::out_of_range},  // 4 once reduced: not what was typed
        {"256", NumberFit::out_of_range},
        {"-1", NumberFit::out_of_range},
        {"-0", NumberFit::out_of_range},  // 0 is below 1
        {"99999999999999999999", NumberFit::out_of_range},
        {"x", NumberFit::not_a_number},
        {" ", NumberFit::not_a_number},
        {"-", NumberFit::not_a_number},
        {"- 5", NumberFit::not_a_number},
        {"3xyz", NumberFit::not_a_number},
        {"3 4", NumberFit::not_a_number},
        {"2.5", NumberFit::not_a_number},
        {"+-3", NumberFit::not_a_number},
        {"\xA0"
         "3",
         NumberFit::not_a_number},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("answer '" + c.answer + "'");
        // A new object for each row, because take adds to what was taken before.
        NumberAnswer a;
        a.take(c.answer);
        EXPECT_EQ(a.fit(1, 4), c.fit);
    }
    // Against 1-4 the same "-0" is out of range only because 0 is below 1. With a range that
    // starts at 0 it fits, so the minus sign by itself does not put an answer out of range.
    NumberAnswer zero;
    zero.take("-0");
    EXPECT_EQ(zero.fit(0, 8), NumberFit::in_range);
}

// Builds the ten-byte field that the parser reads and returns: the text, zeros after it, and a
// tenth byte chosen apart from the text.
DialTextField field_of(std::string_view text, std::uint8_t tenth = 0)
{
    DialTextField f{};
    for (std::size_t i = 0; i < text.size() && i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(text[i]);
    // Set after the copy, so the tenth byte is the one asked for even if the text has ten
    // characters or more.
    f[9] = tenth;
    return f;
}

// The rows keep digits and the letters W and X in the case typed, and drop brackets, hyphens,
// blanks and bytes above 0x7F. An answer of dropped characters only, such as "-", still counts as
// an answer and empties the field; only "" leaves it as it was.
TEST(ParseDialText, KeepsDialCharactersAndAtMostNineBytes)
{
    struct Case {
        std::string answer, current, expected;
    } cases[] = {
        {"", "095", "095"},
        {"(044)", "095", "044"},
        {"-", "095", ""},
        {"   ", "095", ""},
        {"1234567890123", "095", "123456789"},
        {"w12", "095", "w12"},
        {"8 W", "095", "8W"},
        {"x-X w-W 5", "", "xXwW5"},
        {"\xB3"
         "12\xFF",
         "095", "12"},
        {"12", "123456789", "12"},  // the rest of the field is cleared
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("answer '" + c.answer + "'");
        // Whole fields are compared, so the zeros after the text are checked too: "12" over
        // "123456789" must leave nothing of the old digits in bytes 2 to 8.
        EXPECT_EQ(parse_dial_text(c.answer, field_of(c.current)), field_of(c.expected));
    }
}

// Thirteen digits would run into the tenth byte if the limit of nine were off by one. Two
// different marks, 0x55 and 0xAA, are used so that a fixed value written there could not pass for
// the old one.
TEST(ParseDialText, NeverWritesTheTenthByte)
{
    // A block from a changed executable may hold anything there; it stays.
    EXPECT_EQ(parse_dial_text("1234567890123", field_of("", 0x55)), field_of("123456789", 0x55));
    // The short answer clears the old digits behind the 7, and that clearing must stop before the
    // tenth byte as well.
    EXPECT_EQ(parse_dial_text("7", field_of("123456789", 0xAA)), field_of("7", 0xAA));
    EXPECT_EQ(parse_dial_text("", field_of("1", 0xAA)), field_of("1", 0xAA));
}

// The count is of dial characters, not of bytes: "(812) 123-456" is 13 bytes but nine digits and
// fits, and one more digit makes it cut. Letters that are dropped anyway, as in "123456789abc-",
// lose nothing and so do not count.
TEST(DialTextAnswer, IsCutOnlyWhenItHasMoreDialCharactersThanAreKept)
{
    struct Case {
        std::string answer;
        bool cut;
    } cases[] = {
        {"123456789", false}, {"(812) 123-456", false}, {"(812) 123-4567", true},    {"123456789abc-", false},
        {"123456789x", true}, {"1234567890", true},     {"abcdefghijklmnop", false}, {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        DialTextAnswer a;
        a.take(c.answer);
        EXPECT_EQ(a.cut(), c.cut);
    }
}

// Twenty bytes are kept, and dots are added only when there was a twenty-first. The limit runs
// across pieces: 10 + 10 + 1 bytes show the first twenty and the dots, and an empty piece changes
// nothing. Control bytes, 0x7F among them, show as question marks, so an escape sequence cannot
// act on the terminal.
TEST(AnswerExcerpt, ShowsTheFirstBytesWithControlsMasked)
{
    struct Case {
        std::vector<std::string> pieces;
        std::string shown;
    } cases[] = {
        {{"9600"}, "9600"},
        {{"96", "", "00"}, "9600"},
        {{"12345678901234567890"}, "12345678901234567890"},
        {{"1234567890", "1234567890", "1"}, "12345678901234567890..."},
        {{std::string(1 << 16, 'x')}, std::string(20, 'x') + "..."},
        {{"\x1b[31mred\x7f\t"}, "?[31mred??"},
        {{"\xE0\xAF"}, "\xE0\xAF"},  // a letter of another alphabet stays
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.pieces));
        AnswerExcerpt e;
        for (const std::string& piece : c.pieces)
            e.take(piece);
        EXPECT_EQ(e.text(), c.shown);
    }
}

// Blanks are not skipped and no letter is refused: " x" gives a blank and "1" gives '1'. The rows
// with "`" and "{" are the neighbours of a-z in ASCII; a range one too wide would turn them into
// '@' and '['.
TEST(ParseLetter, TakesTheFirstByteUpperCased)
{
    struct Case {
        std::string answer;
        std::uint8_t current, expected;
    } cases[] = {
        {"", 'Z', 'Z'},   {"x", 'Z', 'X'}, {"zmodem", 'X', 'Z'}, {"1", 'Z', '1'},
        {" x", 'Z', ' '}, {"K", 'Z', 'K'}, {"\xE0", 'Z', 0xE0},  {"\t", 'Z', '\t'},
        {"{", 'Z', '{'},  {"`", 'Z', '`'}, {"a", 'Z', 'A'},      {"m", 'Z', 'M'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("answer '" + c.answer + "'");
        EXPECT_EQ(parse_letter(c.answer, c.current), c.expected);
    }
}

// Answers as the console hands them out: in pieces of any size. Each is cut
// at every place, and in pieces of one byte, and must give what the whole
// answer gives.
TEST(StreamedAnswers, GiveWhatTheWholeAnswerGivesWhereverTheyAreCut)
{
    // Chosen so that a cut can fall between states: among leading blanks, between sign and digits,
    // inside a number, after the byte that ends it, and around the ninth dial character.
    const std::string answers[] = {
        "",
        " ",
        "3",
        "  3",
        "-2",
        "+3",
        "- 5",
        "260",
        "3xyz",
        "12345678901234567890",
        " \t\r-17x",
        "(044) 123",
        "(812) 1234567890",
        "3 ",
        "w1x2W3X4-5",
        "zmodem",
        " x",
        "\xA0"
        "3",
        std::string(300, ' ') + "3",
    };
    const DialTextField current = {'8', 'W', 0, 0, 0, 0, 0, 0, 0, 0x55};
    for (const std::string& answer : answers) {
        // Fit and cut are compared with objects that took the answer in one piece; the values are
        // compared with the parse functions.
        NumberAnswer whole_number;
        DialTextAnswer whole_dial;
        whole_number.take(answer);
        whole_dial.take(answer);
        // The cut runs from 0 up to and including the size, so an empty head and an empty tail are
        // tried as well.
        for (std::size_t cut = 0; cut <= answer.size(); ++cut) {
            SCOPED_TRACE(::testing::PrintToString(answer) + " cut at " + std::to_string(cut));
            const std::string_view head = std::string_view(answer).substr(0, cut);
            const std::string_view tail = std::string_view(answer).substr(cut);
            NumberAnswer number;
            DialTextAnswer dial;
            LetterAnswer letter;
            // The empty piece in the middle must neither end the answer nor make it count as
            // empty.
            for (std::string_view piece : {head, std::string_view(), tail}) {
                number.take(piece);
                dial.take(piece);
                letter.take(piece);
            }
            // The range 0-255 shows the reduced number itself; 1-4 below adds the clamp, which
            // alone could hide a wrong digit.
            EXPECT_EQ(number.value(2, 0, 255), parse_number(answer, 2, 0, 255));
            EXPECT_EQ(number.value(2, 1, 4), parse_number(answer, 2, 1, 4));
            EXPECT_EQ(number.fit(1, 4), whole_number.fit(1, 4));
            EXPECT_EQ(dial.value(current), parse_dial_text(answer, current));
            EXPECT_EQ(dial.cut(), whole_dial.cut());
            EXPECT_EQ(letter.value('Z'), parse_letter(answer, 'Z'));
        }
        NumberAnswer number;
        DialTextAnswer dial;
        for (char c : answer) {
            // The view points at the loop's own variable, so take has to use the byte at once and
            // keep no view of it. For the empty answer take is never called, and the current value
            // must still come back.
            number.take(std::string_view(&c, 1));
            dial.take(std::string_view(&c, 1));
        }
        EXPECT_EQ(number.value(2, 0, 255), parse_number(answer, 2, 0, 255));
        EXPECT_EQ(dial.value(current), parse_dial_text(answer, current));
    }
}

// However long an answer, only what can still change its value counts.
TEST(StreamedAnswers, LongAnswersKeepTheirValue)
{
    const std::string mebibyte(1 << 20, '0');
    struct Case {
        std::string head, filler, tail;
        int expected;
    } numbers[] = {
        {"", " ", "3", 3},     // blanks before the number
        {"1", "0", "2", 2},    // 10^n is 0 modulo 256 from n = 8 on
        {"-", "0", "1", 255},  // the sign stays in force
        {"7", "x", "5", 7},    // the first non-digit ends it
        {"", "9", "", 255},    // 10^n - 1
    };
    for (const Case& c : numbers) {
        SCOPED_TRACE(c.head + "[" + c.filler + "...]" + c.tail);
        NumberAnswer a;
        a.take(c.head);
        // Sixty-four pieces of one mebibyte, so the filler is 2^26 characters: far more than an
        // integer type could hold as a number.
        for (int i = 0; i < 64; ++i)
            a.take(std::string(1 << 20, c.filler[0]));
        a.take(c.tail);
        EXPECT_EQ(a.value(1, 0, 255), c.expected);
    }
    DialTextAnswer dial;
    for (int i = 0; i < 100000; ++i)  // a million digits
        dial.take("1234567890");
    const DialTextField current = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x55};
    EXPECT_EQ(dial.value(current), (DialTextField{'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x55}));
    LetterAnswer letter;
    // The letter is settled by the first byte of the first piece; the mebibyte that follows must
    // not replace it.
    letter.take("k");
    letter.take(mebibyte);
    EXPECT_EQ(letter.value('Z'), 'K');
}

// The length tells how many bytes belong to the first keystroke, so that the rest can be read as
// further keys: "yn" is yes with length 1, leaving the n. A lone Esc takes the default, but Esc
// with bytes after it is one ignored key, taken whole; otherwise the A of an arrow key would be
// left over as a key of its own.
TEST(DecodeKey, JudgesTheFirstKeystroke)
{
    struct Case {
        std::string keys;
        KeyAnswer answer;
        std::size_t length;
    } cases[] = {
        {"\r", KeyAnswer::take_default, 1},
        {"\x1b", KeyAnswer::take_default, 1},
        {"Y", KeyAnswer::yes, 1},
        {"y", KeyAnswer::yes, 1},
        {"N", KeyAnswer::no, 1},
        {"n", KeyAnswer::no, 1},
        {"\n", KeyAnswer::ignored, 1},  // Ctrl+J is not Enter
        {"a", KeyAnswer::ignored, 1},
        {" ", KeyAnswer::ignored, 1},
        {std::string(1, '\0'), KeyAnswer::ignored, 1},
        {"\x7f", KeyAnswer::ignored, 1},
        {"\xD9", KeyAnswer::ignored, 1},
        {"yn", KeyAnswer::yes, 1},
        {"\x1b[A", KeyAnswer::ignored, 3},      // up arrow
        {"\x1bOP", KeyAnswer::ignored, 3},      // F1 in application mode
        {"\x1b[15~", KeyAnswer::ignored, 5},    // F5
        {"\x1b[1;5C", KeyAnswer::ignored, 6},   // Ctrl+Right
        {"\x1b[[A", KeyAnswer::ignored, 4},     // F1 on the Linux console
        {"\x1by", KeyAnswer::ignored, 2},       // Alt+Y is not Y
        {"\x1b\r", KeyAnswer::ignored, 2},      // Alt+Enter is not Enter
        {"\x1b\x1b[A", KeyAnswer::ignored, 4},  // Alt+Up
        {"\x1b\x1b", KeyAnswer::ignored, 2},
        {"\x1b[", KeyAnswer::ignored, 2},  // cut short
        {"\x1bO", KeyAnswer::ignored, 2},
        {"\x1b[12", KeyAnswer::ignored, 4},
        {"\x1b[Ay", KeyAnswer::ignored, 3},    // the y is a key of its own
        {"\x1b[1\ry", KeyAnswer::ignored, 3},  // a control byte ends a broken sequence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.keys));
        // Built from the string's iterators, so the row holding a single zero byte stays one byte
        // long.
        auto bytes = std::vector<std::uint8_t>(c.keys.begin(), c.keys.end());
        DecodedKey d = decode_key(bytes);
        EXPECT_EQ(d.answer, c.answer);
        EXPECT_EQ(d.length, c.length);
    }
}

// The length is 0, so a loop that moves on by the length must itself stop when no bytes are left.
TEST(DecodeKey, EmptyInputIsNoKey)
{
    DecodedKey d = decode_key({});
    EXPECT_EQ(d.answer, KeyAnswer::ignored);
    EXPECT_EQ(d.length, 0u);
}

}  // namespace
}  // namespace kadrix
