// Tests of the code page 866 table and of the UTF-8 decoder built on it.
#include "text/utf8_to_cp866.h"

#include "text/cp866.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kadrix {
namespace {

// Checks the code page table in both directions, then the streaming decoder that turns UTF-8 into
// its bytes. Most decoder tests go through decode_in_parts, which feeds one decoder its input in
// chosen pieces and then ends the stream, so the same text can be decoded whole, byte by byte or
// cut elsewhere. The rule they hold the decoder to is that the cuts never change the output. The
// last two tests call the decoder and the whole-text function directly.
TEST(Cp866, TableMarkersAndLettersHaveTheirCharacters)
{
    // The entries sit at the edges of runs: 0x80 to 0xAF is U+0410 to U+043F, both 0x2F long, and
    // the letters resume at 0xE0 with U+0440, after the box drawing.
    struct Case {
        std::uint8_t byte;
        char32_t code_point;
    } cases[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x0410}, {0xAF, 0x043F}, {0xB3, 0x2502},
        {0xC0, 0x2514}, {0xC3, 0x251C}, {0xC4, 0x2500}, {0xCD, 0x2550}, {0xE0, 0x0440}, {0xEF, 0x044F},
        {0xF0, 0x0401}, {0xF1, 0x0451}, {0xFC, 0x2116}, {0xFF, 0x00A0},
    };
    for (const Case& c : cases) {
        // Widened to int so that the trace shows a number, not a raw character.
        SCOPED_TRACE(int{c.byte});
        EXPECT_EQ(cp866_to_unicode(c.byte), c.code_point);
    }
}

TEST(Cp866, EveryByteComesBackFromItsCharacter)
{
    // The counter is an int because a std::uint8_t would wrap to 0 and never reach 256.
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        // This also proves that no two bytes share a character: the second of such a pair would
        // come back as the first, or the reverse.
        EXPECT_EQ(unicode_to_cp866(cp866_to_unicode(static_cast<std::uint8_t>(b))), b);
    }
}

TEST(Cp866, CharactersTheCodePageLacksBecomeAQuestionMark)
{
    // 0x80 and 0xC0 catch a code point passed through as if it were a byte: as bytes they stand
    // for U+0410 and U+2514.
    for (char32_t c : {char32_t{0x80}, char32_t{0xC0}, char32_t{0xE9}, char32_t{0x20AC}, char32_t{0xFEFF},
                       char32_t{0xFFFD}, char32_t{0x1F600}, char32_t{0x10FFFF}}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(unicode_to_cp866(c), '?');
    }
}

struct Decoded {
    std::string text;
    // Says that the input was not valid UTF-8, which a question mark in text alone does not tell.
    bool ill_formed;
};

// Decodes input in parts cut at the given places, then ends the stream.
Decoded decode_in_parts(const std::string& input, const std::vector<std::size_t>& cuts)
{
    // One decoder serves all the parts, since a sequence cut between two of them must be carried
    // over; a new one for each call keeps runs apart.
    Utf8ToCp866 decoder;
    std::string text;
    std::size_t from = 0;
    // Cuts must ascend and stay within the input, as to - from is unsigned and would wrap.
    auto take = [&](std::size_t to) {
        // A part can give one byte more than it takes: with E2 94 held from before, the single
        // byte "A" gives "?A".
        std::vector<std::uint8_t> out(to - from + 1);
        auto in = std::span(reinterpret_cast<const std::uint8_t*>(input.data()) + from, to - from);
        out.resize(decoder.decode(in, out.data()));
        text.append(out.begin(), out.end());
        from = to;
    };
    for (std::size_t cut : cuts)
        take(cut);
    // Takes what follows the last cut, or the whole input when there are no cuts.
    take(input.size());
    std::uint8_t last;
    // last is set only when finish reports a byte, as for "ok\xD0", whose open lead byte becomes
    // the final question mark.
    if (decoder.finish(&last) == 1)
        text += static_cast<char>(last);
    // Asked after finish, because a sequence cut by the end of the input shows as ill-formed only
    // there.
    return {text, decoder.saw_ill_formed()};
}

