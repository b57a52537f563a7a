// Tests of the row skipping: every version against a table of lines, and all
// of them against the exact rules of the table loop on many lists.
#include "convert/row_skip.h"

#include "convert/list_format.h"
#include "row_skip_oracle.h"
#include "scratch.h"
#include "text/cp866.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace kadrix {
namespace {

using testing::row_skip_disagreement;
using testing::skip_at;

const SettingsBlock shipped = settings_from_bytes(shipped_settings_bytes());

// Rows as the lists write them (code page 866, 0xB3 the vertical line).
const std::string board = "\xB3 Alpha BBS \xB3 095-123-4567 \xB3 2400 \xB3 21:00 \xB3 09:00 \xB3\r\n";
const std::string none = "\xB3 Fido Point \xB3 none \xB3 2400 \xB3 - \xB3 - \xB3\r\n";
const std::string blank_cells = "\xB3      \xB3     \xB3    \xB3    \xB3\r\n";
const std::string divider = "\xC3\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xB4\r\n";

TEST(RowSkip, EveryProcessorHasThePortableVersionAndX86OnesHaveSse2)
{
    const auto versions = row_skippers();
    ASSERT_FALSE(versions.empty());
    EXPECT_EQ(versions[0].version, RowSkipVersion::portable);
    EXPECT_STREQ(versions[0].name, "portable");
#if defined(__x86_64__)
    ASSERT_GE(versions.size(), 2u);
    EXPECT_EQ(versions[1].version, RowSkipVersion::sse2);
    EXPECT_STREQ(versions[1].name, "sse2");
#endif
}

TEST(RowSkip, TheChosenVersionIsTheOneTheProgramUsesAndNoneSkipsNothing)
{
    const RowSkipVersion before = row_skip_version_in_use();
    EXPECT_EQ(before, row_skippers().back().version);  // the fastest, unless chosen
    const std::string rows = divider + none + blank_cells + board;
    const std::string utf8_rows = cp866_to_utf8(rows);
    auto bytes = [](const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); };
    const RowSkipVersion all[] = {RowSkipVersion::none, RowSkipVersion::portable, RowSkipVersion::sse2,
                                  RowSkipVersion::avx2};
    for (const RowSkipVersion version : all) {
        SCOPED_TRACE(static_cast<int>(version));
        const RowSkipper* runs = nullptr;
        for (const RowSkipper& v : row_skippers())
            if (v.version == version)
                runs = &v;
        const RowSkipVersion in_use = row_skip_version_in_use();
        const bool chosen = use_row_skip_version(version);
        // A version this processor does not run is refused, and nothing changes.
        EXPECT_EQ(chosen, runs != nullptr || version == RowSkipVersion::none);
        EXPECT_EQ(row_skip_version_in_use(), chosen ? version : in_use);
        if (version == RowSkipVersion::none) {
            EXPECT_EQ(skippable_rows(bytes(rows), rows.size()), 0u);
            EXPECT_EQ(skippable_utf8_rows(bytes(utf8_rows), utf8_rows.size()), 0u);
        } else if (runs != nullptr) {
            EXPECT_EQ(skippable_rows(bytes(rows), rows.size()), runs->rows(bytes(rows), rows.size()));
            EXPECT_EQ(skippable_rows(bytes(rows), rows.size()), rows.size() - board.size());
            EXPECT_EQ(skippable_utf8_rows(bytes(utf8_rows), utf8_rows.size()),
                      utf8_rows.size() - cp866_to_utf8(board).size());
        }
    }
    EXPECT_TRUE(use_row_skip_version(before));
    EXPECT_EQ(row_skip_version_in_use(), before);
}

