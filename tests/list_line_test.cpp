// Tests of the row conversion: column split, clean-up helpers and whole rows.
#include "convert/list_line.h"

#include "convert/directory_reader.h"
#include "convert/progress_line.h"
#include "support.h"

#include <gtest/gtest.h>

namespace kadrix {
namespace {

using testing::MemorySink;
using testing::RecordingConsole;

// Box-drawing bytes of the DOS code page.
#define V "\xB3"  // vertical line, the column separator

// Both the box-drawing line and the plain "|" separate columns, and a run of them counts as one. A
// cell of blanks is not empty and keeps its place, so later columns do not move. Once the row is
// used up, each further call gives an empty column.
TEST(NextColumn, SkipsEmptyRunsAndKeepsBlankColumns)
{
    struct Case {
        std::string row;
        std::array<std::string, 5> columns;
    } cases[] = {
        {"a " V " b " V " c " V " d " V " e " V " f", {"a ", " b ", " c ", " d ", " e "}},
        {V V "a" V V V "b|c", {"a", "b", "c", "", ""}},
        {"a" V "   " V "c", {"a", "   ", "c", "", ""}},
        {"", {"", "", "", "", ""}},
        {V "|" V, {"", "", "", "", ""}},
        {"one", {"one", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // The position is carried from call to call, so the columns can only be taken from left to
        // right.
        std::size_t pos = 0;
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(next_column(c.row, pos), c.columns[i]) << "column " << i + 1;
    }
}

// The byte that stays is the first of its run, not always a space: "a\t \tb" keeps its tab. A run
// at either end shrinks to one byte and is not trimmed, and 0xFF is no blank.
TEST(CollapseBlanks, KeepsTheFirstByteOfEachRun)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a  b", "a b"},
        {"a\t \tb", "a\tb"},
        {" \n x", " x"},
        {"ab", "ab"},
        {"", ""},
        {"a \xFF\xFF b", "a \xFF\xFF b"},
        {"a b c  d", "a b c d"},
        {"ab  ", "ab "},
        {"  ", " "},
        {" ", " "},
        {"a b", "a b"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.in);
        // The helper changes its argument in place, so it works on a copy.
        std::string s = c.in;
        collapse_blanks(s);
        EXPECT_EQ(s, c.out);
    }
}

TEST(StripPseudographics, RemovesControlBoxDrawingAndHighBytes)
{
    // Every byte except zero goes in once. Those from 0x20 to 0xAF and from 0xE0 to 0xEF must
    // remain in their order, which keeps the Cyrillic letters on both sides of the box-drawing
    // range.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    strip_pseudographics(all);
    std::string kept;
    for (int b = 0x20; b <= 0xAF; ++b)
        kept.push_back(static_cast<char>(b));
    for (int b = 0xE0; b <= 0xEF; ++b)
        kept.push_back(static_cast<char>(b));
    EXPECT_EQ(all, kept);

    // The blanks around the word stay: trimming is left to the caller.
    std::string runs = "\xCD\xCD\xCD Moscow \xCD\xB0\xF5";
    strip_pseudographics(runs);
    EXPECT_EQ(runs, " Moscow ");
}

// Removal repeats, so "1:0:000" first becomes "1:00" and then "1". A leading "00" has no colon or
// dot before it and stays. An empty cell becomes "None", but ":00" ends up empty and is left so,
// because the result is not looked at again.
TEST(NormaliseHours, DropsZeroMinutesAndNamesEmptyHours)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"12:00", "12"}, {"9.00", "9"}, {"12:30", "12:30"}, {"1:0:000", "1"}, {"-", "None"},    {"ZMH", "None"},
        {"", "None"},    {":00", ""},   {"24h", "24h"},     {"00:00", "00"},  {"9.00.00", "9"}, {"1.:000", "1.0"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.in);
        std::string s = c.in;
        normalise_hours(s);
        EXPECT_EQ(s, c.out);
    }
}