TEST(Utf8ToCp866, DecodesWholeAndCutAnywhere)
{
    struct Case {
        const char* what;
        std::string input;
        // A sequence cut short gives one question mark for all its bytes so far, so F0 9F 98 and a
        // space give "? ". In E0 80 AF the 80 cannot follow E0, so each byte stands alone and
        // gives its own.
        std::string expected;
        // False for valid characters the code page lacks, though they too become question marks.
        bool ill_formed;
    } cases[] = {
        {"ASCII and control bytes stay", std::string("ab\r\n\x1A\t", 6) + std::string(1, '\0') + "\x7F",
         std::string("ab\r\n\x1A\t", 6) + std::string(1, '\0') + "\x7F", false},
        {"Cyrillic letters", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\x81\xD1\x91", "\x8F\xE0\xA8\xF0\xF1", false},
        {"box drawing", "\xE2\x94\x9C\xE2\x94\x80\xE2\x94\xBC\xE2\x94\x82\xE2\x94\x94\xE2\x95\x90",
         "\xC3\xC4\xC5\xB3\xC0\xCD", false},
        {"signs of the upper end", "\xE2\x84\x96\xC2\xB0\xC2\xA0", "\xFC\xF8\xFF", false},
        {"a character the code page lacks", "Caf\xC3\xA9!", "Caf?!", false},
        {"a four-byte character", "<\xF0\x9F\x98\x80>", "<?>", false},
        {"the largest code point", "\xF4\x8F\xBF\xBF", "?", false},
        {"a byte-order mark is a character the code page lacks",
         "\xEF\xBB\xBF"
         "a",
         "?a", false},
        {"code page box pairs that are UTF-8 too", "\xC4\xBF\xCD\xBB\xC3\x80", "???", false},
        {"lone continuation bytes",
         "a\x80\xBF"
         "b",
         "a??b", true},
        {"bytes that start nothing", "\xC0\xC1\xF5\xF8\xFE\xFF", "??????", true},
        {"an overlong two-byte form", "\xC0\xAF", "??", true},
        {"an overlong three-byte form", "\xE0\x80\xAF", "???", true},
        {"the largest overlong three-byte form", "\xE0\x9F\xBF", "???", true},
        {"the smallest three-byte form", "\xE0\xA0\x80", "?", false},
        {"an overlong four-byte form", "\xF0\x8F\xBF\xBF", "????", true},
        {"a high surrogate", "\xED\xA0\x80", "???", true},
        {"a low surrogate", "\xED\xBF\xBF", "???", true},
        {"the code point below the surrogates", "\xED\x9F\xBF", "?", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "????", true},
        {"a sequence cut by ASCII",
         "\xE2\x94"
         "A",
         "?A", true},
        {"a sequence cut by a lead byte", "\xD0\xD0\x9F", "?\x8F", true},
        {"a four-byte sequence cut after three", "\xF0\x9F\x98 ", "? ", true},
        {"a sequence cut by the end", "ok\xE2\x94", "ok?", true},
        {"a lead byte at the end", "ok\xD0", "ok?", true},
        {"a line end inside a sequence", "\xE2\r\n\x94\x9C", "?\r\n??", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Decoded whole = decode_in_parts(c.input, {});
        EXPECT_EQ(whole.text, c.expected);
        EXPECT_EQ(whole.ill_formed, c.ill_formed);
        std::vector<std::size_t> every_byte;
        // Starts at 1, as a cut at 0 would only add an empty part.
        for (std::size_t i = 1; i < c.input.size(); ++i)
            every_byte.push_back(i);
        Decoded bytewise = decode_in_parts(c.input, every_byte);
        EXPECT_EQ(bytewise.text, c.expected) << "one byte at a time";
        EXPECT_EQ(bytewise.ill_formed, c.ill_formed);
        for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
            SCOPED_TRACE("cut at " + std::to_string(cut));
            EXPECT_EQ(decode_in_parts(c.input, {cut}).text, c.expected);
        }
    }
}

TEST(Utf8ToCp866, WholeCharactersAtOnceDecodeAsOneByteAtATime)
{
    // The decoder takes runs of ASCII a word at a time and common sequences
    // whole; one byte at a time it only ever takes the steps. Random texts
    // of well-formed and ill-formed pieces, in parts cut anywhere.
    const std::string pieces[] = {"a",
                                  "Alpha BBS ",
                                  "0123456789abcdef",
                                  "\xD0\x9F",
                                  "\xD1\x8F",
                                  "\xE2\x94\x82",
                                  "\xE2\x95\x90",
                                  "\xE2\x84\x96",
                                  "\xC2\xB0",
                                  "\xF0\x9F\x98\x80",
                                  "\xE0\xA0\x80",
                                  "\xED\x9F\xBF",
                                  "\xED\xA0\x80",
                                  "\xE0\x80\xAF",
                                  "\xC0\xAF",
                                  "\x80",
                                  "\xBF",
                                  "\xE2\x94",
                                  "\xD0",
                                  "\r\n",
                                  "\x1A",
                                  std::string(1, '\0'),
                                  "\xFF",
                                  "\xEF\xBB\xBF"};
    // The fixed seed and the plain remainders below give the same texts on every run and library,
    // so a failing round can be repeated.
    std::mt19937 random(20261224);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const std::size_t n = random() % 40;
        for (std::size_t i = 0; i < n; ++i)
            text += pieces[random() % std::size(pieces)];
        std::vector<std::size_t> every_byte, some;
        for (std::size_t i = 1; i < text.size(); ++i) {
            every_byte.push_back(i);
            // About one place in sixteen is cut, which leaves many parts longer than an eight-byte
            // word; the cuts come out ascending, as decode_in_parts needs.
            if (random() % 16 == 0)
                some.push_back(i);
        }
        SCOPED_TRACE(text);
        // The byte-by-byte result is the reference, so this test shows agreement only; the
        // expected bytes themselves are pinned by the table of cases above.
        const Decoded bytewise = decode_in_parts(text, every_byte);
        const Decoded whole = decode_in_parts(text, {});
        ASSERT_EQ(whole.text, bytewise.text);
        ASSERT_EQ(whole.ill_formed, bytewise.ill_formed);
        ASSERT_EQ(decode_in_parts(text, some).text, bytewise.text);
    }
}

