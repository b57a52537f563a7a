// Tests of the dialogue's answer parsing and keystroke decoding.
#include "settings/answers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kadrix {
namespace {

TEST(ParseNumber, ReducesModulo256ThenClamps)
{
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
        SCOPED_TRACE("answer '" + c.answer + "'");
        EXPECT_EQ(parse_number(c.answer, static_cast<std::uint8_t>(c.current), static_cast<std::uint8_t>(c.min),
                               static_cast<std::uint8_t>(c.max)),
                  c.expected);
    }
}

DialTextField field_of(std::string_view text, std::uint8_t tenth = 0)
{
    DialTextField f{};
    for (std::size_t i = 0; i < text.size() && i < f.size(); ++i)
        f[i] = static_cast<std::uint8_t>(text[i]);
    f[9] = tenth;
    return f;
}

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
        EXPECT_EQ(parse_dial_text(c.answer, field_of(c.current)), field_of(c.expected));
    }
}

TEST(ParseDialText, NeverWritesTheTenthByte)
{
    // A block from a changed executable may hold anything there; it stays.
    EXPECT_EQ(parse_dial_text("1234567890123", field_of("", 0x55)), field_of("123456789", 0x55));
    EXPECT_EQ(parse_dial_text("7", field_of("123456789", 0xAA)), field_of("7", 0xAA));
    EXPECT_EQ(parse_dial_text("", field_of("1", 0xAA)), field_of("1", 0xAA));
}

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
        auto bytes = std::vector<std::uint8_t>(c.keys.begin(), c.keys.end());
        DecodedKey d = decode_key(bytes);
        EXPECT_EQ(d.answer, c.answer);
        EXPECT_EQ(d.length, c.length);
    }
}

TEST(DecodeKey, EmptyInputIsNoKey)
{
    DecodedKey d = decode_key({});
    EXPECT_EQ(d.answer, KeyAnswer::ignored);
    EXPECT_EQ(d.length, 0u);
}

}  // namespace
}  // namespace kadrix
