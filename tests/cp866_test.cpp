// Tests of code page 866 against Unicode.
#include "text/cp866.h"

#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

namespace kadrix {
namespace {

// The six Cyrillic bytes are the ends of three runs: 0x80 to 0x9F capitals, 0xA0 to 0xAF the first
// small letters, 0xE0 to 0xEF the rest. The box characters lie between the last two, so one offset
// for all small letters would fail here.
TEST(Cp866ToUtf8, GivesEachByteItsCharacter)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"Alpha BBS 09", "Alpha BBS 09"},
        {"\x01\x1B\x7F", "\x01\x1B\x7F"},  // control bytes stay as they are
        {"\x8C\xAE\xE1\xAA\xA2\xA0", "Москва"},
        {"\x80\x9F\xA0\xAF\xE0\xEF", "АЯапря"},
        {"\xB3\xC3\xC0\xC4\xDA\xBF\xD9", "│├└─┌┐┘"},
        {"\xB0\xCD\xDB\xDF", "░═█▀"},
        {"\xF0\xF1\xF2\xF7", "ЁёЄў"},
        {"\xF8\xF9\xFA\xFB\xFC\xFD\xFE", "°∙·√№¤■"},
        {"\xFF", "\xC2\xA0"},  // no-break space
        {"\"\x90\xA0\xA4\xE3\xA3\xA0\" 1", "\"Радуга\" 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(cp866_to_utf8(c.in), c.out);
    }
}

TEST(Cp866ToUnicode, UpperHalfHoldsEachCharacterOnceAndNoAscii)
{
    // Each of the 128 upper bytes is a character of its own, so the table
    // also reads backwards without a choice to make.
    std::array<char32_t, 128> sorted{};
    for (int b = 0x80; b < 0x100; ++b)
        sorted[b - 0x80] = cp866_to_unicode(static_cast<std::uint8_t>(b));
    // Sorting puts equal characters side by side, so adjacent_find reaches the end only when there
    // is no duplicate. The front is then the smallest character, the no-break space 0xA0 that byte
    // 0xFF gives.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
    EXPECT_GE(sorted.front(), char32_t{0xA0});
    for (int b = 0; b < 0x80; ++b)
        EXPECT_EQ(cp866_to_unicode(static_cast<std::uint8_t>(b)), static_cast<char32_t>(b));
}

TEST(AppendUtf8, EncodesEachLengthAtItsBounds)
{
    // The cases pair up as the first and last character of each length: 0x7F still takes one byte,
    // 0x80 already two.
    struct Case {
        char32_t in;
        std::string out;
    } cases[] = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.in));
        // The text already there must survive, so an encoder that assigned instead of appending
        // would fail.
        std::string out = "x";
        append_utf8(out, c.in);
        EXPECT_EQ(out, "x" + c.out);
    }
}

class Cp866AgainstIconv : public testing::ScratchTest {};

TEST_F(Cp866AgainstIconv, EveryByteConvertsAsTheSystemConvertsIt)
{
    // The C library's own converter is an independent copy of the code page.
    std::string iconv = find_on_path("iconv");
    if (iconv.empty())
        GTEST_SKIP() << "iconv is not installed (Debian: libc-bin)";
    std::string all;
    // Starts at 1, so the zero byte is left out and 255 bytes are compared.
    for (int b = 1; b < 256; ++b)
        all += static_cast<char>(b);
    write_file("all.txt", all);
    e2e::RunOptions options;
    options.program = iconv;
    e2e::RunResult r = e2e::run_program({"-f", "CP866", "-t", "UTF-8", path("all.txt")}, options);
    // Stops here with the program's own error text, since its output means nothing after a failed
    // run.
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_BYTES_EQ(r.out, cp866_to_utf8(all));
}

}  // namespace
}  // namespace kadrix
