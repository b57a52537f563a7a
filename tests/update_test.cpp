// Tests of the update of a directory from a newer list: which old boards are
// found again, what each keeps, which old entries are kept or dropped, and
// the report that names them.
#include "convert/update.h"

#include "messages.h"

#include "convert/update_report.h"
#include "text/cp866.h"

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
    // The bytes overwrite what was there, so the entry keeps its length as long as they end within
    // it. A string_view made from a plain literal stops at the first zero, so "\x00" would put
    // nothing; callers that need a zero byte pass a std::string with an explicit length.
    entry.replace(at, bytes.size(), bytes);
    return entry;
}

/// A board as a conversion writes it, with what the user and Telix keep in
/// it: the script (bytes 46-57), the last call (58-63), the calls (64-65).
std::string board(std::string_view name, std::string_view number, std::string_view info = "21, 09",
                  const LineSettings& line = {}, std::string_view script = "", std::string_view last_call = "      ",
                  std::uint16_t calls = 0, std::uint8_t dial = 1)
{
    // entry_bytes lays down name, number, info, dial prefix and line settings first; the user's
    // and Telix's fields then go over it. With the defaults the result is an entry a conversion
    // could have written, so each argument a case adds is a deliberate sign of use.
    std::string e = entry_bytes(name, number, info, dial, line);
    // The script is padded with zeros to fill its 12 bytes exactly. It must have at most 12
    // characters: a longer one makes 12 - size wrap around as an unsigned value, and the string
    // constructor throws.
    e = with(e, 46, std::string(script) + std::string(12 - script.size(), '\0'));
    // Must be six characters, as "261201" is; a shorter text would leave the tail of the old bytes
    // in place. Six spaces stand for a board with no last call.
    e = with(e, 58, last_call);
    // Low byte first: 7 calls become 07 00 and 12 become 0C 00. The braces make a string of two
    // characters, so the zero byte is kept.
    e = with(e, 64, std::string{static_cast<char>(calls & 0xFF), static_cast<char>(calls >> 8)});
    return e;
}

// A board whose call count is the one thing in it that a conversion would not write. Cases give
// each such board its own count, so that the count in the result tells which old board was
// matched.
std::string called(std::string_view name, std::string_view number, std::uint16_t calls)
{
    return board(name, number, "21, 09", {}, "", "      ", calls);
}

/// The entries of a heading group as a conversion writes it.
std::string group(std::string_view title, bool first, const LineSettings& line = {}, std::uint8_t dial = 1)
{
    // A first group takes 4 entries: separator, title, separator, blank. A later one takes 6, with
    // two blanks in front. The entry numbers in the cases rest on this: after a first group the
    // first board is entry 4, and after two boards and a second group the next board is entry 12.
    std::string g = first ? "" : blank_bytes() + blank_bytes();
    return g + separator_bytes() + entry_bytes(title, "", "", dial, line) + separator_bytes() + blank_bytes();
}

/// A whole directory file of these entries, its header counting all of them.
std::string directory_of(const std::vector<std::string>& entries)
{
    // One element may hold several entries, as a string from group() does, so the count is taken
    // from the bytes and not from the number of elements. A first group and one board give 430
    // bytes, and 430 / 86 = 5.
    std::string bytes;
    for (const std::string& e : entries)
        bytes += e;
    return header_bytes(static_cast<std::uint16_t>(bytes.size() / 86)) + bytes;
}

LineSettings baud(std::uint8_t index)
{
    // Changes the speed alone; the other settings keep the defaults of LineSettings. A board made
    // with it therefore differs from a default one in the single byte at offset 42.
    LineSettings l;
    l.baud_index = index;
    return l;
}

// ---- the new list, written as a conversion writes it ---------------------------

struct Item {
    // Tells write_list which of the two writers gets the item. A heading becomes a whole group of
    // entries, a phone item exactly one, so the place of an item in the list is not its entry
    // number.
    bool heading = false;
    std::string name, number, info;
    std::uint8_t dial = 1;
};
// The number stays empty, and write_list hands it to write_heading_group as the second argument.
// The dial prefix given here is not used for a heading.
Item heading(std::string name) { return {true, std::move(name), "", "", 1}; }
Item phone(std::string name, std::string number, std::string info = "21, 09", std::uint8_t dial = 1)
{
    return {false, std::move(name), std::move(number), std::move(info), dial};
}

SettingsBlock settings_with(const LineSettings& l)
{
    // Starts from the shipped settings so that whatever a LineSettings does not carry has its
    // shipped value. The seven fields copied over are the ones an entry holds as bytes 42-45 and
    // 66-69.
    SettingsBlock s = settings_from_bytes(shipped_settings_bytes());
    s.baud_index = l.baud_index, s.parity = l.parity, s.data_bits = l.data_bits, s.stop_bits = l.stop_bits;
    s.terminal = l.terminal, s.protocol = l.protocol, s.toggles = l.toggles;
    return s;
}

void write_list(Directory& d, const std::vector<Item>& list, const SettingsBlock& s)
{
    // Header, settings, then entries: the settings have to be in force before the first entry is
    // written, since the entries carry them. An ASSERT macro returns from the function it stands
    // in, so this one must return void, and a failure ends the writing but not the calling test.
    ASSERT_EQ(d.write_header(), Directory::Result::ok);
    d.apply_settings(s);
    for (const Item& item : list)
        ASSERT_EQ(item.heading ? d.write_heading_group(item.name, item.number)
                               : d.write_phone_entry(item.name, item.number, item.info, item.dial),
                  Directory::Result::ok);
}

std::string finished(Directory& d, const MemorySink& sink)
{
    // The final header comes from finish(), because the count is known only when the last entry is
    // written; the sink then joins it with the bytes it collected. Call this after all writing to
    // the directory, an update's included.
    FinishedDirectory end = d.finish();
    std::vector<std::uint8_t> bytes = sink.finished(end.header, end.length);
    return std::string(bytes.begin(), bytes.end());
}

// ---- the cases ---------------------------------------------------------------------

/// Bytes that the update puts into entry `entry` (counted from 0, after the
/// header) at offset `at` of the entry, over what the plain conversion wrote.
struct Patch {
    // The place in the file is 64 + entry * 86 + at. The calls of entry 4, for example, are at 64
    // + 344 + 64 = 472. Entries are numbered as in the result, which follows the newer list, not
    // as in the old file.
    std::size_t entry;
    std::size_t at;
    std::string bytes;
};

struct Counts {
    // The cases fill these by position, so the order matters: {1, 1, 0, 0, 0, 1} is one board
    // found again, one that kept user data, and one new board. A field put in between would
    // silently shift the numbers of every case.
    int found_again = 0, kept_user_data = 0, kept_at_end = 0, dropped = 0, past_telix_limit = 0, new_boards = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};

