// Tests of the list's character set: the decision and the decoding of UTF-8.
#include "convert/list_decoding.h"

#include "row_skip_oracle.h"
#include "support.h"
#include "text/cp866.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kadrix {
namespace {

using testing::MemorySource;
using Encoding = ListDecoding::Encoding;

// A text of code page 866 in UTF-8, as an editor would save it.
std::string utf8_of(std::string_view cp866)
{
    // Only one, two and three byte forms are needed, since no character of code page 866 lies
    // above U+FFFF. Byte 0x80 is U+0410 and becomes D0 90; byte 0xC3 is U+251C and becomes E2 94
    // 9C.
    std::string out;
    for (char ch : cp866) {
        char32_t c = cp866_to_unicode(static_cast<std::uint8_t>(ch));
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// What one full reading of a list came to. The encoding and the UTF-16 flag are taken after the
// last read, because the decision is made while the bytes go through.
struct Result {
    std::string bytes;  // everything read, up to the end
    Encoding encoding;
    bool utf16;
    bool failed;
};

// Reads the list through the decoding, the list giving at most chunk bytes
// a read and the decoding asked for `ask` bytes a read.
Result decode_list(const std::string& list, std::size_t chunk, std::size_t ask, std::size_t fail_at = SIZE_MAX,
                   bool pass_over_rows = false)
{
    // The source is cut into chunks apart from the size asked of the decoding, so the tests can
    // vary both sides on their own.
    MemorySource source(list, chunk);
    if (fail_at != SIZE_MAX)
        source.fail_at(fail_at);
    ListDecoding decoding(source, pass_over_rows);
    Result r{"", Encoding::undecided, false, false};
    std::vector<std::uint8_t> buf(ask);
    // The bound ends the loop even if the decoding never reports an end or an error.
    for (int reads = 0; reads < 1'000'000; ++reads) {
        long got = decoding.read(buf.data(), buf.size());
        if (got < 0) {
            r.failed = true;
            break;
        }
        if (got == 0)
            break;
        // More bytes than asked for would have been written past the end of buf.
        EXPECT_LE(static_cast<std::size_t>(got), ask);
        r.bytes.append(buf.begin(), buf.begin() + got);
    }
    r.encoding = decoding.encoding();
    r.utf16 = decoding.starts_with_utf16_mark();
    return r;
}

const std::string start_866 = "\xC3\xC4\xC4\xC5\xC4\xC4\xB4";           // ├──┼──┤
const std::string row_866 = "\xB3 \x80\xAB\xEC\xE4\xA0 \xB3 095 \xB3";  // │ Альфа │ 095 │
const std::string end_866 = "\xC0\xC4\xC4\xC1\xC4\xC4\xD9";             // └──┴──┘
// Only the first line here can open the table: the row starts with a vertical line and the last
// line with a corner, so neither counts as a divider.
const std::string table_866 = start_866 + "\r\n" + row_866 + "\r\n" + end_866 + "\r\n";
const std::string intro_866 = "\x91\xAF\xA8\xE1\xAE\xAA BBS\r\n";  // Список BBS
const std::string top_866 = "\xDA\xC4\xC4\xC2\xC4\xC4\xBF\r\n";    // ┌──┬──┐

// The decision falls at the first piece that starts with a divider, blanks and carriage returns
// aside. What comes before it is handed on unchanged even in a UTF-8 list; only the divider and
// what follows are converted. A piece ends at a line feed or when it is full: after 254 bytes the
// divider starts a new piece and decides, after 255 it lies inside one, and as the table has no
// second divider the list stays undecided. Six carriage returns among 254 other bytes do not
// change that.
TEST(ListDecoding, DecidesAtTheFirstLineThatOpensTheTable)
{
    const std::string bom = "\xEF\xBB\xBF";
    const std::string start_utf8 = utf8_of(start_866);
    const std::string table_utf8 = utf8_of(table_866);
    // Built by count, because a literal "\0" added to a string would be taken as empty.
    const std::string nul(1, '\0');
    // The expected text is in the bytes the table loop gets: code page 866 from the divider on for
    // a UTF-8 list, and the list itself when the decision is code page 866 or was never made.
    struct Case {
        const char* what;
        std::string list;
        std::string expected;
        Encoding encoding;
    } cases[] = {
        {"a list in code page 866", intro_866 + top_866 + table_866, intro_866 + top_866 + table_866,
         Encoding::code_page_866},
        {"a list in UTF-8", utf8_of(intro_866 + top_866) + table_utf8, utf8_of(intro_866 + top_866) + table_866,
         Encoding::utf8},
        {"a list in UTF-8 with lines ended by a line feed alone",
         utf8_of("Intro\n" + start_866 + "\n" + row_866 + "\n"), utf8_of("Intro\n") + start_866 + "\n" + row_866 + "\n",
         Encoding::utf8},
        {"code page box pairs that are UTF-8 too stay code page 866", "\xC4\xBF\xCD\xBB\r\n \xC3\x80\r\n" + table_866,
         "\xC4\xBF\xCD\xBB\r\n \xC3\x80\r\n" + table_866, Encoding::code_page_866},
        {"those pairs before a UTF-8 divider are UTF-8", "\xC4\xBF\xCD\xBB\r\n" + table_utf8,
         "\xC4\xBF\xCD\xBB\r\n" + table_866, Encoding::utf8},
        {"a UTF-8 line starting with \xC3\x80 is read as code page 866", "\xC3\x80 ok\r\n" + table_utf8,
         "\xC3\x80 ok\r\n" + table_utf8, Encoding::code_page_866},
        {"a byte that is not UTF-8 before the divider", "\xFF\r\n" + table_utf8, "\xFF\r\n" + table_utf8,
         Encoding::code_page_866},
        {"a sequence open at the divider", "ab\xD0\n" + table_utf8, "ab\xD0\n" + table_utf8, Encoding::code_page_866},
        {"0x1A before the divider", "ab\x1A\r\n" + table_utf8, "ab\x1A\r\n" + table_utf8, Encoding::code_page_866},
        {"a divider inside a line decides nothing", "ab " + start_utf8 + "\r\n" + table_utf8,
         "ab " + start_utf8 + "\r\n" + table_866, Encoding::utf8},
        {"blanks and carriage returns before the divider", " \t\r\r " + table_utf8, " \t\r\r " + table_866,
         Encoding::utf8},
        {"a zero byte before the divider hides it", nul + start_utf8 + "\n" + table_utf8,
         nul + start_utf8 + "\n" + table_866, Encoding::utf8},
        {"a divider after 254 bytes starts a piece", std::string(254, 'x') + table_utf8,
         std::string(254, 'x') + table_866, Encoding::utf8},
        {"a divider after 255 bytes does not", std::string(255, 'x') + table_utf8, std::string(255, 'x') + table_utf8,
         Encoding::undecided},
        {"carriage returns do not count in a piece", std::string(250, 'x') + "\r\r\r\r\r\r" + "xxxx" + table_utf8,
         std::string(250, 'x') + "\r\r\r\r\r\r" + "xxxx" + table_866, Encoding::utf8},
        {"a line feed counts in a piece", std::string(253, 'x') + "\n" + table_utf8,
         std::string(253, 'x') + "\n" + table_866, Encoding::utf8},
        {"a byte-order mark before the preamble stays", bom + utf8_of(intro_866) + table_utf8,
         bom + utf8_of(intro_866) + table_866, Encoding::utf8},
        {"a byte-order mark right before the divider goes", bom + table_utf8, table_866, Encoding::utf8},
        {"a byte-order mark and blanks before the divider", bom + " \r " + table_utf8, " \r " + table_866,
         Encoding::utf8},
        {"a byte-order mark before a code page divider is text", bom + table_866, bom + table_866,
         Encoding::code_page_866},
        {"no divider at all", "just text\r\n", "just text\r\n", Encoding::undecided},
        {"an empty list", "", "", Encoding::undecided},
        {"a divider cut by the end of the list", "a\n\xE2\x94", "a\n\xE2\x94", Encoding::undecided},
        {"after the decision, what code page 866 lacks becomes ?",
         table_utf8 + "\xE2\x94\x82 Caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x94\x82\r\n\xFF\xC0\xAF\r\n",
         table_866 + "\xB3 Caf? ? \xB3\r\n???\r\n", Encoding::utf8},
        {"a sequence cut by the end of the list", table_utf8 + "\xD0", table_866 + "?", Encoding::utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A divider character takes three bytes in UTF-8, so reads of one and two bytes cut it and
        // the byte-order mark in the middle; the bytes held back meanwhile must come out in order.
        for (std::size_t chunk :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{1} << 20}) {
            // Asked for one byte at a time, the decoding has to keep what it has ready for later
            // calls, and must not return 0 while some is left.
            for (std::size_t ask : {std::size_t{1}, std::size_t{64 * 1024}}) {
                SCOPED_TRACE("list reads of " + std::to_string(chunk) + ", asked for " + std::to_string(ask));
                Result r = decode_list(c.list, chunk, ask);
                EXPECT_EQ(r.bytes, c.expected);
                EXPECT_EQ(r.encoding, c.encoding);
                EXPECT_FALSE(r.utf16);
                EXPECT_FALSE(r.failed);
            }
        }
    }
}

// The mark counts only when both its bytes stand at the very start of the list. Noticing it
// changes no bytes: the flag is reported beside the text, for the caller to act on.
TEST(ListDecoding, NoticesAUtf16ByteOrderMark)
{
    // The two full samples give their length of 6 because they hold a zero byte, at which a string
    // made from the bare literal would end. After the mark both spell U+251C and U+2500, the start
    // of a divider in UTF-16, which must not be taken for one in UTF-8.
    struct Case {
        const char* what;
        std::string list;
        bool utf16;
    } cases[] = {
        {"little-endian", std::string("\xFF\xFE\x1C\x25\x00\x25", 6), true},
        {"big-endian", std::string("\xFE\xFF\x25\x1C\x25\x00", 6), true},
        {"the mark alone", "\xFF\xFE", true},
        {"the mark not at the start", "a\xFF\xFE", false},
        {"one byte of it", "\xFF", false},
        {"UTF-8", "\xEF\xBB\xBF" + utf8_of(table_866), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With reads of one byte the mark comes in two halves, so the first byte alone must not
        // settle the question.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{1} << 20}) {
            Result r = decode_list(c.list, chunk, 64 * 1024);
            EXPECT_EQ(r.utf16, c.utf16);
            // The bytes are compared only for the marked lists, since the UTF-8 list rightly comes
            // out changed: it loses its byte-order mark and its table is converted.
            if (c.utf16) {
                EXPECT_EQ(r.bytes, c.list);  // read as code page 866, as before
            }
        }
    }
}

// Bytes held back while the decision is open must be handed on before the error is reported, or
// the end of what could be read would be lost.
TEST(ListDecoding, AReadErrorComesAfterTheBytesBeforeIt)
{
    for (const std::string& list : {intro_866 + table_866, utf8_of(intro_866 + table_866)}) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{1} << 20}) {
            SCOPED_TRACE(chunk);
            // The failure at byte 20 falls in a different place for each list. In code page 866
            // the preamble takes 12 bytes and the divider 7, so the decision is made and one
            // carriage return follows. In UTF-8 the preamble takes 18 bytes, which leaves E2 94,
            // two of the three bytes of the first divider character: nothing is decided, and both
            // bytes still have to come out as they are.
            Result r = decode_list(list, chunk, 64 * 1024, 20);
            EXPECT_TRUE(r.failed);
            EXPECT_EQ(r.bytes, list.substr(0, 20));
        }
    }
}