TEST(RowSkip, PassesOverOnlyWhatTheExactRulesIgnore)
{
    const std::string pad(200, ' ');
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t skipped;
    } cases[] = {
        {"a divider", divider, divider.size()},
        {"a board whose phone is none", none, none.size()},
        {"a row of blank cells", blank_cells, blank_cells.size()},
        {"empty lines, LF and CR LF", "\n\r\n   \r\n", 8},
        {"a line not starting with a row marker", "  Boards of the net 095-1234\r\n", 30},
        {"a board with a number", board, 0},
        {"a heading", "\xB3 Moscow \xB3 xxx-xxxx \xB3\r\n", 0},
        {"an x anywhere makes a heading", "| Fax line | fax only |\n", 0},
        {"a W is a dial character", "> Night | Unknown |\n", 0},
        {"a digit in the phone column", "| Name | none 1 |\n", 0},
        {"digits outside the phone column", "| Node 2:5020/1 | none | 14400 | 22:00 | 07:00 |\n", 49},
        {"an empty first cell moves the number into the name", "\xB3 \xB3 095-1234 \xB3 2400 \xB3\r\n", 0},
        {"a blank cell further right", "\xB3 Name \xB3   \xB3 2400 \xB3\r\n", 21},
        {"separators only", "||||\n", 5},
        {"blanks after the marker go", "|" + std::string(50, ' ') + "Name | 1234 |\n", 0},
        {"a blank name of 50 bytes before its text", "||" + std::string(50, ' ') + "Name | 1234 |\n", 66},
        {"a name starting within 50 bytes", "||" + std::string(49, ' ') + "Name | 1234 |\n", 0},
        {"a dial character beyond the 50 kept bytes", "| Name |" + std::string(50, ' ') + "1 |\n", 62},
        {"a dial character in the 50th byte", "| Name |" + std::string(49, ' ') + "1 |\n", 0},
        {"the end marker", "\xC0\xC4\xC4\xD9\r\n" + none, 0},
        {"the end marker after blanks", divider + "   \xC0\xC4\r\n", divider.size()},
        {"stops at the first row that could give an entry", divider + none + board + divider,
         divider.size() + none.size()},
        {"a tab", "| Name\t| none |\n", 0},
        {"a zero byte", std::string("| Name | none |") + '\0' + "\n" + none, 0},
        {"0x1A", divider + "\x1A" + none, divider.size()},
        {"a lone carriage return", "| Name |\r none |\n", 0},
        {"two carriage returns before the line feed", "| a | b |\r\r\n", 0},
        {"a carriage return ending the buffer", divider.substr(0, divider.size() - 1), 0},
        {"a line without its line feed", divider + "\xC3\xC4\xC4", divider.size()},
        {"253 bytes of text and CR LF", "\xC3" + std::string(252, '-') + "\r\n", 255},
        {"253 bytes of text and LF", "\xC3" + std::string(252, '-') + "\n", 254},
        {"254 bytes of text: two reads", "\xC3" + std::string(253, '-') + "\n", 0},
        {"a long blank line", pad + pad + "\r\n", 0},
        {"'>' inside an ignored row", "| Name > x | none |\n", 20},
        {"0xC0 inside an ignored row", "\xB3 Name \xC0 \xB3 none \xB3\r\n", 19},
        {"a number after a separator in a line that is no row", "Call us | 095-1234 |\r\n", 22},
        {"nothing", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const RowSkipper& v : row_skippers()) {
            SCOPED_TRACE(v.name);
            EXPECT_EQ(skip_at(v.rows, c.bytes, 0), c.skipped);
        }
        EXPECT_EQ(row_skip_disagreement(c.bytes, shipped), "");
    }
}

TEST(RowSkip, NeverLoadsPastTheBufferAtAnyLength)
{
    // Each length of a buffer of ignored rows, in a heap block of exactly
    // that size, so that AddressSanitizer sees any load past its end.
    const std::string rows = none + divider + blank_cells + none + "| x |\n";
    for (std::size_t n = 0; n <= rows.size(); ++n) {
        std::vector<std::uint8_t> exact(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n));
        for (const RowSkipper& v : row_skippers()) {
            SCOPED_TRACE(std::string(v.name) + " at length " + std::to_string(n));
            const std::size_t got = v.rows(exact.data(), exact.size());
            EXPECT_LE(got, n);
            EXPECT_EQ(got, row_skippers()[0].rows(exact.data(), exact.size()));
        }
    }
}

