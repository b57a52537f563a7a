// Tests of the word-at-a-time search for the first byte of a set.
#include "text/byte_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kadrix {
namespace {

// Checks a search for the first byte that belongs to a set: the control bytes below 0x20, or the
// two column separators named here. A table fixes the answers at word edges, offsets and near
// misses; a sweep then tries each byte value at each place of short texts and derives the expected
// position from value and place alone. When nothing is found the answer is the text's length, or
// the starting offset if that lies beyond the end.
constexpr EitherByte separators{0xB3, '|'};

TEST(FindFirstIn, FindsTheFirstByteOfTheSet)
{
    // The word edges lie at multiples of eight: the match in abcdefg\r is the last byte of the
    // first word, and one byte more of text moves it into the next.
    struct Case {
        const char* what;
        std::string text;
        std::size_t pos;
        bool control;  // ControlBytes, else the column separators 0xB3 and '|'
        std::size_t want;
    } cases[] = {
        {"empty text", "", 0, true, 0},
        {"none in a short text", "abc", 0, true, 3},
        {"none in a long text", "The quick brown fox jumps", 0, true, 25},
        {"first byte", "\nabcdefghij", 0, true, 0},
        {"last byte of the first word", "abcdefg\r", 0, true, 7},
        {"first byte of the second word", "abcdefgh\x1A", 0, true, 8},
        {"in the tail after the words", "abcdefghij\t", 0, true, 10},
        {"zero byte", std::string("abcdefghijkl\0m", 14), 0, true, 12},
        {"0x1F is a control byte", "abcdefghijk\x1F", 0, true, 11},
        {"space and DEL are not", "abcd efgh\x7F ijkl", 0, true, 15},
        {"high bytes are not", "\x80\x9F\xA0\xFF\xB3\xC0\xDA\xE0\x81\x90", 0, true, 10},
        {"the lowest of several", "abc\x1A\r\n\x01\x02\x03", 0, true, 3},
        {"from an offset", "\nabcdefghij\nk", 1, true, 11},
        {"from an offset into the tail", "abcdefghijklm\n", 12, true, 13},
        {"at the end", "ab\n", 3, true, 3},
        {"past the end gives the offset", "ab", 5, true, 5},
        {"box line", "Alpha BBS  \xB3 095", 0, false, 11},
        {"pipe", "Alpha BBS  | 095", 0, false, 11},
        {"the first of either", "abcdefgh|ijk\xB3", 0, false, 8},
        {"box line after a pipe skipped", "a|bcdefghijk\xB3z", 2, false, 12},
        {"near misses are not separators", "\xB2\xB4\x33\x7B\x7D\xF3\x3C\xC3\xB3", 0, false, 8},
        {"control bytes are not separators", std::string("\0\n\r\x1A\t|", 6), 0, false, 5},
        {"no separator", "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4", 0, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::size_t got =
            c.control ? find_first_in(c.text, c.pos, ControlBytes{}) : find_first_in(c.text, c.pos, separators);
        EXPECT_EQ(got, c.want);
    }
}

// Every byte value at every place of texts that cross word boundaries,
// searched from before it, from it and from just after it (where a borrow
// from it may mark its neighbour): the search stops exactly where a plain
// byte-by-byte walk stops.
TEST(FindFirstIn, AgreesWithAByteByByteWalkForEveryByteAndPlace)
{
    // No filler belongs to either set, so the byte placed at at is the only possible match. 0x20
    // is the value just above the control bytes.
    for (std::uint8_t filler : {std::uint8_t{'A'}, std::uint8_t{0x20}, std::uint8_t{0x80}, std::uint8_t{0xFF}}) {
        // Nineteen bytes make two words and a tail of three. The lengths add up to 190 places, so
        // 4 fillers, 256 values and 4 starts give 778,240 rounds.
        for (std::size_t length = 1; length <= 19; ++length) {
            for (std::size_t at = 0; at < length; ++at) {
                for (unsigned value = 0; value < 256; ++value) {
                    std::vector<std::uint8_t> bytes(length, filler);
                    bytes[at] = static_cast<std::uint8_t>(value);
                    const std::span<const std::uint8_t> text(bytes);
                    for (std::size_t pos : {std::size_t{0}, at / 2, at, at + 1}) {
                        // Both begin as not found. A match behind pos does not count: with at 3
                        // and pos 4 they stay at length.
                        std::size_t want_control = length, want_separator = length;
                        if (pos <= at && value < 0x20)
                            want_control = at;
                        if (pos <= at && (value == 0xB3 || value == '|'))
                            want_separator = at;
                        std::size_t got_control = find_first_in(text, pos, ControlBytes{});
                        std::size_t got_separator = find_first_in(text, pos, separators);
                        if (got_control != want_control || got_separator != want_separator) {
                            ADD_FAILURE() << "filler " << unsigned{filler} << ", length " << length << ", byte "
                                          << value << " at " << at << ", from " << pos << ": control " << got_control
                                          << " (want " << want_control << "), separator " << got_separator << " (want "
                                          << want_separator << ")";
                            // Stops at the first mismatch, for a single fault could otherwise be
                            // reported thousands of times.
                            return;
                        }
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace kadrix
