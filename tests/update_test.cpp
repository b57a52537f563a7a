// Tests of the update of a directory from a newer list: which old boards are
// found again, what each keeps, and which old boards are kept or dropped.
#include "convert/update.h"

#include "conversion_cases.h"
#include "support.h"
#include "tests/e2e/harness.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace kadrix {
namespace {

using testing::blank_bytes;
using testing::entry_bytes;
using testing::header_bytes;
using testing::LineSettings;
using testing::MemorySink;
using testing::separator_bytes;

// ---- fixtures, byte by byte at the format's offsets -------------------------

/// The entry with bytes put at a literal offset.
std::string with(std::string entry, std::size_t at, std::string_view bytes)
{
    entry.replace(at, bytes.size(), bytes);
    return entry;
}

/// A board as a conversion writes it, with what the user and Telix keep in
/// it: the script (bytes 46-57), the last call (58-63), the calls (64-65).
std::string board(std::string_view name, std::string_view number, std::string_view info = "21, 09",
                  const LineSettings& line = {}, std::string_view script = "", std::string_view last_call = "      ",
                  std::uint16_t calls = 0, std::uint8_t dial = 1)
{
    std::string e = entry_bytes(name, number, info, dial, line);
    e = with(e, 46, std::string(script) + std::string(12 - script.size(), '\0'));
    e = with(e, 58, last_call);
    e = with(e, 64, std::string{static_cast<char>(calls & 0xFF), static_cast<char>(calls >> 8)});
    return e;
}

std::string called(std::string_view name, std::string_view number, std::uint16_t calls)
{
    return board(name, number, "21, 09", {}, "", "      ", calls);
}

/// The entries of a heading group as a conversion writes it.
std::string group(std::string_view title, bool first, const LineSettings& line = {}, std::uint8_t dial = 1)
{
    std::string g = first ? "" : blank_bytes() + blank_bytes();
    return g + separator_bytes() + entry_bytes(title, "", "", dial, line) + separator_bytes() + blank_bytes();
}

/// A whole directory file of these entries, its header counting all of them.
std::string directory_of(const std::vector<std::string>& entries)
{
    std::string bytes;
    for (const std::string& e : entries)
        bytes += e;
    return header_bytes(static_cast<std::uint16_t>(bytes.size() / 86)) + bytes;
}

LineSettings baud(std::uint8_t index)
{
    LineSettings l;
    l.baud_index = index;
    return l;
}

// ---- the new list, written as a conversion writes it ---------------------------

struct Item {
    bool heading = false;
    std::string name, number, info;
    std::uint8_t dial = 1;
};
Item heading(std::string name) { return {true, std::move(name), "", "", 1}; }
Item phone(std::string name, std::string number, std::string info = "21, 09", std::uint8_t dial = 1)
{
    return {false, std::move(name), std::move(number), std::move(info), dial};
}

SettingsBlock settings_with(const LineSettings& l)
{
    SettingsBlock s = settings_from_bytes(shipped_settings_bytes());
    s.baud_index = l.baud_index, s.parity = l.parity, s.data_bits = l.data_bits, s.stop_bits = l.stop_bits;
    s.terminal = l.terminal, s.protocol = l.protocol, s.toggles = l.toggles;
    return s;
}

void write_list(Directory& d, const std::vector<Item>& list, const SettingsBlock& s)
{
    ASSERT_EQ(d.write_header(), Directory::Result::ok);
    d.apply_settings(s);
    for (const Item& item : list)
        ASSERT_EQ(item.heading ? d.write_heading_group(item.name, item.number)
                               : d.write_phone_entry(item.name, item.number, item.info, item.dial),
                  Directory::Result::ok);
}

std::string finished(Directory& d, const MemorySink& sink)
{
    FinishedDirectory end = d.finish();
    std::vector<std::uint8_t> bytes = sink.finished(end.header, end.length);
    return std::string(bytes.begin(), bytes.end());
}

// ---- the cases ---------------------------------------------------------------------

/// Bytes that the update puts into entry `entry` (counted from 0, after the
/// header) at offset `at` of the entry, over what the plain conversion wrote.
struct Patch {
    std::size_t entry;
    std::size_t at;
    std::string bytes;
};

struct Counts {
    int found_again = 0, kept_user_data = 0, kept_at_end = 0, dropped = 0, past_telix_limit = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};

struct UpdateCase {
    const char* what;
    std::string old;                  // the whole old file
    std::vector<Item> list;           // what the newer list gives, in order
    LineSettings now;                 // the settings stored now
    std::vector<Patch> kept;          // what the result holds beyond the plain conversion's bytes
    std::vector<std::string> at_end;  // old entries copied whole after the list's, under "Not in the list"
    Counts counts;
};

const std::string script_bytes = std::string("ALPHA.SLT") + std::string(3, '\0');
const std::string calls_7 = std::string("\x07\x00", 2);

std::vector<Item> numbered_boards(int n)
{
    std::vector<Item> items;
    for (int i = 1; i <= n; ++i)
        items.push_back(phone("Board " + std::to_string(i), std::to_string(1000000 + i)));
    return items;
}

std::vector<UpdateCase> update_cases()
{
    const std::string alpha_used = board("Alpha BBS", "1234567", "21, 09", {}, "ALPHA.SLT", "261201", 7);
    const std::vector<Patch> alpha_kept_at_4 = {{4, 46, script_bytes}, {4, 58, "261201"}, {4, 64, calls_7}};
    LineSettings now;  // what the settings stored now say
    now.baud_index = 6, now.parity = 0, now.data_bits = 8, now.stop_bits = 1;
    now.terminal = 2, now.protocol = 'Y', now.toggles = 0;

    std::vector<UpdateCase> cases;
    cases.push_back({"matched by number: script, last call and calls are kept",
                     directory_of({group("Moscow", true), alpha_used}),
                     {heading("Moscow"), phone("Alpha BBS", "1234567")},
                     {},
                     alpha_kept_at_4,
                     {},
                     {1, 1, 0, 0, 0}});
    cases.push_back({"matched by name after the number changed (a new local code)",
                     directory_of({group("Moscow", true), alpha_used}),
                     {heading("Moscow"), phone("Alpha BBS", "8W4951234567")},
                     {},
                     alpha_kept_at_4,
                     {},
                     {1, 1, 0, 0, 0}});
    cases.push_back(
        {"a name and dial prefix the user edited give way to the list's",
         directory_of({group("Moscow", true), board("My Alpha", "1234567", "21, 09", {}, "ALPHA.SLT", "261201", 7, 3)}),
         {heading("Moscow"), phone("Alpha BBS", "1234567")},
         {},
         alpha_kept_at_4,
         {},
         {1, 1, 0, 0, 0}});
    cases.push_back({"a name two old boards share matches neither; both are kept at the end",
                     directory_of({group("Moscow", true), called("Twin", "1111111", 1), called("Twin", "2222222", 2)}),
                     {heading("Moscow"), phone("Twin", "3333333")},
                     {},
                     {},
                     {called("Twin", "1111111", 1), called("Twin", "2222222", 2)},
                     {0, 0, 2, 0, 0}});
    cases.push_back({"a number match leaves one old board of a shared name, which the name then finds",
                     directory_of({group("Moscow", true), called("Twin", "1111111", 1), called("Twin", "2222222", 2)}),
                     {heading("Moscow"), phone("Twin", "3333333"), phone("Twin", "2222222")},
                     {},
                     {{4, 64, std::string("\x01\x00", 2)}, {5, 64, std::string("\x02\x00", 2)}},
                     {},
                     {2, 2, 0, 0, 0}});
    cases.push_back({"each old entry is matched once, in file order",
                     directory_of({group("Moscow", true), called("Same", "7777777", 1), called("Same", "7777777", 2)}),
                     {heading("Moscow"), phone("Same", "7777777")},
                     {},
                     {{4, 64, std::string("\x01\x00", 2)}},
                     {called("Same", "7777777", 2)},
                     {1, 1, 1, 0, 0}});
    cases.push_back({"a board new to the list gets the list's bytes alone",
                     directory_of({group("Moscow", true), alpha_used}),
                     {heading("Moscow"), phone("Newcomer", "7654321"), phone("Alpha BBS", "1234567")},
                     {},
                     {{5, 46, script_bytes}, {5, 58, "261201"}, {5, 64, calls_7}},
                     {},
                     {1, 1, 0, 0, 0}});

    {
        // Each setting and toggle bit the user changed on its own board;
        // the headings give the old defaults (the shipped settings).
        std::vector<std::string> old = {group("Moscow", true)};
        std::vector<Item> list = {heading("Moscow")};
        std::vector<Patch> kept;
        struct Edit {
            std::size_t at;
            char value;
        } edits[] = {
            {42, 5},    {43, 2},    {44, 7},    {45, 0},    {66, 4},    {67, 'X'},
            {68, 0x01}, {68, 0x02}, {68, 0x04}, {68, 0x08}, {68, 0x10},
        };
        int n = 0;
        for (const Edit& e : edits) {
            const std::string number = std::to_string(5550000 + n);
            old.push_back(with(board("Edited", number), e.at, std::string(1, e.value)));
            list.push_back(phone("Edited", number));
            kept.push_back({static_cast<std::size_t>(4 + n), e.at, std::string(1, e.value)});
            ++n;
        }
        // Telix's own toggle bits are kept as they were, over the new bits.
        old.push_back(with(board("Own bits", "5559998"), 68, "\xE0"));
        list.push_back(phone("Own bits", "5559998"));
        kept.push_back({static_cast<std::size_t>(4 + n), 68, "\xE0"});
        // A board that had the old defaults gets the new ones.
        old.push_back(board("Plain", "5559999"));
        list.push_back(phone("Plain", "5559999"));
        cases.push_back({"each line setting and toggle bit edited on its own is kept; the rest are the new settings",
                         directory_of(old),
                         list,
                         now,
                         kept,
                         {},
                         {13, 12, 0, 0, 0}});
    }
    cases.push_back({"defaults from the headings, even when most boards differ from them",
                     directory_of({group("Moscow", true), board("A", "1000001", "21, 09", baud(5)),
                                   board("B", "1000002", "21, 09", baud(5)), board("C", "1000003", "21, 09", baud(5)),
                                   board("D", "1000004")}),
                     {heading("Moscow"), phone("A", "1000001"), phone("B", "1000002"), phone("C", "1000003"),
                      phone("D", "1000004")},
                     now,
                     {{4, 42, "\x05"}, {5, 42, "\x05"}, {6, 42, "\x05"}},
                     {},
                     {4, 3, 0, 0, 0}});
    cases.push_back({"defaults from the most common value when there are no headings",
                     directory_of({board("A", "1000001", "21, 09", baud(5)), board("B", "1000002", "21, 09", baud(5)),
                                   board("C", "1000003", "21, 09", baud(5)), board("D", "1000004")}),
                     {phone("A", "1000001"), phone("B", "1000002"), phone("C", "1000003"), phone("D", "1000004")},
                     now,
                     {{3, 42, "\x02"}},
                     {},
                     {4, 1, 0, 0, 0}});
    cases.push_back({"defaults from the most common value when the headings disagree",
                     directory_of({group("Moscow", true), board("A", "1000001", "21, 09", baud(4)),
                                   board("B", "1000002", "21, 09", baud(4)), group("Kiev", false, baud(4)),
                                   board("C", "1000003", "21, 09", baud(4)), board("D", "1000004")}),
                     {heading("Moscow"), phone("A", "1000001"), phone("B", "1000002"), heading("Kiev"),
                      phone("C", "1000003"), phone("D", "1000004")},
                     now,
                     {{13, 42, "\x02"}},
                     {},
                     {4, 1, 0, 0, 0}});
    {
        LineSettings tie_breaker = now;
        tie_breaker.baud_index = 5;
        cases.push_back(
            {"a tie of the most common values goes to the settings stored",
             directory_of({board("A", "1000001", "21, 09", baud(3)), board("B", "1000002", "21, 09", baud(3)),
                           board("C", "1000003", "21, 09", baud(5)), board("D", "1000004", "21, 09", baud(5))}),
             {phone("A", "1000001"), phone("B", "1000002"), phone("C", "1000003"), phone("D", "1000004")},
             tie_breaker,
             {{0, 42, "\x03"}, {1, 42, "\x03"}},
             {},
             {4, 2, 0, 0, 0}});
    }
    cases.push_back(
        {"the info field: empty, hours, the list's own text, a typed password",
         directory_of({group("Moscow", true), board("Empty", "1000001", ""), board("Hours", "1000002", "22, 08"),
                       with(board("Own", "1000003", "CM"), 85, "X"),  // a byte past the text
                       board("Typed", "1000004", "s3cret")}),
         {heading("Moscow"), phone("Empty", "1000001"), phone("Hours", "1000002"), phone("Own", "1000003", "CM"),
          phone("Typed", "1000004")},
         {},
         {{7, 72, std::string("s3cret") + std::string(8, '\0')}},
         {},
         {4, 1, 0, 0, 0}});
    {
        const std::string gone = board("Gone BBS", "5550001");
        const std::string typed = board("Typed BBS", "5550002", "");
        const std::string used = called("Old called", "5550003", 3);
        const std::string locked = board("Locked", "5550004", "pw");
        const std::string fast = board("Fast", "5550005", "21, 09", baud(5));
        const std::string scripted = board("Scripted", "5550006", "21, 09", {}, "S.SLT");
        const std::string dated = board("Dated", "5550007", "21, 09", {}, "", "261130");
        cases.push_back(
            {"old boards the list no longer has: kept whole, or dropped when a conversion wrote them",
             directory_of({group("Moscow", true), alpha_used, gone, typed, used, locked, fast, scripted, dated}),
             {heading("Moscow"), phone("Alpha BBS", "1234567", "21, 09", 2)},
             {},
             alpha_kept_at_4,
             {typed, used, locked, fast, scripted, dated},
             {1, 1, 6, 1, 0}});
    }
    {
        // Board 1000 is entry 1000, which Telix still reads; the kept board
        // lies past it, after the heading group.
        std::vector<Item> list = numbered_boards(1000);
        cases.push_back({"a kept board past entry 1000",
                         directory_of({called("Board 1000", "1001000", 5), board("Hand typed", "5550000", "")}),
                         list,
                         {},
                         {{999, 64, std::string("\x05\x00", 2)}},
                         {board("Hand typed", "5550000", "")},
                         {1, 1, 1, 0, 1}});
    }
    {
        std::string old = directory_of({alpha_used, called("Leftover", "5550000", 4)});
        old[6] = 1;  // a count of 1: the second entry is left over from a longer file
        cases.push_back({"entries past the header's count are not the directory's",
                         old,
                         {heading("Moscow"), phone("Alpha BBS", "1234567")},
                         {},
                         alpha_kept_at_4,
                         {},
                         {1, 1, 0, 0, 0}});
    }
    cases.push_back({"an empty old directory changes nothing",
                     header_bytes(0),
                     {heading("Moscow"), phone("Alpha BBS", "1234567")},
                     {},
                     {},
                     {},
                     {0, 0, 0, 0, 0}});
    cases.push_back({"an empty list keeps every board of the user's",
                     directory_of({group("Moscow", true), alpha_used}),
                     {},
                     {},
                     {},
                     {alpha_used},
                     {0, 0, 1, 0, 0}});
    return cases;
}

TEST(Update, ResultIsThePlainConversionPlusTheUsersFields)
{
    for (const UpdateCase& c : update_cases()) {
        SCOPED_TRACE(c.what);
        const SettingsBlock s = settings_with(c.now);

        MemorySink plain_sink;
        Directory plain(plain_sink);
        write_list(plain, c.list, s);
        std::string expected = finished(plain, plain_sink);

        MemorySink sink;
        Directory d(sink);
        write_list(d, c.list, s);
        const std::vector<std::uint8_t> old = testing::bytes_of(c.old);
        UpdateOutcome outcome = update_directory(old, std::span(sink.data).subspan(64), d, s);
        ASSERT_EQ(outcome.result, Directory::Result::ok);
        const std::string result = finished(d, sink);

        for (const Patch& p : c.kept)
            expected.replace(64 + p.entry * 86 + p.at, p.bytes.size(), p.bytes);
        if (!c.at_end.empty()) {
            // The last phone entry's dial prefix stays in the heading, as in
            // every heading a conversion writes.
            std::uint8_t dial = 1;
            for (const Item& item : c.list)
                if (!item.heading)
                    dial = item.dial;
            LineSettings line = c.now;
            expected += group("Not in the list", c.list.empty(), line, dial);
            for (const std::string& e : c.at_end)
                expected += e;
            expected.replace(0, 64, header_bytes(static_cast<std::uint16_t>((expected.size() - 64) / 86)));
        }
        EXPECT_BYTES_EQ(expected, result);
        EXPECT_EQ((Counts{outcome.found_again, outcome.kept_user_data, outcome.kept_at_end, outcome.dropped,
                          outcome.past_telix_limit}),
                  c.counts);
    }
}

TEST(Update, ResultPastTheLimitOfEntriesIsRefused)
{
    // A list of as many entries as a directory can count, and one old board
    // to keep after them.
    MemorySink sink;
    Directory d(sink);
    const SettingsBlock s = settings_with({});
    ASSERT_EQ(d.write_header(), Directory::Result::ok);
    d.apply_settings(s);
    for (int i = 0; i < max_entries; ++i)
        ASSERT_EQ(d.write_phone_entry("Board", std::to_string(i), "21, 09", 1), Directory::Result::ok);
    const std::vector<std::uint8_t> old = testing::bytes_of(directory_of({board("Hand typed", "5550000", "")}));
    UpdateOutcome outcome = update_directory(old, std::span(sink.data).subspan(64), d, s);
    EXPECT_EQ(outcome.result, Directory::Result::too_many_entries);
}

// ---- the soundness of an old directory ---------------------------------------------

TEST(DirectoryFault, EachKindOfDamageHasItsReason)
{
    const std::string sound = directory_of({board("Alpha BBS", "1234567")});
    struct Case {
        const char* what;
        std::string bytes;
        const char* fault;  // nullptr: sound
    } cases[] = {
        {"a sound directory", sound, nullptr},
        {"a header alone", header_bytes(0), nullptr},
        {"a count below the entries held", with(sound, 6, std::string(1, '\0')),
         "the header counts 0 entries, the file holds 1"},
        {"empty", "", "0 bytes, shorter than the 64-byte header"},
        {"shorter than a header", sound.substr(0, 63), "63 bytes, shorter than the 64-byte header"},
        {"a wrong magic", with(sound, 0, "\x1A\x29\x2B\x2F"), "it does not start with the bytes 1A 29 2B 2E"},
        {"a list given by mistake", std::string(200, ' '), "it does not start with the bytes 1A 29 2B 2E"},
        {"another version", with(sound, 4, std::string("\x02\x00", 2)), "format version 2, not 1"},
        {"a cut entry", sound.substr(0, 64 + 85), "85 bytes after the last whole entry"},
        {"bytes after the last entry", sound + "x", "1 bytes after the last whole entry"},
        {"a count the file cannot hold", with(sound, 6, "\x02"), "the header counts 2 entries, the file holds 1"},
        {"the largest count", with(sound, 6, "\xFF\xFF"), "the header counts 65535 entries, the file holds 1"},
        {"longer than any directory", header_bytes(0) + std::string(65535 * 86 + 86, '\0'),
         "longer than 5636074 bytes, the most a directory can be"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> bytes = testing::bytes_of(c.bytes);
        std::optional<std::string> fault = directory_fault(bytes);
        if (c.fault)
            EXPECT_EQ(fault.value_or("(sound)"), c.fault);
        else
            EXPECT_FALSE(fault) << *fault;
    }
}

}  // namespace
}  // namespace kadrix