TEST(RowSkip, RowsWhoseColumnsCrossTheFirst64BytesAgreeWithTheExactRules)
{
    // Every version judges a line from marks of its first 64 bytes and
    // leaves the rest to the rules: here the start of the text, the marker,
    // the name, the phone and their separators each fall on every place
    // around that edge, in lines that end before it, on it and past it.
    struct Shape {
        const char* what;
        std::string (*line)(std::size_t at, const std::string& phone);
    } shapes[] = {
        {"blanks before the marker",
         [](std::size_t at, const std::string& phone) {
             return std::string(at, ' ') + "\xB3 Name \xB3 " + phone + " \xB3";
         }},
        {"blanks after the marker",
         [](std::size_t at, const std::string& phone) {
             return "\xB3" + std::string(at, ' ') + "Name \xB3 " + phone + " \xB3";
         }},
        {"separators after the marker",
         [](std::size_t at, const std::string& phone) { return "|" + std::string(at, '|') + "Name |" + phone + "|"; }},
        {"a long name",
         [](std::size_t at, const std::string& phone) {
             return "\xB3 " + std::string(at, 'N') + " \xB3 " + phone + " \xB3";
         }},
        {"a blank name of that length",
         [](std::size_t at, const std::string& phone) {
             return "\xB3 \xB3" + std::string(at, ' ') + "\xB3 " + phone + " \xB3";
         }},
        {"blanks before the phone",
         [](std::size_t at, const std::string& phone) { return "> Name |" + std::string(at, ' ') + phone + " |"; }},
        {"separators before the phone",
         [](std::size_t at, const std::string& phone) { return "> Name " + std::string(at, '|') + phone + "|"; }},
        {"a long phone",
         [](std::size_t at, const std::string& phone) { return "| Name | " + std::string(at, '-') + phone + " |"; }},
        {"a divider", [](std::size_t at, const std::string&) { return std::string(at, ' ') + "\xC3\xC4\xC4\xB4"; }},
        {"the end marker",
         [](std::size_t at, const std::string&) { return std::string(at, ' ') + "\xC0\xC4\xC4\xD9"; }},
    };
    const std::string phones[] = {"none", "1234", "x", "-"};
    for (const Shape& shape : shapes) {
        for (const std::string& phone : phones) {
            for (std::size_t at = 0; at <= 72; ++at) {
                for (int tail : {-1, 0, 30}) {
                    std::string line = shape.line(at, phone);
                    // Then, but for tail -1, at least 64 bytes of text,
                    // padded with blanks past the row.
                    if (tail >= 0)
                        line.append(line.size() < 64 ? 64 - line.size() : 0, ' ').append(tail, ' ');
                    const std::string bytes = none + line + (at % 2 ? "\r\n" : "\n") + divider + divider;
                    SCOPED_TRACE(std::string(shape.what) + ", phone " + phone + ", at " + std::to_string(at) +
                                 ", text of " + std::to_string(line.size()));
                    const std::size_t portable = skip_at(row_skippers()[0].rows, bytes, 0);
                    for (const RowSkipper& v : row_skippers()) {
                        SCOPED_TRACE(v.name);
                        EXPECT_EQ(skip_at(v.rows, bytes, 0), portable);
                    }
                    EXPECT_EQ(row_skip_disagreement(bytes, shipped), "");
                }
            }
        }
    }
}

TEST(RowSkip, ShortLinesOfEveryLengthAgreeWithTheExactRulesWhereverTheyFallInABlock)
{
    // Short lines are judged a block of 64 bytes at a time: lines of every
    // length up to past a block, of each kind, with a line that may give an
    // entry (or that needs the exact rules) after each of them in turn.
    std::vector<std::string> lines;
    for (std::size_t n = 0; n <= 70; ++n) {
        const std::string end = n % 3 == 0 ? "\n" : "\r\n";
        switch (n % 4) {
        case 0:
            lines.push_back("\xC3" + std::string(n, '\xC4') + end);
            break;
        case 1:
            lines.push_back("| " + std::string(n, 'N') + " | none |" + end);
            break;
        case 2:
            lines.push_back(std::string(n, ' ') + end);
            break;
        default:
            lines.push_back("\xB3" + std::string(n, ' ') + "\xB3 - \xB3" + end);
            break;
        }
    }
    const std::string stoppers[] = {board, "| x |\n", "| a\tb | none |\n", "| a |\r none |\n", "\xC0\xC4\r\n"};
    for (const std::string& stopper : stoppers) {
        for (std::size_t k = 0; k <= lines.size(); k += 3) {
            std::string bytes;
            for (std::size_t i = 0; i < lines.size(); ++i)
                bytes += (i == k ? stopper : "") + lines[i];
            SCOPED_TRACE("a stopper after line " + std::to_string(k) + ": " + stopper);
            ASSERT_EQ(row_skip_disagreement(bytes, shipped), "");
        }
    }
}