// Random lists of the bytes that matter give the same bytes however they
// arrive, and the bytes as they are unless the list was taken as UTF-8.
TEST(ListDecoding, HowTheListArrivesChangesNothing)
{
    // The bytes can form the divider's first character, a horizontal line, a Cyrillic letter and
    // both kinds of byte-order mark, as well as broken sequences, line ends, a zero byte and 0x1A.
    const std::uint8_t alphabet[] = {0xE2, 0x94, 0x9C, 0x80, 0xC3, 0xD0, 0x9F, 0xEF, 0xBB,
                                     0xBF, ' ',  '\r', '\n', 'a',  0x00, 0x1A, 0xFF, 0xFE};
    // A fixed seed gives the same lists on every run, so a failure can be repeated.
    std::mt19937 random(866);
    for (int n = 0; n < 2000; ++n) {
        std::string list;
        std::size_t length = random() % 40;
        for (std::size_t i = 0; i < length; ++i)
            list += static_cast<char>(alphabet[random() % std::size(alphabet)]);
        // Chance seldom puts the three bytes of a divider side by side, so about half of the lists
        // get one on purpose. The position may equal the length, which adds it at the end.
        if (random() % 2)
            list.insert(random() % (list.size() + 1), "\xE2\x94\x9C");
        SCOPED_TRACE(::testing::PrintToString(list));
        // The list read in one go is the measure for the split readings below.
        Result whole = decode_list(list, 1 << 20, 64 * 1024);
        if (whole.encoding != Encoding::utf8) {
            EXPECT_EQ(whole.bytes, list);
        }
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{5}}) {
            // Three bytes asked for at a time differ from reads of 1, 2 and 5, so the two sides
            // seldom break at the same place.
            Result parts = decode_list(list, chunk, 3);
            EXPECT_EQ(parts.bytes, whole.bytes);
            EXPECT_EQ(parts.encoding, whole.encoding);
        }
    }
}

}  // namespace
}  // namespace kadrix

