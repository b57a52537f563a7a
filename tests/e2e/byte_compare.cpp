// Byte comparisons of the tests: what differs, shown as a hex dump of both sides.
#include "harness.h"

#include <algorithm>
#include <cstdio>

namespace kadrix::e2e {

// Rounds the start down to a multiple of 16 and prints rows of offset, hex and text, so two dumps
// asked for the same start line up row by row.
std::string hex_dump(std::string_view bytes, std::size_t from, std::size_t limit)
{
    std::string text;
    from -= from % 16;
    // The limit counts from the rounded start: from 70 with limit 256 shows bytes 64 to 319, or
    // fewer if the data ends first.
    std::size_t to = std::min(bytes.size(), from + limit);
    char line[128];
    for (std::size_t at = from; at < to; at += 16) {
        int n = std::snprintf(line, sizeof line, "%08zx ", at);
        text.append(line, static_cast<std::size_t>(n));
        // A short last row is padded to 16 columns so that its text column stays aligned.
        for (std::size_t i = at; i < at + 16; ++i) {
            if (i < to)
                n = std::snprintf(line, sizeof line, " %02x", static_cast<unsigned char>(bytes[i]));
            else
                n = std::snprintf(line, sizeof line, "   ");
            text.append(line, static_cast<std::size_t>(n));
        }
        text += "  |";
        for (std::size_t i = at; i < at + 16 && i < to; ++i) {
            // Unsigned, so that bytes from 0x80 up fail the range test on every platform and show
            // as dots.
            unsigned char c = static_cast<unsigned char>(bytes[i]);
            text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
        }
        text += "|\n";
    }
    if (to < bytes.size())
        text += "...\n";
    return text;
}

::testing::AssertionResult bytes_equal(const char* expected_expr, const char* actual_expr, std::string_view expected,
                                       std::string_view actual)
{
    if (expected == actual)
        return ::testing::AssertionSuccess();
    std::size_t diff = 0;
    // Stops at the shorter length: "ab" against "abc" gives 2, the offset of the first extra byte.
    while (diff < expected.size() && diff < actual.size() && expected[diff] == actual[diff])
        ++diff;
    // Up to 64 matching bytes lead in; the test keeps the unsigned subtraction from wrapping near
    // the start.
    std::size_t from = diff > 64 ? diff - 64 : 0;
    return ::testing::AssertionFailure() << actual_expr << " differs from " << expected_expr << " at byte " << diff
                                         << " (0x" << std::hex << diff << std::dec << "); sizes " << expected.size()
                                         << " expected, " << actual.size() << " actual\n"
                                         << "expected:\n"
                                         << hex_dump(expected, from, 256) << "actual:\n"
                                         << hex_dump(actual, from, 256);
}

}  // namespace kadrix::e2e