// A random list: lines put together from pieces that matter to the rules,
// with now and then a byte that needs care or a line near the 254-byte limit.
std::string random_lines(std::mt19937& random)
{
    static const std::string_view starts[] = {"\xB3", "|", ">", "\xC3", "\xC0", " \xB3", "  |", "", "x", "\xDA"};
    static const std::string_view cells[] = {"",
                                             " ",
                                             "  ",
                                             "Alpha BBS",
                                             "none",
                                             "095-123",
                                             "xxx-xxxx",
                                             "Unknown",
                                             "Tower",
                                             "- ",
                                             "ZMH",
                                             "21:00",
                                             "\x8C\xAE\xE1\xAA\xA2\xA0",
                                             "fax",
                                             "W",
                                             "\xC4\xC4\xC4",
                                             "2400",
                                             std::string_view("\0", 1),
                                             "\t",
                                             "\x1A",
                                             "\r",
                                             "\x0B"};
    static const std::string_view seps[] = {"\xB3", "|", " \xB3 ", " | ", "\xB3\xB3", "||"};
    static const std::string_view ends[] = {"\r\n", "\n", "\r\n", "\n", "\r\r\n", "\r", ""};
    auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    std::string out;
    const std::size_t lines = 1 + pick(40);
    for (std::size_t l = 0; l < lines; ++l) {
        std::string line(starts[pick(std::size(starts))]);
        const std::size_t columns = pick(7);
        for (std::size_t c = 0; c < columns; ++c) {
            line.append(cells[pick(std::size(cells) - (pick(8) == 0 ? 0 : 5))]);
            line.append(seps[pick(std::size(seps))]);
        }
        // Text of about the 253 bytes that one read takes with its line feed.
        if (pick(10) == 0)
            line.resize(251 + pick(5), pick(2) ? ' ' : '\xC4');
        // Columns of about the 50 bytes that the row conversion keeps.
        if (const std::size_t sep = line.find_first_of("|\xB3", 1); sep != std::string::npos && pick(6) == 0)
            line.insert(sep + 1, std::string(47 + pick(6), ' '));
        out.append(line).append(ends[pick(std::size(ends) - (pick(10) == 0 ? 0 : 3))]);
    }
    return out;
}

TEST(RowSkip, LinesThatOnlyTheExactRulesTellArePassedOverAmongShortOnes)
{
    // The blocks stop at a line with '>' or 0xC0 anywhere, and at one whose
    // column after its first text holds a dial character; the rules ignore
    // these, and the skipping goes on past them.
    const std::string told_by_the_rules[] = {"| Name > x | none |\n", "\xB3 Name \xC0 \xB3 none \xB3\r\n",
                                             "Call us | 095-1234 |\r\n", "\xB3    \xB3 \xB3 2400 \xB3\r\n",
                                             "\xB3\xB3" + std::string(50, ' ') + "Name \xB3 1234 \xB3\r\n"};
    for (const std::string& line : told_by_the_rules) {
        std::string bytes;
        for (int i = 0; i < 8; ++i)
            bytes += (i % 3 == 1 ? line : divider) + none;
        SCOPED_TRACE(line);
        for (const RowSkipper& v : row_skippers()) {
            SCOPED_TRACE(v.name);
            EXPECT_EQ(skip_at(v.rows, bytes, 0), bytes.size());
        }
        EXPECT_EQ(row_skip_disagreement(bytes + board, shipped), "");
    }
}