TEST(RemoveAll, SearchesAgainFromTheStart)
{
    // The first match is at index 3 and leaves "a:000b", where a new match has formed at index 1.
    // Going on from the place of the removal would miss it.
    std::string s = "a:0:0000b";
    remove_all(s, ":00");
    EXPECT_EQ(s, "a0b");
}

/// Runs rows through a converter with the shipped settings and decodes what it wrote.
struct Rows {
    // The order of the members matters: the directory is built on the sink, the converter on the
    // directory and settings, and the progress line on the console, so each must come after what
    // it uses.
    MemorySink sink;
    RecordingConsole console;
    SettingsBlock settings = settings_from_bytes(shipped_settings_bytes());
    Directory directory{sink};
    LineConverter converter{directory, settings};
    ProgressLine progress{console, false};

    // As the table loop does: the progress line after each line that wrote.
    void feed(std::initializer_list<std::string_view> lines)
    {
        for (auto line : lines) {
            const LineResult r = converter.process_list_line(line);
            // A failed assertion leaves only this function; the test that called it goes on.
            ASSERT_EQ(r.result, Directory::Result::ok);
            if (r.wrote)
                progress.show(directory.entry_count());
        }
    }
    std::vector<DecodedEntry> entries()
    {
        // The sink holds the entries alone, while the decoder expects a whole file, so a zeroed
        // header is put before them.
        std::vector<std::uint8_t> file(header_size, 0);
        file.insert(file.end(), sink.data.begin(), sink.data.end());
        return decode_directory(file)->entries;
    }
};

// The number loses its 095 code and hyphens and gets prefix number 1 instead. The speed column is
// not part of the information, which joins the two hours after their zero minutes are dropped.
TEST(ProcessListLine, PhoneRowBecomesOneEntry)
{
    Rows r;
    r.feed({V " Alpha BBS " V " 095-123-4567 " V " 2400 " V " 21:00 " V " 09:00 " V});
    auto e = r.entries();
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].name, "Alpha BBS");
    EXPECT_EQ(e[0].number, "1234567");
    EXPECT_EQ(e[0].info, "21, 09");
    EXPECT_EQ(e[0].dial_prefix_no, 1);
    EXPECT_EQ(r.console.out, "Written 1 records\r");
}

