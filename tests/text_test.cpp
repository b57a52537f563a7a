// Tests of the byte-text helpers.
#include "text/text.h"

#include <gtest/gtest.h>

#include <array>

namespace kadrix {
namespace {

// Blanks are the space and the bytes 0x09 to 0x0D. Blanks between words stay, and a text of blanks
// alone becomes empty.
TEST(TrimBlanks, RemovesWhiteSpaceAtBothEndsOnly)
{
    // The literals with 0xFF are split because a hex escape would take in the letter a that
    // follows.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"\t\n\v\f\r ", ""},
        {"  a b  ", "a b"},
        {"\ta\n", "a"},
        {"\xFF"
         "a\xFF",
         "\xFF"
         "a\xFF"},  // high bytes are never blank
        {"\xA0x", "\xA0x"},
        {"x\x08", "x\x08"},  // 0x08 is below the blank range
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        trim_blanks(s);
        EXPECT_EQ(s, c.out);
    }
}

TEST(KeepDialChars, KeepsDigitsAndWXInOrder)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"095-123-45-67", "0951234567"}, {"(812) 315-1701", "8123151701"}, {"wWxX1", "wWxX1"}, {"none", ""},
        {"\x8E\xE0\x35", "5"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        keep_dial_chars(s);
        EXPECT_EQ(s, c.out);
        // The test asks about the untouched input: "none" keeps nothing, so has_dial_char must be
        // false for it.
        EXPECT_EQ(has_dial_char(c.in), !c.out.empty());
    }
}

TEST(UpperAscii, ChangesOnlyLatinLowerCase)
{
    // The brace is the byte right after z, and the two high bytes must not change either.
    std::string s = "abz AZ 09 \xE0\xA0{";
    upper_ascii(s);
    EXPECT_EQ(s, "ABZ AZ 09 \xE0\xA0{");
}

TEST(CopyField, FillsWithZerosOrCutsWithoutTerminator)
{
    std::array<std::uint8_t, 4> f;
    // A byte that copy_field leaves unwritten shows up as 0xEE instead of 0.
    f.fill(0xEE);
    copy_field(f, "ab");
    EXPECT_EQ(f, (std::array<std::uint8_t, 4>{'a', 'b', 0, 0}));
    EXPECT_EQ(field_text(f), "ab");

    // A full field has no zero to stop at, so field_text must end at the field's size.
    copy_field(f, "abcdef");
    EXPECT_EQ(f, (std::array<std::uint8_t, 4>{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(field_text(f), "abcd");

    copy_field(f, "");
    EXPECT_EQ(f, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace kadrix