TEST(RowSkip, AgreesWithTheExactRulesOnRandomLists)
{
    std::mt19937 random(20261222);
    for (int i = 0; i < 3000; ++i) {
        const std::string bytes = random_lines(random);
        const std::string broke = row_skip_disagreement(bytes, shipped);
        ASSERT_EQ(broke, "") << "list " << i;
    }
}

TEST(RowSkip, AgreesWithTheExactRulesOnTheExampleList)
{
    const std::string list = testing::read_whole_file(KADRIX_SOURCE_DIR "/examples/boards.lst");
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(row_skip_disagreement(list, shipped), "");
    // The example's ignored rows are passed over: dividers at least.
    std::size_t skipped = 0;
    for (std::size_t at = 0; at < list.size(); at = list.find('\n', at) + 1) {
        skipped += skip_at(row_skippers()[0].rows, list, at);
        if (list.find('\n', at) == std::string::npos)
            break;
    }
    EXPECT_GT(skipped, 0u);
}

// The UTF-8 row skipping, on the UTF-8 bytes of the lists above.
using testing::utf8_row_skip_disagreement;

TEST(Utf8RowSkip, TheBoxCharactersInUtf8AreThoseOfTheCodePageSaved)
{
    auto utf8_of = [](const std::uint8_t(&form)[list_format::utf8_box_size]) {
        return std::string(reinterpret_cast<const char*>(form), sizeof form);
    };
    EXPECT_EQ(cp866_to_utf8(std::string(1, static_cast<char>(list_format::box_vertical))),
              utf8_of(list_format::utf8_box_vertical));
    EXPECT_EQ(cp866_to_utf8(std::string(1, static_cast<char>(list_format::bottom_left))),
              utf8_of(list_format::utf8_bottom_left));
    EXPECT_EQ(cp866_to_utf8(std::string(1, static_cast<char>(list_format::row_divider))),
              utf8_of(list_format::utf8_row_divider));
}

TEST(Utf8RowSkip, PassesOverOnlyWhatTheExactRulesIgnoreInTheDecoding)
{
    const std::string cyrillic_name = cp866_to_utf8(std::string(30, '\x80'));  // 30 characters, 60 bytes
    const std::string long_divider = cp866_to_utf8("\xC3" + std::string(251, '\xC4') + "\xB4");
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t skipped;
    } cases[] = {
        {"a divider", cp866_to_utf8(divider), cp866_to_utf8(divider).size()},
        {"a board whose phone is none", cp866_to_utf8(none), cp866_to_utf8(none).size()},
        {"a row of blank cells", cp866_to_utf8(blank_cells), cp866_to_utf8(blank_cells).size()},
        {"empty lines", "\n\r\n   \r\n", 8},
        {"a board with a number", cp866_to_utf8(board), 0},
        {"a heading", cp866_to_utf8("\xB3 Moscow \xB3 xxx-xxxx \xB3\r\n"), 0},
        {"a name of 60 bytes is of 30 characters", "| " + cyrillic_name + " | 1 |\n", 0},
        {"a dial character past 50 characters but within 50 bytes... of a long name",
         "| " + cyrillic_name + " | none |\n", cyrillic_name.size() + 12},
        {"a dial character after 49 two-byte characters", "| Name |" + cp866_to_utf8(std::string(49, '\x80')) + "1 |\n",
         0},
        {"a dial character after 50 two-byte characters", "| Name |" + cp866_to_utf8(std::string(50, '\x80')) + "1 |\n",
         9 + 100 + 3},
        {"blank after 50 characters of spaces and letters of two bytes",
         "||" + std::string(50, ' ') + cp866_to_utf8("\x80") + " | 1 |\n", 2 + 50 + 2 + 7},
        {"253 characters and CR LF", long_divider + "\r\n", long_divider.size() + 2},
        {"254 characters: two reads", cp866_to_utf8("\xC3" + std::string(252, '\xC4') + "\xB4") + "\n", 0},
        {"the end marker", cp866_to_utf8("\xC0\xC4\xD9\r\n") + cp866_to_utf8(none), 0},
        {"a lone continuation byte", "| Name \x80 | none |\n", 0},
        {"a sequence cut short", "| Name \xE2\x94 | none |\n", 0},
        {"a sequence cut by the line end", "| Name | none |\xE2\n", 0},
        {"an overlong form", "| Name \xC0\xAF | none |\n", 0},
        {"a lead the decoder checks further", "| Name \xE0\xA0\x80 | none |\n", 0},
        {"a character of four bytes", "| Name \xF0\x9F\x98\x80 | none |\n", 0},
        {"a character of three bytes that the code page lacks", "| Name \xE3\x81\x82 | none |\n", 20},
        {"the last character of three bytes", "| Name \xEF\xBF\xBD | none |\n", 20},
        {"a tab", "| Name\t| none |\n", 0},
        {"a lone carriage return", "| Name |\r none |\n", 0},
        {"a line without its line feed", cp866_to_utf8(divider).substr(0, 20), 0},
        {"nothing", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const RowSkipper& v : row_skippers()) {
            SCOPED_TRACE(v.name);
            EXPECT_EQ(skip_at(v.utf8_rows, c.bytes, 0), c.skipped);
        }
        EXPECT_EQ(utf8_row_skip_disagreement(c.bytes, shipped), "");
    }
}