// One run of the update. The expected file is not spelled out: the test converts the list without
// an update, puts the bytes of `kept` over it and adds `at_end` behind a heading group. A case
// therefore states only what the old directory contributes, and any other changed byte fails it.
struct UpdateCase {
    const char* what;
    std::string old;                  // the whole old file
    std::vector<Item> list;           // what the newer list gives, in order
    LineSettings now;                 // the settings in force
    std::vector<Patch> kept;          // what the result holds beyond the plain conversion's bytes
    std::vector<std::string> at_end;  // old entries copied whole after the list's, under "Not in the list"
    Counts counts;
    std::vector<std::string> report = {};  // the report's lines for a directory named OUT; empty: not looked at
};

const std::string script_bytes = std::string("ALPHA.SLT") + std::string(3, '\0');
// The length is given because a string made from the literal alone would end before the zero byte
// and patch only half of the field.
const std::string calls_7 = std::string("\x07\x00", 2);

/// An info field of these bytes, the rest zero.
std::string info_field(std::string_view text) { return std::string(text) + std::string(14 - text.size(), '\0'); }

std::vector<Item> numbered_boards(int n)
{
    // Board i has the number 1000000 + i and stands at index i - 1, so Board 1000 is phone 1001000
    // at index 999. Names and numbers are all different, so no two of these boards compete for one
    // old entry.
    std::vector<Item> items;
    for (int i = 1; i <= n; ++i)
        items.push_back(phone("Board " + std::to_string(i), std::to_string(1000000 + i)));
    return items;
}