namespace kadrix {
namespace {

// Passing over rows may shorten what the decoding hands on, so the bytes are not compared
// directly. What must agree is the outcome of the table loop run over them.
TEST(ListDecoding, RowsPassedOverInAUtf8TableChangeNothingTheTableLoopSees)
{
    // The table loop over what the decoding hands on, after the line that
    // opens the table, with the rows passed over and without, however the
    // list arrives and whatever is asked for at a time.
    const SettingsBlock shipped = settings_from_bytes(shipped_settings_bytes());
    // Rows that give an entry are mixed with others that may not: no dial character, blank cells,
    // dividers and empty lines. The line that ends in E2 94 has no line feed, so it runs into
    // whatever comes next; no line here starts with a byte that could complete the sequence, so it
    // stays broken.
    const std::string lines[] = {utf8_of(row_866) + "\r\n",
                                 utf8_of("\xB3 \x80\xAB\xEC\xE4\xA0 \xB3 none \xB3") + "\r\n",
                                 utf8_of(start_866) + "\r\n",
                                 utf8_of("\xB3    \xB3   \xB3") + "\n",
                                 utf8_of(std::string(60, '\xC4')) + "\r\n",
                                 "| Name \x80 | none |\n",
                                 "| Name \xE2\x94",
                                 "\r\n",
                                 utf8_of(end_866) + "\r\n"};
    std::mt19937 random(1225);
    std::size_t passed_over = 0;
    for (int n = 0; n < 300; ++n) {
        std::string table;
        // Between 0 and 29 lines, so a table with nothing after its divider is tried too.
        for (std::size_t i = random() % 30; i > 0; --i)
            table += lines[random() % std::size(lines)];
        const std::string list = utf8_of(intro_866) + utf8_of(start_866) + "\r\n" + table;
        SCOPED_TRACE(::testing::PrintToString(list));
        const auto table_run = [&](const Result& r) {
            // The preamble and the divider hold one line feed each, so the second one found ends
            // the line that opened the table.
            const std::size_t opened = r.bytes.find('\n', r.bytes.find('\n') + 1);
            return testing::exact_table(std::string_view(r.bytes).substr(opened + 1), shipped);
        };
        // Rows are not passed over here, which makes this reading the reference.
        const Result whole = decode_list(list, 1 << 20, 128 * 1024);
        // Rows are passed over only after a decision for UTF-8, so any other encoding would leave
        // the comparisons below without meaning.
        ASSERT_EQ(whole.encoding, Encoding::utf8);
        const auto expected = table_run(whole);
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{1} << 20})
            for (std::size_t ask : {std::size_t{2}, std::size_t{5}, std::size_t{128 * 1024}}) {
                SCOPED_TRACE("chunks of " + std::to_string(chunk) + ", reads of " + std::to_string(ask));
                const Result passed = decode_list(list, chunk, ask, SIZE_MAX, true);
                // Passing over may leave bytes out but never add any.
                EXPECT_LE(passed.bytes.size(), whole.bytes.size());
                EXPECT_TRUE(table_run(passed) == expected);
                passed_over += whole.bytes.size() - passed.bytes.size();
            }
    }
    // Without this check the test would also pass if the option did nothing.
    EXPECT_GT(passed_over, 0u);  // rows were passed over at all
}

}  // namespace
}  // namespace kadrix