TEST(Utf8RowSkip, NeverLoadsPastTheBufferAtAnyLength)
{
    const std::string rows = cp866_to_utf8(none + divider + blank_cells + none + "| x |\n");
    for (std::size_t n = 0; n <= rows.size(); ++n) {
        std::vector<std::uint8_t> exact(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n));
        for (const RowSkipper& v : row_skippers()) {
            SCOPED_TRACE(std::string(v.name) + " at length " + std::to_string(n));
            const std::size_t got = v.utf8_rows(exact.data(), exact.size());
            EXPECT_LE(got, n);
            EXPECT_EQ(got, row_skippers()[0].utf8_rows(exact.data(), exact.size()));
        }
    }
}

// A random list in UTF-8: the random lines of code page 866 saved so, now
// and then with bytes that are not well-formed, or that the decoder checks
// further, put in.
std::string random_utf8_lines(std::mt19937& random)
{
    static const std::string_view odd[] = {"\x80", "\xBF",         "\xE2\x94",     "\xC0\xAF",
                                           "\xD0", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xF0\x9F\x98\x80"};
    std::string text = cp866_to_utf8(random_lines(random));
    for (int k = static_cast<int>(random() % 4) - 1; k > 0; --k)
        text.insert(random() % (text.size() + 1), odd[random() % std::size(odd)]);
    return text;
}

TEST(Utf8RowSkip, AgreesWithTheExactRulesOnRandomLists)
{
    std::mt19937 random(20261224);
    for (int i = 0; i < 3000; ++i) {
        const std::string bytes = random_utf8_lines(random);
        ASSERT_EQ(utf8_row_skip_disagreement(bytes, shipped), "") << "list " << i;
    }
}

TEST(Utf8RowSkip, ShortAndLongLinesAgreeWithTheExactRules)
{
    // Lines of every length, of each kind, in UTF-8 (a character of three
    // bytes for each box-drawing byte), with a line that may give an entry
    // (or that needs the exact rules) after each of them in turn.
    std::vector<std::string> lines;
    for (std::size_t n = 0; n <= 90; n += 1 + n / 10) {
        const std::string end = n % 3 == 0 ? "\n" : "\r\n";
        lines.push_back(cp866_to_utf8("\xC3" + std::string(n, '\xC4') + end));
        lines.push_back(cp866_to_utf8("| " + std::string(n, '\x80') + " | none |" + end));
        lines.push_back(std::string(n, ' ') + end);
        lines.push_back(cp866_to_utf8("\xB3" + std::string(n, ' ') + "\xB3 - \xB3" + end));
    }
    const std::string stoppers[] = {cp866_to_utf8(board), "| x |\n", "| a\tb | none |\n", "| a \x80 | none |\n",
                                    cp866_to_utf8("\xC0\xC4\r\n")};
    for (const std::string& stopper : stoppers) {
        for (std::size_t k = 0; k <= lines.size(); k += 5) {
            std::string bytes;
            for (std::size_t i = 0; i < lines.size(); ++i)
                bytes += (i == k ? stopper : "") + lines[i];
            SCOPED_TRACE("a stopper after line " + std::to_string(k) + ": " + stopper);
            ASSERT_EQ(utf8_row_skip_disagreement(bytes, shipped), "");
        }
    }
}

TEST(Utf8RowSkip, CharactersAcrossTheEdgesOfBlocksAgreeWithTheExactRules)
{
    // Short lines go by blocks of 64 bytes, from the line after the first,
    // and blocks end anywhere in a line: a blank line of every length second
    // puts each byte of the rows after it
    // (separators, letters of two bytes, and bytes that are not well-formed
    // or that the decoder checks further) on every place around a block's
    // end.
    const std::string odd_bytes[] = {"",
                                     "\x80",
                                     "\xE2\x94",
                                     "\xD0",
                                     "\xED\x9F\xBF",
                                     "\xE0\xA4\x80",
                                     "\xF0\x9F\x98\x80",
                                     "\xE3\x81\x82",
                                     "\xEC\x80\x80",
                                     "\xEF\xBF\xBD",
                                     "\xC2\xA0"};
    for (const std::string& odd : odd_bytes) {
        for (std::size_t pad = 0; pad <= 64; ++pad) {
            std::string bytes = "\n" + std::string(pad, ' ') + "\n";
            for (std::size_t n = 0; n < 6; ++n) {
                const std::string name = std::string(n, ' ') + cp866_to_utf8("\x88\xAC\xEF") + (n == 2 ? odd : "");
                bytes += cp866_to_utf8("\xB3 ") + name + cp866_to_utf8(" \xB3 none \xB3\xB3 22:00 \xB3") +
                         (n % 2 == 0 ? "\r\n" : "\n");
                if (n == 3)
                    bytes += cp866_to_utf8("\xC3\xC4\xC4\xC4\xC5\xC4\xC4\xB4\n");
            }
            // A row that gives an entry, and lines after it, so that its
            // block is looked at whole.
            bytes += cp866_to_utf8("\xB3 \x88\xAC\xEF \xB3 123 \xB3\n" + board + board);
            SCOPED_TRACE("odd bytes " + std::to_string(odd.size()) + " after a blank line of " + std::to_string(pad));
            ASSERT_EQ(utf8_row_skip_disagreement(bytes, shipped), "");
        }
    }
}

TEST(Utf8RowSkip, LinesOfUpToTheLongestTextAmongShortOnesAgreeWithTheExactRules)
{
    // Short lines go by blocks, and the blocks pass over longer ones among
    // them as long as their text may be of at most the longest a read
    // holds: lines of every byte length around that limit (dividers of
    // characters of three bytes and of one, rows of letters of two), each
    // begun at every place in a block, between short lines.
    for (std::size_t size = 180; size <= 262; ++size) {
        std::string long_lines[2];
        const std::size_t thirds = (size - 6) / 3;
        long_lines[0] =
            cp866_to_utf8("\xC3" + std::string(thirds, '\xC4') + std::string(size - 6 - 3 * thirds, '-') + "\xB4") +
            "\n";
        const std::size_t halves = (size - 16) / 2;
        long_lines[1] = cp866_to_utf8("\xB3 " + std::string(halves, '\x80') + std::string(size - 16 - 2 * halves, 'a') +
                                      " \xB3 none \xB3") +
                        "\n";
        for (const std::string& line : long_lines) {
            for (std::size_t pad = 0; pad < 64; pad += 3) {
                const std::string short_row = cp866_to_utf8(none);
                const std::string bytes = "\n" + std::string(pad, ' ') + "\n" + short_row + line + short_row + line +
                                          short_row + cp866_to_utf8(board) + short_row;
                SCOPED_TRACE("a line of " + std::to_string(line.size()) + " bytes after a blank line of " +
                             std::to_string(pad));
                ASSERT_EQ(utf8_row_skip_disagreement(bytes, shipped), "");
            }
        }
    }
}

class RowSkipConversion : public testing::ScratchTest {
protected:
    // The table bytes as a whole list: a line before the table, its start
    // marker, then the bytes.
    std::string convert_both_ways(const std::string& table, const SettingsBlock& settings = shipped)
    {
        write_file("in.lst", "Boards of the net\r\n" + divider + table);
        return testing::skipping_changes_conversion(path("in.lst"), path("out.fon"), settings);
    }
};

// The whole conversion, run by the program itself with the row skipping and
// without it, gives the same status, output and directory, byte for byte.
TEST_F(RowSkipConversion, WholeConversionIsTheSameWithoutTheSkipping)
{
    std::mt19937 random(20261223);
    for (int i = 0; i < 150; ++i) {
        SCOPED_TRACE("list " + std::to_string(i));
        std::string table = random_lines(random);
        if (i % 3 == 0)
            table += "\xC0\xC4\xC4\xD9\r\n";  // most lists end with their marker
        ASSERT_EQ(convert_both_ways(table), "");
    }
    // Long stretches of ignored rows around real boards, across many reads
    // of the list, the end marker after them.
    std::string big;
    for (int i = 0; big.size() < 600 * 1024; ++i)
        big += i % 97 == 0 ? board : i % 5 == 0 ? divider : i % 7 == 0 ? blank_cells : none;
    EXPECT_EQ(convert_both_ways(big + "\xC0\xC4\xD9\r\n"), "");
    EXPECT_EQ(convert_both_ways(big), "");  // cut short: the input is corrupt
    SettingsBlock other = shipped;
    other.long_prefix_no = 2;
    EXPECT_EQ(convert_both_ways(big + "\xC0\r\n", other), "");
}

// A UTF-8 list, run by the program itself with the row skipping and
// without it, gives the same status, output and directory, byte for byte,
// and, saved from a list of code page 866, the same as that list.
TEST_F(RowSkipConversion, Utf8ListIsTheSameWithoutTheSkippingAndAsItsCodePageOriginal)
{
    std::mt19937 random(20261225);
    auto utf8_run = [this](const std::string& table866, const std::string& odd_table) {
        const std::string head = "Boards of the net\r\n" + divider;
        write_file("in866.lst", head + table866);
        write_file("in8.lst", cp866_to_utf8(head) + (odd_table.empty() ? cp866_to_utf8(table866) : odd_table));
        std::string broke = testing::skipping_changes_conversion(path("in8.lst"), path("out.fon"), shipped);
        if (broke.empty() && odd_table.empty())
            broke = testing::difference(
                testing::convert_file(path("in8.lst"), path("out.fon"), shipped, row_skip_version_in_use()),
                testing::convert_file(path("in866.lst"), path("out.fon"), shipped, row_skip_version_in_use()));
        return broke;
    };
    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE("list " + std::to_string(i));
        std::string table = random_lines(random);
        if (i % 3 == 0)
            table += "\xC0\xC4\xC4\xD9\r\n";
        ASSERT_EQ(utf8_run(table, ""), "");
        ASSERT_EQ(utf8_run(table, random_utf8_lines(random)), "");
    }
    // Long stretches of ignored rows around real boards, across many reads.
    std::string big;
    for (int i = 0; big.size() < 600 * 1024; ++i)
        big += i % 97 == 0 ? board : i % 5 == 0 ? divider : i % 7 == 0 ? blank_cells : none;
    EXPECT_EQ(utf8_run(big + "\xC0\xC4\xD9\r\n", ""), "");
    EXPECT_EQ(utf8_run(big, ""), "");
}

TEST_F(RowSkipConversion, ExampleListIsTheSameWithoutTheSkipping)
{
    EXPECT_EQ(testing::skipping_changes_conversion(KADRIX_SOURCE_DIR "/examples/boards.lst", path("out.fon"), shipped),
              "");
}

}  // namespace
}  // namespace kadrix