std::vector<UpdateCase> update_cases()
{
    // The board most cases share, with a script, a last call and 7 calls. Its info and line
    // settings are what a conversion writes, so these three fields are all that an update has to
    // carry over.
    const std::string alpha_used = board("Alpha BBS", "1234567", "21, 09", {}, "ALPHA.SLT", "261201", 7);
    // What alpha_used leaves in the result when Alpha is the first board after a first heading
    // group, which fills entries 0 to 3. A case that puts another board before it needs its own
    // patches with a higher entry number.
    const std::vector<Patch> alpha_kept_at_4 = {{4, 46, script_bytes}, {4, 58, "261201"}, {4, 64, calls_7}};
    LineSettings now;  // what the settings in force say
    // Compared with a default board these settings differ in speed, terminal and protocol; parity,
    // data bits, stop bits and toggles are the same. That is why cases using them expect at most
    // bytes 42, 66 and 67 to be kept from a board that differs from them only by default.
    now.baud_index = 6, now.parity = 0, now.data_bits = 8, now.stop_bits = 1;
    now.terminal = 2, now.protocol = 'Y', now.toggles = 0;

    std::vector<UpdateCase> cases;
    cases.push_back({"matched by number: script, last call and calls are kept",
                     directory_of({group("Moscow", true), alpha_used}),
                     {heading("Moscow"), phone("Alpha BBS", "1234567")},
                     {},
                     alpha_kept_at_4,
                     {},
                     {1, 1, 0, 0, 0, 0}});
    // The old number 1234567 is nowhere in the new list, so only the name can lead to the old
    // board. The number in the result is the list's: no patch touches it.
    cases.push_back({"matched by name after the number changed (a new local code)",
                     directory_of({group("Moscow", true), alpha_used}),
                     {heading("Moscow"), phone("Alpha BBS", "8W4951234567")},
                     {},
                     alpha_kept_at_4,
                     {},
                     {1, 1, 0, 0, 0, 0}});
    // The old board has dial prefix 3 and another name, the list has 1. No patch covers the name
    // or offset 71, so the case fails if either survives. The report has to name the pair, since
    // the user's own name is gone from the result.
    cases.push_back(
        {"a name and dial prefix the user edited give way to the list's",
         directory_of({group("Moscow", true), board("My Alpha", "1234567", "21, 09", {}, "ALPHA.SLT", "261201", 7, 3)}),
         {heading("Moscow"), phone("Alpha BBS", "1234567")},
         {},
         alpha_kept_at_4,
         {},
         {1, 1, 0, 0, 0, 0},
         {"kadrix: OUT: 1 board found again, 1 kept your scripts, calls or settings; 0 not in the list kept at the "
          "end, "
          "0 dropped",
          "kadrix: OUT: found by its number, new name: My Alpha -> Alpha BBS (1234567)", "kadrix: OUT: 0 new boards",
          "kadrix: OUT: 5 entries: 5 from the list, 0 of the heading \"Not in the list\", 0 kept at the end"}});
    {
        // The local code changed to 812: Neva's new number is Alpha's old
        // one, and Alpha's own data stays with Alpha.
        const std::string alpha = board("Alpha BBS", "1234567", "alfa", {}, "ALPHA.SLT", "261201", 12);
        // Were a number alone tried before the name, Neva, now at 1234567, would take Alpha's
        // script, password and 12 calls. Both boards are found, but only Alpha has anything of the
        // user's, hence 2 found and 1 kept. Entry 4 also shows an info text carried over whole,
        // with its zeros.
        cases.push_back(
            {"a new local code: each board is found by its name, none by another's old number",
             directory_of({group("Moscow", true), alpha, board("Neva BBS", "8W8121234567")}),
             {heading("Moscow"), phone("Alpha BBS", "8W0951234567", "21, 09", 2), phone("Neva BBS", "1234567")},
             {},
             {{4, 46, script_bytes},
              {4, 58, "261201"},
              {4, 64, std::string("\x0C\x00", 2)},
              {4, 72, info_field("alfa")}},
             {},
             {2, 1, 0, 0, 0, 0},
             {"kadrix: OUT: 2 boards found again, 1 kept your scripts, calls or settings; 0 not in the list "
              "kept at the end, 0 dropped",
              "kadrix: OUT: found by its name, new number: Alpha BBS (1234567 -> 8W0951234567)",
              "kadrix: OUT: found by its name, new number: Neva BBS (8W8121234567 -> 1234567)",
              "kadrix: OUT: info kept as a password: Alpha BBS", "kadrix: OUT: 0 new boards",
              "kadrix: OUT: 6 entries: 6 from the list, 0 of the heading \"Not in the list\", 0 kept at "
              "the end"}});
    }
    // The number fits both old boards, so taken alone, in file order, it would give Twin Two the
    // password pw-one. Number and name together settle it: pw-two goes to entry 4 and pw-one to
    // entry 5.
    cases.push_back({"two boards of one number that swap places keep their own passwords",
                     directory_of({group("Moscow", true), board("Twin One", "5551111", "pw-one"),
                                   board("Twin Two", "5551111", "pw-two")}),
                     {heading("Moscow"), phone("Twin Two", "5551111"), phone("Twin One", "5551111")},
                     {},
                     {{4, 72, info_field("pw-two")}, {5, 72, info_field("pw-one")}},
                     {},
                     {2, 2, 0, 0, 0, 0}});
    // A single walk down the list, trying every kind of match for each board in turn, would give
    // the call to entry 4, whose name fits. The exact pair has to be looked for over the whole
    // list first, so entry 5 gets it and entry 4 counts as new.
    cases.push_back({"the same number and name are found before a name alone, though later in the list",
                     directory_of({group("Moscow", true), called("Alpha BBS", "1111111", 1)}),
                     {heading("Moscow"), phone("Alpha BBS", "2222222"), phone("Alpha BBS", "1111111")},
                     {},
                     {{5, 64, std::string("\x01\x00", 2)}},
                     {},
                     {1, 1, 0, 0, 0, 1}});
    // Both numbers are empty, which must not read as a change of number: the report goes from its
    // summary straight to the count of new boards, with no line for this board.
    cases.push_back(
        {"a board without a number is found by its name, and has no new number",
         directory_of({group("Moscow", true), called("No number", "", 2)}),
         {heading("Moscow"), phone("No number", "")},
         {},
         {{4, 64, std::string("\x02\x00", 2)}},
         {},
         {1, 1, 0, 0, 0, 0},
         {"kadrix: OUT: 1 board found again, 1 kept your scripts, calls or settings; 0 not in the list kept "
          "at the end, 0 dropped",
          "kadrix: OUT: 0 new boards",
          "kadrix: OUT: 5 entries: 5 from the list, 0 of the heading \"Not in the list\", 0 kept at the "
          "end"}});
    // Nothing tells which Twin became 3333333, and a guess could give one board's calls to
    // another. The list's Twin counts as new, and the old ones follow whole with their 1 and 2
    // calls.
    cases.push_back({"a name two old boards share matches neither; both are kept at the end",
                     directory_of({group("Moscow", true), called("Twin", "1111111", 1), called("Twin", "2222222", 2)}),
                     {heading("Moscow"), phone("Twin", "3333333")},
                     {},
                     {},
                     {called("Twin", "1111111", 1), called("Twin", "2222222", 2)},
                     {0, 0, 2, 0, 0, 1}});
    // Twin 2222222 is paired first, by number and name. One old Twin is then left, the name is no
    // longer shared, and 3333333 can take its 1 call. The same name without that first pairing
    // matches nothing, as in the case before.
    cases.push_back({"a number match leaves one old board of a shared name, which the name then finds",
                     directory_of({group("Moscow", true), called("Twin", "1111111", 1), called("Twin", "2222222", 2)}),
                     {heading("Moscow"), phone("Twin", "3333333"), phone("Twin", "2222222")},
                     {},
                     {{4, 64, std::string("\x01\x00", 2)}, {5, 64, std::string("\x02\x00", 2)}},
                     {},
                     {2, 2, 0, 0, 0, 0}});
    // Two old entries equal in name and number compete for one board of the list. The first in the
    // file wins and gives its 1 call; the second is not merged or lost but kept at the end with
    // its 2 calls.
    cases.push_back({"each old entry is matched once, in file order",
                     directory_of({group("Moscow", true), called("Same", "7777777", 1), called("Same", "7777777", 2)}),
                     {heading("Moscow"), phone("Same", "7777777")},
                     {},
                     {{4, 64, std::string("\x01\x00", 2)}},
                     {called("Same", "7777777", 2)},
                     {1, 1, 1, 0, 0, 0}});
    // Alpha was entry 4 in the old file and is entry 5 in the result, behind the newcomer. The
    // user's data has to follow the board and not its old place, and entry 4 must show nothing of
    // it.
    cases.push_back({"a board new to the list gets the list's bytes alone",
                     directory_of({group("Moscow", true), alpha_used}),
                     {heading("Moscow"), phone("Newcomer", "7654321"), phone("Alpha BBS", "1234567")},
                     {},
                     {{5, 46, script_bytes}, {5, 58, "261201"}, {5, 64, calls_7}},
                     {},
                     {1, 1, 0, 0, 0, 1}});
    {
        // A heading of a board's name, with a script: headings are never
        // matched, so the board is new and the heading is kept.
        const std::string titled = board("Alpha BBS", "", "", {}, "H.SLT");
        // The old entry has no number and stands between separators, which makes it a heading. Its
        // script keeps it from being dropped, while the separators and the blank around it vanish
        // without being counted: dropped stays 0.
        cases.push_back({"only phone entries are matched: a heading of a board's name is kept, not matched",
                         directory_of({separator_bytes(), titled, separator_bytes(), blank_bytes()}),
                         {phone("Alpha BBS", "1234567")},
                         {},
                         {},
                         {titled},
                         {0, 0, 1, 0, 0, 1}});
    }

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
            {42, 5},    {43, 2},    {44, 7},    {45, 0},    {66, 4},    {67, 'X'},  {68, 0x01},
            {68, 0x02}, {68, 0x04}, {68, 0x08}, {68, 0x10}, {69, 0x01}, {70, 0x02},
        };
        // Counts the edited boards. The heading group fills entries 0 to 3, so the board of edit n
        // is entry 4 + n, in the old file and in the result alike.
        int n = 0;
        for (const Edit& e : edits) {
            const std::string number = std::to_string(5550000 + n);
            old.push_back(with(board("Edited", number), e.at, std::string(1, e.value)));
            list.push_back(phone("Edited", number));
            // Only the edited byte is expected to survive. For the first edit, speed 5 stays at
            // offset 42 while terminal and protocol become those now in force. The new toggles are
            // 0, so an edited toggle byte comes out exactly as the edit set it.
            kept.push_back({static_cast<std::size_t>(4 + n), e.at, std::string(1, e.value)});
            ++n;
        }
        // Telix's own toggle bits are kept as they were, over the new bits.
        old.push_back(with(board("Own bits", "5559998"), 68, "\xE0"));
        list.push_back(phone("Own bits", "5559998"));
        // After 13 edits this is entry 17. These bits are none of those the edits above try one by
        // one, and they count as the user's data just the same.
        kept.push_back({static_cast<std::size_t>(4 + n), 68, "\xE0"});
        // A board that had the old defaults gets the new ones.
        old.push_back(board("Plain", "5559999"));
        // Gets no patch, though its speed, terminal and protocol differ from the new ones: they
        // equal the old headings' and so are no choice of the user's. It makes the counts 15 found
        // and 14 kept.
        list.push_back(phone("Plain", "5559999"));
        cases.push_back(
            {"each line setting, toggle bit and spare byte edited on its own is kept; the rest are the new "
             "settings",
             directory_of(old),
             list,
             now,
             kept,
             {},
             {15, 14, 0, 0, 0, 0}});
    }
    // The heading has speed 2, three of the four boards have 5. Taking the commonest value as the
    // old default would make 5 the default and lose the user's choice on A, B and C. Terminal and
    // protocol equal the heading's, so only the speed is kept, and D takes all the new settings.
    cases.push_back({"defaults from the headings, even when most boards differ from them",
                     directory_of({group("Moscow", true), board("A", "1000001", "21, 09", baud(5)),
                                   board("B", "1000002", "21, 09", baud(5)), board("C", "1000003", "21, 09", baud(5)),
                                   board("D", "1000004")}),
                     {heading("Moscow"), phone("A", "1000001"), phone("B", "1000002"), phone("C", "1000003"),
                      phone("D", "1000004")},
                     now,
                     {{4, 42, "\x05"}, {5, 42, "\x05"}, {6, 42, "\x05"}},
                     {},
                     {4, 3, 0, 0, 0, 0}});
    // No heading tells the old defaults, so the settings in force take that part. Even D, which
    // has nothing but default values, differs from them in speed, terminal and protocol and keeps
    // all three. Entries count from 0 here, as no heading group comes first.
    cases.push_back({"with no headings, each value that differs from the settings in force is kept",
                     directory_of({board("A", "1000001", "21, 09", baud(5)), board("B", "1000002", "21, 09", baud(5)),
                                   board("C", "1000003", "21, 09", baud(5)), board("D", "1000004")}),
                     {phone("A", "1000001"), phone("B", "1000002"), phone("C", "1000003"), phone("D", "1000004")},
                     now,
                     // The terminal and protocol too: the boards' TTY and Z are not those in force.
                     {{0, 42, "\x05"},
                      {0, 66, "\x01"},
                      {0, 67, "Z"},
                      {1, 42, "\x05"},
                      {1, 66, "\x01"},
                      {1, 67, "Z"},
                      {2, 42, "\x05"},
                      {2, 66, "\x01"},
                      {2, 67, "Z"},
                      {3, 42, "\x02"},
                      {3, 66, "\x01"},
                      {3, 67, "Z"}},
                     {},
                     {4, 4, 0, 0, 0, 0}});
    // The companion to the headings case: the boards themselves are no vote on the default either.
    // Two of three have speed 5, yet the comparison is with the 2 in force, so A and B keep theirs
    // and C, equal to it, has nothing to keep.
    cases.push_back({"with no headings, two of three boards set to 19200 over 2400 in force keep 19200",
                     directory_of({board("A", "1000001", "21, 09", baud(5)), board("B", "1000002", "21, 09", baud(5)),
                                   board("C", "1000003")}),
                     {phone("A", "1000001"), phone("B", "1000002"), phone("C", "1000003")},
                     {},
                     {{0, 42, "\x05"}, {1, 42, "\x05"}},
                     {},
                     {3, 2, 0, 0, 0, 0}});
    // The headings disagree on the speed, so the settings in force are its
    // default: every board's speed is its own, and each heading, whose
    // speed is no longer the default, is kept at the end.
    cases.push_back({"when the headings disagree, the settings in force are the default",
                     directory_of({group("Moscow", true), board("A", "1000001", "21, 09", baud(4)),
                                   board("B", "1000002", "21, 09", baud(4)), group("Kiev", false, baud(4)),
                                   board("C", "1000003", "21, 09", baud(4)), board("D", "1000004")}),
                     {heading("Moscow"), phone("A", "1000001"), phone("B", "1000002"), heading("Kiev"),
                      phone("C", "1000003"), phone("D", "1000004")},
                     now,
                     {{4, 42, "\x04"}, {5, 42, "\x04"}, {12, 42, "\x04"}, {13, 42, "\x02"}},
                     {entry_bytes("Moscow", "", "", 1), entry_bytes("Kiev", "", "", 1, baud(4))},
                     {4, 4, 2, 0, 0, 0}});
    {
        LineSettings in_force;
        // Speed 5 is in force, so C and D, which have it, hold nothing of the user's, and only A
        // and B keep their 3. All four are found again but only two count as having kept data.
        in_force.baud_index = 5;
        cases.push_back(
            {"with no headings, a board at the settings in force takes the list's bytes",
             directory_of({board("A", "1000001", "21, 09", baud(3)), board("B", "1000002", "21, 09", baud(3)),
                           board("C", "1000003", "21, 09", baud(5)), board("D", "1000004", "21, 09", baud(5))}),
             {phone("A", "1000001"), phone("B", "1000002"), phone("C", "1000003"), phone("D", "1000004")},
             in_force,
             {{0, 42, "\x03"}, {1, 42, "\x03"}},
             {},
             {4, 2, 0, 0, 0, 0}});
    }
    // The user's info survives only if it is neither empty, nor hours, nor the text the list
    // gives. The hours 22, 08 give way to the list's 21, 09, and the stray X behind CM does not
    // make that text a password. In "pa,ss" the comma alone does not make hours. Typed and Comma
    // are entries 7 and 8.
    cases.push_back(
        {"the info field: empty, hours, the list's own text, a typed password, one with a comma",
         directory_of({group("Moscow", true), board("Empty", "1000001", ""), board("Hours", "1000002", "22, 08"),
                       with(board("Own", "1000003", "CM"), 85, "X"),  // a byte past the text
                       board("Typed", "1000004", "s3cret"), board("Comma", "1000005", "pa,ss")}),
         {heading("Moscow"), phone("Empty", "1000001"), phone("Hours", "1000002"), phone("Own", "1000003", "CM"),
          phone("Typed", "1000004"), phone("Comma", "1000005")},
         {},
         {{7, 72, info_field("s3cret")}, {8, 72, info_field("pa,ss")}},
         {},
         {5, 2, 0, 0, 0, 0},
         {"kadrix: OUT: 5 boards found again, 2 kept your scripts, calls or settings; 0 not in the list kept at the "
          "end, "
          "0 dropped",
          "kadrix: OUT: info kept as a password: Typed", "kadrix: OUT: info kept as a password: Comma",
          "kadrix: OUT: 0 new boards",
          "kadrix: OUT: 9 entries: 9 from the list, 0 of the heading \"Not in the list\", 0 kept at the end"}});
    {
        // Each of these boards is missing from the new list and, apart from the first, differs
        // from a converted entry in one respect: empty info, calls, a password, speed, script or
        // last call. Only Gone BBS has no such sign and is dropped; one sign is enough to keep the
        // other six.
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
             {1, 1, 6, 1, 0, 0}});
    }
    {
        // A board typed into a heading's place, an entry with only a script
        // and calls, a board typed into a blank entry with only its hours.
        const std::string in_heading = board("Hand BBS", "5550042", "secret", {}, "HAND.SLT", "261130", 42);
        // Neither this entry nor the next has a name, so the report calls them by their place in
        // the result, counted from 1. The list gives 5 entries and the heading group 6; Hand BBS
        // is then entry 12 and these two are 13 and 14.
        const std::string scripted_blank = board("", "", "", {}, "X.SLT", "      ", 5);
        const std::string hours_only = board("", "", "Mo-Fr, 9-18");
        cases.push_back(
            {"entries that read as a heading or a blank are kept, counted and named",
             directory_of({separator_bytes(), in_heading, separator_bytes(), blank_bytes(), alpha_used, scripted_blank,
                           hours_only}),
             {heading("Moscow"), phone("Alpha BBS", "1234567")},
             {},
             alpha_kept_at_4,
             {in_heading, scripted_blank, hours_only},
             {1, 1, 3, 0, 0, 0},
             {"kadrix: OUT: 1 board found again, 1 kept your scripts, calls or settings; 3 not in the list kept at the "
              "end, 0 dropped",
              "kadrix: OUT: not in the list, kept at the end: Hand BBS (5550042)",
              "kadrix: OUT: not in the list, kept at the end: entry 13 of OUT (no name) ()",
              "kadrix: OUT: not in the list, kept at the end: entry 14 of OUT (no name) ()",
              "kadrix: OUT: 0 new boards",
              "kadrix: OUT: 14 entries: 5 from the list, 6 of the heading \"Not in the list\", 3 kept at the end"}});
    }
    {
        // What a conversion writes is dropped; one byte otherwise keeps it.
        const std::string as_converted = board("Exact", "5550010", "21, 09", {}, "", "      ", 0, 4);
        // Each entry has one departure from what a conversion writes. The dial prefix is tested at
        // both edges: 4, in the entry above, is still a converted value, while 0 and 5 are not.
        // "21,09" without the space is not the form of hours a conversion writes, and bytes hidden
        // behind a field's first zero count too.
        const std::vector<std::string> differing = {
            with(board("Name trail", "5550011"), 20, "x"),    // a byte after the first zero of the name
            with(board("Number trail", "5550012"), 40, "y"),  // of the number
            with(board("Info trail", "5550013"), 85, "z"),    // of the info
            board("Dial 0", "5550014", "21, 09", {}, "", "      ", 0, 0),
            board("Dial 5", "5550015", "21, 09", {}, "", "      ", 0, 5),
            with(board("Spare", "5550016"), 70, "\x01"),
            with(board("Bit 7", "5550017"), 68, "\x80"),
            board("No joint", "5550018", "21,09"),
            board("", "5550019"),  // no name
        };
        // The same rule for entries that are no boards: an info text in a heading, another
        // terminal in a separator, another dial prefix in a blank. None of these would show up as
        // a phone board, so the whole entry has to be compared.
        const std::string heading_with_info = entry_bytes("Info heading", "", "x", 1);
        const std::string odd_separator = with(separator_bytes(), 66, "\x04");
        const std::string odd_blank = with(blank_bytes(), 71, "\x02");
        std::vector<std::string> old = {group("Moscow", true), alpha_used, as_converted};
        old.insert(old.end(), differing.begin(), differing.end());
        for (const std::string& e :
             {group("Kiev", false), separator_bytes(), heading_with_info, separator_bytes(), odd_separator, odd_blank})
            old.push_back(e);
        // Kept entries come in the order of the old file: the nine boards, then the heading, the
        // separator and the blank. That makes 12 kept. Only the exact board counts as dropped; the
        // plain headings, separators and blanks between them go uncounted.
        std::vector<std::string> at_end = differing;
        for (const std::string& e : {heading_with_info, odd_separator, odd_blank})
            at_end.push_back(e);
        cases.push_back({"the edges of what a conversion writes: exactly that is dropped, any byte more is kept",
                         directory_of(old),
                         {heading("Moscow"), phone("Alpha BBS", "1234567")},
                         {},
                         alpha_kept_at_4,
                         at_end,
                         {1, 1, 12, 1, 0, 0}});
    }
    // Fixes the order of the lines: summary, entries kept at the end, new numbers, new names,
    // passwords, new boards, total. Gamma, the dropped board, appears only as a number in the
    // summary. The total is 4 + 3 entries from the list, 6 of the heading group and 1 kept, which
    // is 14.
    cases.push_back(
        {"a report with each kind of line",
         directory_of({group("Moscow", true), board("Alpha BBS", "1234567", "s3cret", {}, "ALPHA.SLT", "261201", 7),
                       called("Beta", "7771111", 2), board("Gamma", "5552222"), board("Typed", "5559999", "")}),
         {heading("Moscow"), phone("Alpha BBS", "8W0951234567"), phone("Beta BBS", "7771111"),
          phone("Newcomer", "7654321")},
         {},
         {{4, 46, script_bytes},
          {4, 58, "261201"},
          {4, 64, calls_7},
          {4, 72, info_field("s3cret")},
          {5, 64, std::string("\x02\x00", 2)}},
         {board("Typed", "5559999", "")},
         {2, 2, 1, 1, 0, 1},
         {"kadrix: OUT: 2 boards found again, 2 kept your scripts, calls or settings; 1 not in the list kept at the "
          "end, "
          "1 dropped",
          "kadrix: OUT: not in the list, kept at the end: Typed (5559999)",
          "kadrix: OUT: found by its name, new number: Alpha BBS (1234567 -> 8W0951234567)",
          "kadrix: OUT: found by its number, new name: Beta -> Beta BBS (7771111)",
          "kadrix: OUT: info kept as a password: Alpha BBS", "kadrix: OUT: 1 new board",
          "kadrix: OUT: 14 entries: 7 from the list, 6 of the heading \"Not in the list\", 1 kept at the end"}});
    {
        // Board 1000 is entry 1000, which Telix still reads; the kept board
        // lies past it, after the heading group.
        std::vector<Item> list = numbered_boards(1000);
        // The list has no heading, so Board 1000 is at index 999 and its 5 calls are still within
        // reach. The kept board follows 1000 + 6 entries and is entry 1007, the one counted as
        // past the limit. The other 999 boards are new.
        cases.push_back(
            {"a kept board past entry 1000",
             directory_of({called("Board 1000", "1001000", 5), board("Hand typed", "5550000", "")}),
             list,
             {},
             {{999, 64, std::string("\x05\x00", 2)}},
             {board("Hand typed", "5550000", "")},
             {1, 1, 1, 0, 1, 999},
             {"kadrix: OUT: 1 board found again, 1 kept your scripts, calls or settings; 1 not in the list "
              "kept at the end, 0 dropped",
              "kadrix: OUT: not in the list, kept at the end: Hand typed (5550000)", "kadrix: OUT: 999 new boards",
              "kadrix: OUT: 1007 entries: 1000 from the list, 6 of the heading \"Not in the list\", 1 kept "
              "at the end",
              "kadrix: warning: OUT: 1 board with your data lies past entry 1000 of 1007, which Telix "
              "does not read"}});
    }
    // A header with no entries is a valid old directory. Nothing may be added for it, not even the
    // heading group, which is written only when there is something to put under it.
    cases.push_back({"an empty old directory changes nothing",
                     header_bytes(0),
                     {heading("Moscow"), phone("Alpha BBS", "1234567")},
                     {},
                     {},
                     {},
                     {0, 0, 0, 0, 0, 1}});
    // With nothing before it the group is the first in the file and has 4 entries instead of 6, so
    // the total is 4 + 1 = 5. The old Moscow heading is as a conversion writes it and is dropped,
    // without counting.
    cases.push_back(
        {"an empty list keeps every board of the user's",
         directory_of({group("Moscow", true), alpha_used}),
         {},
         {},
         {},
         {alpha_used},
         {0, 0, 1, 0, 0, 0},
         {"kadrix: OUT: 0 boards found again, 0 kept your scripts, calls or settings; 1 not in the list kept at the "
          "end, "
          "0 dropped",
          "kadrix: OUT: not in the list, kept at the end: Alpha BBS (1234567)", "kadrix: OUT: 0 new boards",
          "kadrix: OUT: 5 entries: 0 from the list, 4 of the heading \"Not in the list\", 1 kept at the end"}});
    return cases;
}