TEST(Utf8ToCp866, TellsWhenASequenceIsOpen)
{
    Utf8ToCp866 decoder;
    std::uint8_t out[4];
    // E2 94 9C carries the bits 0x2, 0x14 and 0x1C, which join to U+251C, byte 0xC3 in the code
    // page.
    const std::uint8_t lead[] = {0xE2}, middle[] = {0x94}, last[] = {0x9C};
    EXPECT_FALSE(decoder.in_sequence());
    EXPECT_EQ(decoder.decode(lead, out), 0u);
    EXPECT_TRUE(decoder.in_sequence());
    EXPECT_EQ(decoder.decode(middle, out), 0u);
    EXPECT_TRUE(decoder.in_sequence());
    // An assertion that stops the test, since out[0] holds a result only if a byte was written.
    ASSERT_EQ(decoder.decode(last, out), 1u);
    EXPECT_EQ(out[0], 0xC3);
    EXPECT_FALSE(decoder.in_sequence());
    EXPECT_FALSE(decoder.saw_ill_formed());
    // With no sequence open, ending the stream adds nothing.
    EXPECT_EQ(decoder.finish(out), 0u);
}

TEST(Utf8ToCp866, WholeTextEndsASequenceLeftOpen)
{
    EXPECT_EQ(utf8_to_cp866("BBS \xD0\x9C\xD0\xB8\xD1\x80"), "BBS \x8C\xA8\xE0");  // "BBS Мир"
    // The caller ends no stream here, yet the open lead byte still comes out as a question mark.
    EXPECT_EQ(utf8_to_cp866("a\xD0"), "a?");
    EXPECT_EQ(utf8_to_cp866(""), "");
}

}  // namespace
}  // namespace kadrix