TEST(ProcessListLine, RowFieldsTable)
{
    // A number without the 095 code starts with "8W", so "123" gives "8W123". "Unknown" still
    // counts as a number because its "w" is a dial character, which gives "8WW". A cell with only
    // "095" passes as a phone but leaves nothing to dial.
    struct Case {
        std::string line, name, number, info;
    } cases[] = {
        {V " A " V " 123 " V " x " V " - " V " ZMH " V, "A", "8W123", "None, None"},
        {"| A | 095 1 | 2400 | 9.00 | 12:30 |", "A", "1", "9, 12:30"},
        {"> A " V " 095-1", "A", "1", "None, None"},
        {V " A " V " 095-1 " V " 2400 " V " :00 " V "", "A", "1", ", None"},
        {V " Unknown " V " Unknown " V, "Unknown", "8WW", "None, None"},
        {V " Local " V " 095 " V, "Local", "", "None, None"},
        // An empty first cell vanishes with the trim: the columns move left.
        {V " " V " 123-4567 " V " 2400 " V " 1 " V " 2 " V " 3 " V, "123-4567", "8W2400", "2, 3"},
        // Runs of blanks in names collapse; long names and hours are cut.
        {V " Very   long\t\tname of a board here " V " 095-1 " V " " V " 10:00-12:00 " V " 13:00-14:00 " V,
         "Very long\tname of a board", "1", "10-12, 13-14"},
        {V " \xB0\xCD Box " V " 095-1 " V, "\xB0\xCD Box", "1", "None, None"},
        {V " \x8C\xAE\xE1\xAA\xA2\xA0 " V " 8-812-315-17-01 " V, "\x8C\xAE\xE1\xAA\xA2\xA0", "8W88123151701",
         "None, None"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Rows r;
        r.feed({c.line});
        auto e = r.entries();
        ASSERT_EQ(e.size(), 1u);
        // The table may give the full text; the expectation is cut to the width of the field, as
        // the entry is.
        EXPECT_EQ(e[0].name, c.name.substr(0, name_width));
        EXPECT_EQ(e[0].number, c.number.substr(0, number_width));
        EXPECT_EQ(e[0].info, c.info.substr(0, info_width));
    }
}

TEST(ProcessListLine, IgnoredRowsWriteAndPrintNothing)
{
    const char* ignored[] = {
        "\xC3\xC4\xC4\xC5\xC4\xB4",          // a row divider
        "\xDA\xC4\xC2\xC4\xBF",              // the top of the table
        "Some words",                        // not a row
        V " Name " V " none " V " 2400 " V,  // no dial character
        V " Name " V "   " V " 2400 " V,     // blank phone cell
        V V V,                               // separators only
        V,
        "",
        V " Name",  // no phone column
    };
    for (const char* line : ignored) {
        SCOPED_TRACE(line);
        Rows r;
        // The row must also come back as ok, since feed asserts it: an ignored row is no error.
        r.feed({line});
        EXPECT_TRUE(r.sink.data.empty());
        EXPECT_EQ(r.console.out, "");
        EXPECT_EQ(r.directory.entry_count(), 0);
    }
}

// An "x" of either case in the phone cell makes the row a heading, so "fax 123-4567" is one
// despite its digits. Its phone text is kept in capitals and not reduced to a number. The name
// loses its box-drawing bytes and outer blanks, but blanks that meet inside stay, as the two in
// "Moscow  Region" show.
TEST(ProcessListLine, HeadingRowsBecomeFramedGroups)
{
    struct Case {
        std::string line, name, number;
    } cases[] = {
        {V " \xCD\xCD\xCD Moscow \xCD\xCD\xCD " V " xxx-xxxx " V, "Moscow", "XXX-XXXX"},
        {V " Moscow \xCD\xCD Region " V " x " V, "Moscow  Region", "X"},
        {V " \x8C\xAE\xE1\xAA\xA2\xA0 " V " fax 123-4567 " V, "\x8C\xAE\xE1\xAA\xA2\xA0", "FAX 123-4567"},
        {V " \xCD\xCD\xCD " V " X " V, "", "X"},
        {V " Region " V " XXXXXXXXXXXXXXXXXXXXXXXX " V, "Region", "XXXXXXXXXXXXXXXXX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Rows r;
        r.feed({c.line});
        auto e = r.entries();
        // On an empty directory a heading takes four entries, with a separator first and the
        // heading's own text second.
        ASSERT_EQ(e.size(), 4u);
        EXPECT_EQ(e[1].name, c.name);
        EXPECT_EQ(e[1].number, c.number);
        EXPECT_EQ(e[1].info, "");
        EXPECT_EQ(e[0].raw, make_separator_entry());
        EXPECT_EQ(r.console.out, "Written 4 records\r");
    }
}

TEST(ProcessListLine, ProgressCountsEveryEntryWritten)
{
    Rows r;
    // The heading adds six entries here, not four, because an entry comes before it: 1, then 1 + 6
    // = 7, then 8.
    r.feed({V " A " V " 1 " V, V " H " V " x " V, V " B " V " 2 " V});
    EXPECT_EQ(r.console.out, "Written 1 records\rWritten 7 records\rWritten 8 records\r");
}

TEST(ProcessListLine, ReportsTooManyEntries)
{
    Rows r;
    // Each of these rows writes exactly one entry, so the loop fills the directory to its limit
    // and the next row is the first to be refused.
    for (int i = 0; i < max_entries; ++i)
        ASSERT_EQ(r.converter.process_list_line(V " A " V " 1 " V).result, Directory::Result::ok);
    const LineResult last = r.converter.process_list_line(V " A " V " 1 " V);
    EXPECT_EQ(last.result, Directory::Result::too_many_entries);
    // A refused row must not count as written, or the table loop would show progress for it.
    EXPECT_FALSE(last.wrote);
    EXPECT_EQ(r.directory.entry_count(), max_entries);
}

}  // namespace
}  // namespace kadrix