/// The text of a field as it is: the tests' names are ASCII.
std::string as_is(std::string_view field) { return std::string(field); }

// Runs each case twice from the same list and settings: once as a plain conversion, which gives
// the expected bytes, and once with the update. Comparing whole files shows any byte the update
// changes beyond the patches, and also a patch it fails to make.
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
        // Kept in a variable because the bytes are needed again after the update: the report looks
        // up old names and numbers in them.
        const std::vector<std::uint8_t> old = testing::bytes_of(c.old);
        // The span skips the 64-byte header, so its first byte is the first byte of entry 0 of the
        // list. The update has to run after the whole list is written and before finish(), as it
        // may still append entries that the count must include.
        UpdateOutcome outcome = update_directory(old, std::span(sink.data).subspan(64), d, s);
        ASSERT_EQ(outcome.result, Directory::Result::ok);
        const std::string result = finished(d, sink);

        // Replaces as many bytes as it puts in, so the expected file keeps its length and later
        // patches keep their offsets.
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
            // The group counts as first only if the list is empty, which decides between 4 and 6
            // entries. It is written with the settings now in force, not the old ones. In the case
            // of the boards the list no longer has, Alpha's dial prefix 2 is what the heading
            // carries.
            expected += group("Not in the list", c.list.empty(), line, dial);
            for (const std::string& e : c.at_end)
                expected += e;
            // The header taken from the plain conversion counts only the list's entries. It is
            // replaced once the appended ones are there, with the count worked out from the
            // length; without this every case with kept entries would differ in the count.
            expected.replace(0, 64, header_bytes(static_cast<std::uint16_t>((expected.size() - 64) / 86)));
        }
        EXPECT_BYTES_EQ(expected, result);
        EXPECT_EQ((Counts{outcome.found_again, outcome.kept_user_data, outcome.kept_at_end, outcome.dropped,
                          outcome.past_telix_limit, outcome.new_boards}),
                  c.counts);
        EXPECT_EQ(outcome.total_entries(), static_cast<int>((result.size() - 64) / 86));
        // An empty list of lines means the case makes no claim about the report, not that the
        // report should be empty. The report gets both files, since a line such as "Beta -> Beta
        // BBS" needs the old name and the new one.
        if (!c.report.empty()) {
            EXPECT_EQ(update_report_lines(outcome, old, testing::bytes_of(result), "OUT", as_is), c.report);
        }
    }
}

