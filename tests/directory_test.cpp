// Tests of the directory layout: header, entries, heading groups and the count.
#include "convert/directory.h"

#include "conversion_cases.h"
#include "convert/directory_reader.h"
#include "support.h"
#include "tests/e2e/harness.h"
#include "text/text.h"

#include <gtest/gtest.h>

namespace kadrix {
namespace {

using testing::blank_bytes;
using testing::entry_bytes;
using testing::header_bytes;
using testing::LineSettings;
using testing::MemorySink;
using testing::separator_bytes;

std::string as_text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Ends the directory as the conversion does and gives the bytes the file then holds.
std::vector<std::uint8_t> finished(Directory& d, const MemorySink& sink)
{
    FinishedDirectory end = d.finish();
    return sink.finished(end.header, end.length);
}

TEST(DirectoryLayout, HeaderAndFixedEntriesHoldTheirBytes)
{
    DirectoryHeader h = make_header(0x1234);
    DirectoryHeader want{};
    want[0] = 0x1A, want[1] = 0x29, want[2] = 0x2B, want[3] = 0x2E;
    want[4] = 1;
    want[6] = 0x34, want[7] = 0x12;
    EXPECT_EQ(h, want);

    DirectoryEntry blank{};
    blank[42] = 2, blank[43] = 0, blank[44] = 8, blank[45] = 1;
    for (int i = 58; i < 64; ++i)
        blank[i] = ' ';
    blank[66] = 1, blank[67] = 'Z', blank[71] = 1;
    EXPECT_EQ(make_blank_entry(), blank);

    DirectoryEntry separator = blank;
    for (int i = 0; i < 42; ++i)
        separator[i] = '*';
    EXPECT_EQ(make_separator_entry(), separator);
}

// The written bytes against the format's literal offsets (entry_bytes), not
// read back through the tables that wrote them.
TEST(Directory, PhoneEntryTakesSettingsAndCutsFields)
{
    MemorySink sink;
    Directory d(sink);
    ASSERT_EQ(d.write_header(), Directory::Result::ok);
    SettingsBlock s = settings_from_bytes(shipped_settings_bytes());
    s.baud_index = 8, s.parity = 4, s.data_bits = 7, s.stop_bits = 0, s.terminal = 5, s.protocol = 'X';
    s.toggles = 0xFF;
    s.local_prefix_no = 3, s.long_prefix_no = 4;  // not copied into entries
    d.apply_settings(s);
    ASSERT_EQ(d.write_phone_entry(std::string(30, 'n'), std::string(20, '1'), std::string(16, 'i'), 3),
              Directory::Result::ok);
    const LineSettings line{
        .baud_index = 8, .parity = 4, .data_bits = 7, .stop_bits = 0, .terminal = 5, .protocol = 'X', .toggles = 0xFF};
    EXPECT_BYTES_EQ(header_bytes(1) +
                        entry_bytes(std::string(25, 'n'), std::string(17, '1'), std::string(14, 'i'), 3, line),
                    as_text(finished(d, sink)));
}

TEST(Directory, HeadingGroupsAreFourFirstAndSixAfter)
{
    MemorySink sink;
    Directory d(sink);
    ASSERT_EQ(d.write_header(), Directory::Result::ok);
    SettingsBlock s = settings_from_bytes(shipped_settings_bytes());
    s.baud_index = 6, s.protocol = 'K', s.toggles = 0x11;
    d.apply_settings(s);
    ASSERT_EQ(d.write_heading_group("First", "X"), Directory::Result::ok);
    EXPECT_EQ(d.entry_count(), 4);
    ASSERT_EQ(d.write_phone_entry("Board", "123", "1, 2", 2), Directory::Result::ok);
    ASSERT_EQ(d.write_heading_group("Second", "XX"), Directory::Result::ok);
    EXPECT_EQ(d.entry_count(), 11);

    // The separators and blanks keep the shipped line settings; the
    // headings are the working entry, with the settings applied. A heading
    // empties info and keeps the dial prefix number of the entry before it
    // (1 before any phone entry).
    const LineSettings line{.baud_index = 6, .protocol = 'K', .toggles = 0x11};
    const std::string sep = separator_bytes(), blank = blank_bytes();
    EXPECT_BYTES_EQ(header_bytes(11) + sep + entry_bytes("First", "X", "", 1, line) + sep + blank +
                        entry_bytes("Board", "123", "1, 2", 2, line) + blank + blank + sep +
                        entry_bytes("Second", "XX", "", 2, line) + sep + blank,
                    as_text(finished(d, sink)));
}

TEST(Directory, FiveEntriesAndAHeadingMakeElevenEntries)
{
    MemorySink sink;
    Directory d(sink);
    ASSERT_EQ(d.write_header(), Directory::Result::ok);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(d.write_phone_entry("B", "1", "", 1), Directory::Result::ok);
    ASSERT_EQ(d.write_heading_group("H", "X"), Directory::Result::ok);
    FinishedDirectory end = d.finish();
    EXPECT_EQ(end.length, 1010u);
    EXPECT_EQ(end.header, make_header(11));
    EXPECT_EQ(sink.data.size(), 1010u);
}

TEST(Directory, EmptyDirectoryKeepsItsFirstHeader)
{
    MemorySink sink;
    Directory d(sink);
    ASSERT_EQ(d.write_header(), Directory::Result::ok);
    FinishedDirectory end = d.finish();
    EXPECT_EQ(end.length, 64u);
    const DirectoryHeader header = make_header(0);
    EXPECT_EQ(end.header, header);
    EXPECT_EQ(sink.data, std::vector<std::uint8_t>(header.begin(), header.end()));
}

TEST(Directory, CountNeverPassesTheLimit)
{
    MemorySink sink;
    Directory d(sink);
    ASSERT_EQ(d.write_header(), Directory::Result::ok);
    for (int i = 0; i < max_entries - 5; ++i)
        ASSERT_EQ(d.write_phone_entry("B", "1", "", 1), Directory::Result::ok);
    // A group of six does not fit in the five places left; it is not begun.
    EXPECT_EQ(d.write_heading_group("H", "X"), Directory::Result::too_many_entries);
    EXPECT_EQ(d.entry_count(), max_entries - 5);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(d.write_phone_entry("B", "1", "", 1), Directory::Result::ok);
    EXPECT_EQ(d.write_phone_entry("B", "1", "", 1), Directory::Result::too_many_entries);
    auto dir = decode_directory(finished(d, sink));
    EXPECT_EQ(dir->entry_total, max_entries);
    EXPECT_EQ(dir->entries.size(), static_cast<std::size_t>(max_entries));
}

TEST(Directory, FailedWriteLeavesAHeaderThatMatchesTheFile)
{
    MemorySink sink;
    sink.limit_space(header_size + 2 * entry_size + 10);  // the third entry is cut short
    Directory d(sink);
    ASSERT_EQ(d.write_header(), Directory::Result::ok);
    ASSERT_EQ(d.write_phone_entry("A", "1", "", 1), Directory::Result::ok);
    ASSERT_EQ(d.write_phone_entry("B", "2", "", 1), Directory::Result::ok);
    EXPECT_EQ(d.write_phone_entry("C", "3", "", 1), Directory::Result::write_failed);
    EXPECT_EQ(d.write_phone_entry("D", "4", "", 1), Directory::Result::write_failed);
    auto dir = decode_directory(finished(d, sink));
    EXPECT_EQ(dir->entry_total, 2);
    EXPECT_EQ(dir->entries.size(), 2u);
    EXPECT_EQ(dir->trailing_bytes, 0u);
}

TEST(Directory, FailedHeaderIsReported)
{
    MemorySink sink;
    sink.limit_space(10);
    Directory d(sink);
    EXPECT_EQ(d.write_header(), Directory::Result::write_failed);
    EXPECT_EQ(d.write_phone_entry("A", "1", "", 1), Directory::Result::write_failed);
    FinishedDirectory end = d.finish();
    // Nothing whole reached the file: the header to put there counts nothing.
    EXPECT_EQ(end.header, make_header(0));
    EXPECT_EQ(end.length, 64u);
    EXPECT_EQ(sink.data.size(), 10u);
}

// Reads back literal entries: name, number and info at their offsets, the
// user's fields at theirs.
TEST(DirectoryReader, DecodesTheUsersFieldsAtTheirOffsets)
{
    std::vector<std::uint8_t> file(header_size + entry_size, 0);
    std::copy_n(directory_magic.begin(), 4, file.begin());
    file[4] = 1, file[6] = 1;
    std::uint8_t* e = file.data() + header_size;
    std::copy_n("Board", 5, e + 0);
    std::copy_n("12345", 5, e + 25);
    std::copy_n("LOGIN.SLT", 9, e + 46);
    std::copy_n("261224", 6, e + 58);
    e[64] = 0x34, e[65] = 0x12;
    std::copy_n("secret", 6, e + 72);
    auto d = decode_directory(file);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->entries.size(), 1u);
    EXPECT_EQ(d->entries[0].name, "Board");
    EXPECT_EQ(d->entries[0].number, "12345");
    EXPECT_EQ(d->entries[0].script, "LOGIN.SLT");
    EXPECT_EQ(d->entries[0].last_call, "261224");
    EXPECT_EQ(d->entries[0].total_calls, 0x1234);
    EXPECT_EQ(d->entries[0].info, "secret");
}

// A heading is whatever lies between two separators; outside them an entry
// is a blank or a phone entry by what it holds.
TEST(DirectoryReader, ClassifiesEntriesByTheirPlace)
{
    auto entry = [](std::string_view name, std::string_view number, std::string_view info) {
        DecodedEntry e;
        e.raw = make_blank_entry();
        e.name = name, e.number = number, e.info = info;
        std::copy(name.begin(), name.end(), e.raw.begin() + entry_at::name);
        std::copy(number.begin(), number.end(), e.raw.begin() + entry_at::number);
        return e;
    };
    const std::string stars25(25, '*'), stars17(17, '*');
    std::vector<DecodedEntry> entries = {
        entry(stars25, stars17, ""),               // separator
        entry("Section", "", ""),                  // heading without an X in its number
        entry(stars25, stars17, ""),               // separator
        entry("", "", ""),                         // blank
        entry("Board", "xxx-xxxx", ""),            // phone: not framed by separators
        entry("", "", "21, 09"),                   // phone: it has an info
        entry(stars25, stars17, ""),               // separator
        entry("", "", ""),                         // blank between separators: a heading
        entry(stars25, stars17, ""),               // separator
        entry(stars25, std::string(16, '*'), ""),  // 41 asterisks: a phone entry
    };
    using K = EntryKind;
    std::vector<K> want = {K::separator, K::heading,   K::separator, K::blank,     K::phone,
                           K::phone,     K::separator, K::heading,   K::separator, K::phone};
    EXPECT_EQ(classify_entries(entries), want);
    EXPECT_TRUE(classify_entries({}).empty());
}

}  // namespace
}  // namespace kadrix