// The result's entries, told apart: L from the list, H of the heading group,
// K kept at the end, whatever the list's length.
TEST(Update, OutcomeCountsTheResultsEntries)
{
    // Has no hours in its info, which a conversion would have written for a phone entry; that
    // alone makes it the user's, so it is kept and not dropped.
    const std::string typed = board("Typed", "5559999", "");
    struct Case {
        const char* what;
        std::vector<Item> list;
        std::string old;
        // The heading group is 0 when nothing is kept, 6 after entries of the list and 4 when it
        // opens the file. All three cases have to add up to the directory's own entry count.
        int from_list, heading_group, kept;
    } cases[] = {
        {"nothing kept", {phone("Alpha BBS", "1234567")}, directory_of({board("Alpha BBS", "1234567")}), 1, 0, 0},
        {"kept after the list's entries", {phone("Alpha BBS", "1234567")}, directory_of({typed}), 1, 6, 1},
        {"kept with no entry from the list", {}, directory_of({typed, typed}), 0, 4, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SettingsBlock s = settings_with({});
        MemorySink sink;
        Directory d(sink);
        write_list(d, c.list, s);
        const std::vector<std::uint8_t> old = testing::bytes_of(c.old);
        UpdateOutcome outcome = update_directory(old, std::span(sink.data).subspan(64), d, s);
        ASSERT_EQ(outcome.result, Directory::Result::ok);
        EXPECT_EQ(outcome.entries_from_list, c.from_list);
        EXPECT_EQ(outcome.not_in_list_entries, c.heading_group);
        EXPECT_EQ(outcome.kept_at_end, c.kept);
        EXPECT_EQ(d.entry_count(), c.from_list + c.heading_group + c.kept);
        // Pairs the index in the old file with the index in the result, both from 0. With one
        // entry from the list, old entry 0 goes to 1 + 6 + 0 = 7; with an empty list the two old
        // entries go to 4 and 5.
        std::vector<EntryPlace> places;
        for (int k = 0; k < c.kept; ++k)
            places.push_back(
                {static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(c.from_list + c.heading_group + k)});
        EXPECT_EQ(outcome.kept, places);
    }
}

// A result that no directory can count is refused before anything changes;
// one that just fits is written.
TEST(Update, ResultPastTheLimitOfEntriesIsRefusedUnchanged)
{
    // The limit is on the finished total, so the heading group counts as well as the kept board:
    // 32760 + 6 + 1 = 32767 fits, and one more board in the list does not. The first case is full
    // before anything is added.
    struct Case {
        const char* what;
        int list_boards;
        bool fits;
    } cases[] = {
        {"32767 from the list, 6 of the heading and 1 kept", max_entries, false},
        {"32761 from the list, 6 of the heading and 1 kept: one past", max_entries - 6, false},
        {"32760 from the list, 6 of the heading and 1 kept: exactly 32767", max_entries - 7, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySink sink;
        Directory d(sink);
        const SettingsBlock s = settings_with({});
        ASSERT_EQ(d.write_header(), Directory::Result::ok);
        d.apply_settings(s);
        // All boards share one name and differ in number, from 0 up. Board 0 therefore matches the
        // old one by number and name, which gives the update a change to make inside the list's
        // entries as well as one to append.
        for (int i = 0; i < c.list_boards; ++i)
            ASSERT_EQ(d.write_phone_entry("Board", std::to_string(i), "21, 09", 1), Directory::Result::ok);
        // A copy taken before the update, to be compared with the sink afterwards. A refusal that
        // came only after Board 0 had got its 7 calls would show up as a difference.
        const std::vector<std::uint8_t> list_bytes = sink.data;
        // Board 0 would take 7 calls; the hand-typed board is kept.
        const std::vector<std::uint8_t> old =
            testing::bytes_of(directory_of({called("Board", "0", 7), board("Hand typed", "5550000", "")}));
        UpdateOutcome outcome = update_directory(old, std::span(sink.data).subspan(64), d, s);
        // The counts are filled in whether or not the result fits, because the message for a
        // refusal is made from them.
        EXPECT_EQ(outcome.entries_from_list, c.list_boards);
        EXPECT_EQ(outcome.kept_at_end, 1);
        if (c.fits) {
            EXPECT_EQ(outcome.result, Directory::Result::ok);
            EXPECT_EQ(d.entry_count(), max_entries);
            continue;
        }
        EXPECT_EQ(outcome.result, Directory::Result::too_many_entries);
        EXPECT_EQ(d.entry_count(), c.list_boards);
        EXPECT_TRUE(sink.data == list_bytes) << "the list's entries are not changed, nothing is written";
        // The message speaks of the entries from the list and the kept ones but leaves out the 6
        // of the heading, so in the second case its two numbers add up to only 32762.
        EXPECT_EQ(reason_line(Say::too_many_update,
                              {.out = "TELIX.FON", .n = outcome.entries_from_list, .k = outcome.kept_at_end}),
                  "kadrix: TELIX.FON: " + std::to_string(c.list_boards) +
                      " entries from the list and 1 kept at the end pass 32767; TELIX.FON is unchanged");
    }
}

// Telix keeps bytes of its own in the header after its count and the
// encryption flag: an update keeps them, where a conversion writes zeros.
TEST(Update, HeaderKeepsTelixsBytesAfterTheFlag)
{
    std::string old = directory_of({called("Alpha BBS", "1234567", 7), board("Typed", "5559999", "")});
    // Fills offsets 9 to 63 with values that are all different and never zero in this range: 9
    // gives 64, and 63 gives 442, stored as 186. Bytes that were cleared, shifted or copied only
    // in part cannot pass for the right ones.
    for (std::size_t at = 9; at < 64; ++at)
        old[at] = static_cast<char>(at * 7 + 1);
    const SettingsBlock s = settings_with({});
    MemorySink sink;
    Directory d(sink);
    write_list(d, {phone("Alpha BBS", "1234567")}, s);
    const std::vector<std::uint8_t> old_bytes = testing::bytes_of(old);
    UpdateOutcome outcome = update_directory(old_bytes, std::span(sink.data).subspan(64), d, s);
    ASSERT_EQ(outcome.result, Directory::Result::ok);
    const std::string result = finished(d, sink);
    ASSERT_GE(result.size(), 64u);
    // Magic, version, the new count (1 + 6 + 1), the flag clear; then the old bytes.
    EXPECT_BYTES_EQ(header_bytes(8).substr(0, 9), result.substr(0, 9));
    // The 55 bytes from offset 9 to the end of the header come from the old file unchanged, while
    // the nine before them are written anew, with the count of the result.
    EXPECT_BYTES_EQ(old.substr(9, 55), result.substr(9, 55));

    // The counterpart: the same list without an update must still give a plain header, so that the
    // kept bytes are shown to come from the old directory alone.
    MemorySink plain_sink;
    Directory plain(plain_sink);
    write_list(plain, {phone("Alpha BBS", "1234567")}, s);
    EXPECT_BYTES_EQ(header_bytes(1), finished(plain, plain_sink).substr(0, 64));
}

// ---- the report ------------------------------------------------------------------

// Names and numbers reach the person through the text given, as kadrix-show
// would show them; the words around them and OUT's name stay as they are.
TEST(UpdateReport, NamesAndNumbersGoThroughTheTextGiven)
{
    const std::string alfa = "\x80\xAB\xEC\xE4\xA0";  // "Альфа" in code page 866
    // Three boards for three kinds of line: one found by its name under a new number, one kept
    // with a name, and one kept without. The last has nothing to show as its name, so the report
    // falls back on its place.
    const std::string old_bytes =
        directory_of({called(alfa, "1234567", 3), board("Typed", "5559999", ""), board("", "5550000", "")});
    MemorySink sink;
    Directory d(sink);
    const SettingsBlock s = settings_with({});
    write_list(d, {phone(alfa, "8W0951234567")}, s);
    const std::vector<std::uint8_t> old = testing::bytes_of(old_bytes);
    UpdateOutcome outcome = update_directory(old, std::span(sink.data).subspan(64), d, s);
    ASSERT_EQ(outcome.result, Directory::Result::ok);
    const std::string result = finished(d, sink);
    // The brackets mark whatever went through this function. In the expected lines they stand
    // around names and numbers but not around the file name or "(no name)". The nameless board is
    // entry 9, after 1 entry of the list, 6 of the heading and the kept Typed.
    const auto utf8 = [](std::string_view field) { return "[" + cp866_to_utf8(field) + "]"; };
    EXPECT_EQ(update_report_lines(outcome, old, testing::bytes_of(result), "my dir.fon", utf8),
              (std::vector<std::string>{
                  "kadrix: my dir.fon: 1 board found again, 1 kept your scripts, calls or settings; 2 not in the list "
                  "kept at the end, 0 dropped",
                  "kadrix: my dir.fon: not in the list, kept at the end: [Typed] ([5559999])",
                  "kadrix: my dir.fon: not in the list, kept at the end: entry 9 of my dir.fon (no name) ([5550000])",
                  "kadrix: my dir.fon: found by its name, new number: [Альфа] ([1234567] -> [8W0951234567])",
                  "kadrix: my dir.fon: 0 new boards",
                  "kadrix: my dir.fon: 9 entries: 1 from the list, 6 of the heading \"Not in the list\", 2 kept at "
                  "the end",
              }));
}

TEST(UpdateReport, OneEntryAndOneNewBoardAreSingular)
{
    // Made by hand, without an update: only the numbers the lines print are set and no boards are
    // listed. Directories with nothing but a header are then enough, as there is no name or number
    // to look up in them.
    UpdateOutcome outcome;
    outcome.new_boards = 1;
    outcome.entries_from_list = 1;
    const std::vector<std::uint8_t> empty = testing::bytes_of(header_bytes(0));
    const std::vector<std::string> lines = update_report_lines(outcome, empty, empty, "OUT", as_is);
    // Summary, new boards, total: the lines that are there even when no board is named. The check
    // must come before the indexing below, and as an ASSERT it ends the test if lines are missing.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "kadrix: OUT: 1 new board");
    EXPECT_EQ(lines[2],
              "kadrix: OUT: 1 entry: 1 from the list, 0 of the heading \"Not in the list\", 0 kept at the end");
}

// Telix's words for boards past the entries it reads: one, or more.
TEST(UpdateReport, BoardsPastTelixsLimitAreWarnedOf)
{
    const std::vector<std::uint8_t> empty = testing::bytes_of(header_bytes(0));
    struct Case {
        int past;
        const char* warning;  // nullptr: none
    } cases[] = {
        {0, nullptr},
        {1, "kadrix: warning: OUT: 1 board with your data lies past entry 1000 of 1010, which Telix does not read"},
        {2, "kadrix: warning: OUT: 2 boards with your data lie past entry 1000 of 1010, which Telix does not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.past);
        UpdateOutcome outcome;
        // With the other counts at zero this is also the total that the warning names as "of
        // 1010". Entries past 1000 alone bring no warning: the first case has them too, but no
        // board with the user's data among them.
        outcome.entries_from_list = 1010;
        outcome.past_telix_limit = c.past;
        const std::vector<std::string> lines = update_report_lines(outcome, empty, empty, "OUT", as_is);
        // The warning is the last line and is left out when no board is concerned, so a report
        // without it ends with the total.
        ASSERT_EQ(lines.size(), c.warning ? 4u : 3u);
        EXPECT_EQ(lines[2],
                  "kadrix: OUT: 1010 entries: 1010 from the list, 0 of the heading \"Not in the list\", 0 kept at the "
                  "end");
        if (c.warning) {
            EXPECT_EQ(lines[3], c.warning);
        }
    }
}

// ---- whether a directory holds anything of the user's ----------------------------

TEST(HoldsOnlyConvertedEntries, AnyByteOfTheUsersOrTelixsCounts)
{
    // Entries 0 to 3 are the Moscow group, 4 is Alpha, 5 is Far, 6 to 11 the Kiev group and 12 is
    // Beta. Kiev carries dial prefix 2 because the board before it has 2, as in a real conversion.
    // The damaged copies below count their offsets from this layout.
    const std::string converted = directory_of({group("Moscow", true), board("Alpha BBS", "1234567"),
                                                board("Far", "8W8123151701", "9, 18", {}, "", "      ", 0, 2),
                                                group("Kiev", false, {}, 2), board("Beta", "7771111", "22, 08")});
    // The same speed 5 with and without headings. With them the directory explains its own
    // settings; without them the answer depends on the settings in force, so the second file
    // appears below once with speed 5 in force and once with the default.
    const std::string fast_headings =
        directory_of({group("Moscow", true, baud(5)), board("Alpha BBS", "1234567", "21, 09", baud(5))});
    const std::string fast_boards = directory_of({board("Alpha BBS", "1234567", "21, 09", baud(5))});
    // The shape of a directory after an update: its heading and separators are as converted, and
    // the missing hours of Typed alone must be enough to say that it holds something of the
    // user's.
    const std::string updated = directory_of({group("Moscow", true), board("Alpha BBS", "1234567"),
                                              group("Not in the list", false), board("Typed", "5559999", "")});
    struct Case {
        const char* what;
        std::string bytes;
        // The settings the directory is judged against. They decide only where no headings give
        // the defaults: the file with headings at speed 5 passes although the default speed is in
        // force.
        LineSettings in_force;
        bool only_converted;
    } cases[] = {
        {"what a conversion wrote", converted, {}, true},
        {"a header alone", header_bytes(0), {}, true},
        {"written with other settings, which the headings give", fast_headings, {}, true},
        {"with no headings, boards at the settings in force", fast_boards, baud(5), true},
        {"with no headings, boards at settings other than those in force", fast_boards, {}, false},
        {"a board called once", with(converted, 64 + 4 * 86 + 64, "\x01"), {}, false},
        {"a board with a script", with(converted, 64 + 4 * 86 + 46, "A"), {}, false},
        {"a board with a password", with(converted, 64 + 4 * 86 + 72, info_field("s3cret")), {}, false},
        {"a board typed with no hours", updated, {}, false},
        {"a heading with a dial prefix 0", with(converted, 64 + 1 * 86 + 71, std::string(1, '\0')), {}, false},
        {"a separator's one byte", with(converted, 64 + 0 * 86 + 85, "x"), {}, false},
        {"encrypted by Telix", with(converted, 8, "\x01"), {}, false},
        {"a byte after the header's count", with(converted, 63, "\x01"), {}, false},
        {"a count below the entries held", with(converted, 6, "\x01"), {}, false},
        {"a list, no directory", std::string(200, ' '), {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file that is no sound directory, such as the 200 spaces or the one with a wrong count,
        // gives false and not an error: what cannot be read as converted entries is not reported
        // as such.
        EXPECT_EQ(holds_only_converted_entries(testing::bytes_of(c.bytes), settings_with(c.in_force)),
                  c.only_converted);
    }
}

// ---- the soundness of an old directory ---------------------------------------------

TEST(DirectoryFault, EachKindOfDamageHasItsReason)
{
    // A header and one entry, 64 + 86 = 150 bytes. The damaged files are mostly this one with a
    // few bytes changed, cut off or added: magic at offset 0, version at 4, count at 6, low byte
    // first.
    const std::string sound = directory_of({board("Alpha BBS", "1234567")});
    struct Case {
        const char* what;
        std::string bytes;
        // The exact text matters, as it also shows which fault wins when there are several. The
        // 200 spaces are not a whole number of entries either, but the wrong start is what is
        // reported. The greatest length is 64 + 65535 * 86 = 5636074 bytes, and the last case is
        // one entry longer.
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
        // value_or turns a missing fault into a text that matches none of the reasons, so damage
        // that goes unnoticed fails with a readable message instead of reading an empty optional.
        if (c.fault)
            EXPECT_EQ(fault.value_or("(sound)"), c.fault);
        else
            EXPECT_FALSE(fault) << *fault;
    }
}

}  // namespace
}  // namespace kadrix
