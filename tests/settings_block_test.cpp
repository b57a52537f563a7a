// Tests of the settings block's layout and of the copy stored in the executable.
#include "settings/settings_block.h"

#include "platform/executable.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <cstddef>

#include <iterator>
#include <string>
#include <string_view>

namespace kadrix {
namespace {

// Pins the 29-byte settings block to numbers written out by hand, so that a change to the struct,
// the field table or the conversions shows up as a mismatch. The byte array here is the reference
// for the shipped values, compared with the constants in the code, with the block found in this
// running program's file and with the one in its stripped copy. The layout tests check struct and
// table separately against the same offsets, then the field tests hold the table's names, prompts
// and menus to each other. The last tests find the block's offset through the executable reader,
// then read the raw file at that offset.
const SettingsBytes shipped = {1, 1, '0', '9', '5', 0, 0, 0, 0, 0, 0, 0, '8', 'W', 0,
                               0, 0, 0,   0,   0,   0, 0, 2, 0, 8, 1, 1, 'Z', 0};

TEST(SettingsBlock, ShippedValues)
{
    // The same defaults exist as bytes and as a struct, and both must give this array. Its text
    // fields are padded with zeros to ten bytes: "095" fills bytes 2 to 4 of 2 to 11, and "8W"
    // bytes 12 and 13 of 12 to 21.
    EXPECT_EQ(shipped_settings_bytes(), shipped);
    EXPECT_EQ(settings_to_bytes(shipped_settings), shipped);
    SettingsBlock s = settings_from_bytes(shipped);
    EXPECT_EQ(s.local_prefix_no, 1);
    EXPECT_EQ(s.long_prefix_no, 1);
    EXPECT_EQ(s.baud_index, 2);
    EXPECT_EQ(s.parity, 0);
    EXPECT_EQ(s.data_bits, 8);
    EXPECT_EQ(s.stop_bits, 1);
    EXPECT_EQ(s.terminal, 1);
    EXPECT_EQ(s.protocol, 'Z');
    EXPECT_EQ(s.toggles, 0);
    EXPECT_EQ(s.local_code[0], '0');
    EXPECT_EQ(s.long_dial_prefix[1], 'W');
}

TEST(SettingsBlock, BytesRoundTripInTheirOrder)
{
    // Each byte is 0xA0 plus its own index, so a value names the offset it came from: baud_index
    // reads 0xB6, which is 0xA0 + 22. Two swapped members would show, which repeated values could
    // hide.
    SettingsBytes b;
    for (std::size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<std::uint8_t>(0xA0 + i);
    SettingsBlock s = settings_from_bytes(b);
    EXPECT_EQ(s.local_prefix_no, 0xA0);
    EXPECT_EQ(s.long_prefix_no, 0xA1);
    EXPECT_EQ(s.local_code[0], 0xA2);
    EXPECT_EQ(s.local_code[9], 0xAB);
    EXPECT_EQ(s.long_dial_prefix[0], 0xAC);
    EXPECT_EQ(s.baud_index, 0xB6);
    EXPECT_EQ(s.toggles, 0xBC);
    // Most of these bytes lie outside the ranges the questions allow, so this also requires the
    // conversions to carry values unchanged, without clamping them.
    EXPECT_EQ(settings_to_bytes(s), b);
}

// The struct that the field table makes: each member where the format puts it.
TEST(SettingsBlock, MembersStandAtTheFormatsOffsets)
{
    struct Row {
        const char* name;
        std::size_t at, size;
    } rows[] = {
        {"local_prefix_no", offsetof(SettingsBlock, local_prefix_no), sizeof(SettingsBlock::local_prefix_no)},
        {"long_prefix_no", offsetof(SettingsBlock, long_prefix_no), sizeof(SettingsBlock::long_prefix_no)},
        {"local_code", offsetof(SettingsBlock, local_code), sizeof(SettingsBlock::local_code)},
        {"long_dial_prefix", offsetof(SettingsBlock, long_dial_prefix), sizeof(SettingsBlock::long_dial_prefix)},
        {"baud_index", offsetof(SettingsBlock, baud_index), sizeof(SettingsBlock::baud_index)},
        {"parity", offsetof(SettingsBlock, parity), sizeof(SettingsBlock::parity)},
        {"data_bits", offsetof(SettingsBlock, data_bits), sizeof(SettingsBlock::data_bits)},
        {"stop_bits", offsetof(SettingsBlock, stop_bits), sizeof(SettingsBlock::stop_bits)},
        {"terminal", offsetof(SettingsBlock, terminal), sizeof(SettingsBlock::terminal)},
        {"protocol", offsetof(SettingsBlock, protocol), sizeof(SettingsBlock::protocol)},
        {"toggles", offsetof(SettingsBlock, toggles), sizeof(SettingsBlock::toggles)},
    };
    // Each offset is the one before plus its size: local_code starts at 2 and takes 10, so
    // long_dial_prefix starts at 12 and baud_index at 22.
    const std::size_t at[] = {0, 1, 2, 12, 22, 23, 24, 25, 26, 27, 28};
    const std::size_t size[] = {1, 1, 10, 10, 1, 1, 1, 1, 1, 1, 1};
    // The loop indexes both lists by the same i, so a difference in length has to stop the test
    // here.
    ASSERT_EQ(std::size(rows), std::size(at));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(rows[i].at, at[i]);
        EXPECT_EQ(rows[i].size, size[i]);
        EXPECT_EQ(setting_fields[i].block_at, at[i]);
    }
    // The last member is one byte at 28, so 29 means there is no padding at the end.
    EXPECT_EQ(sizeof(SettingsBlock), 29u);
}

// The table of fields against the format's own numbers, written out here once.
TEST(SettingFields, PlaceEveryFieldAtItsOffsetsWithItsRange)
{
    struct Row {
        const char* name;
        std::size_t block_at, width, entry_at;
        AnswerKind kind;
        int min, max;
    };
    // The first four fields have a place in the block but none in an entry; the others have both,
    // and the two offsets differ.
    const std::size_t none = not_in_entry;
    // The order of rows matters, since they are matched to the table by index. Fields that are not
    // numbers carry 0 and 0 as their range.
    const Row rows[] = {
        {"Telix prefix for local calls", 0, 1, none, AnswerKind::number, 1, 4},
        {"Telix prefix for long calls", 1, 1, none, AnswerKind::number, 1, 4},
        {"Your local code", 2, 10, none, AnswerKind::dial_text, 0, 0},
        {"Phone prefix for long calls", 12, 10, none, AnswerKind::dial_text, 0, 0},
        {"Your modem speed", 22, 1, 42, AnswerKind::number, 0, 8},
        {"Parity", 23, 1, 43, AnswerKind::number, 0, 4},
        {"Data bits", 24, 1, 44, AnswerKind::number, 7, 8},
        {"Stop bits", 25, 1, 45, AnswerKind::number, 1, 2},
        {"Terminal emulation", 26, 1, 66, AnswerKind::number, 0, 5},
        {"Default protocol", 27, 1, 67, AnswerKind::letter, 0, 0},
        {"Toggles", 28, 1, 68, AnswerKind::toggles, 0, 0},
    };
    ASSERT_EQ(std::size(setting_fields), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const SettingField& f = setting_fields[i];
        // The string_view makes this compare characters; two plain char pointers would be compared
        // by address.
        EXPECT_EQ(std::string_view(f.name), rows[i].name);
        EXPECT_EQ(f.block_at, rows[i].block_at);
        EXPECT_EQ(f.width, rows[i].width);
        EXPECT_EQ(f.entry_at, rows[i].entry_at);
        EXPECT_EQ(f.kind, rows[i].kind);
        EXPECT_EQ(f.min, rows[i].min);
        EXPECT_EQ(f.max, rows[i].max);
    }
    // The block's struct agrees with the table, field by field.
    SettingsBytes b{};
    // All other bytes are zero, so these values can reach the two members only from offsets 22 and
    // 28.
    b[22] = 0x42;
    b[28] = 0x68;
    const SettingsBlock s = settings_from_bytes(b);
    EXPECT_EQ(s.baud_index, 0x42);
    EXPECT_EQ(s.toggles, 0x68);
}

TEST(SettingFields, NameTheTogglesAndTheirBits)
{
    struct Row {
        const char* name;
        std::uint8_t bit;
        bool inverted;
        std::string_view prompt;
    };
    // The first prompt has no leading newline while the later ones start with one, so order and
    // text belong together. Each toggle has a bit of its own.
    const Row rows[] = {
        {"Local echo", 0x01, false, "Local echo (Y/N) ["},
        {"Add line feed", 0x02, false, "\nAdd line feed (Y/N) ["},
        {"Received BS", 0x04, true, "\nReceived BS (Y/N) ["},
        {"On BS send BS (Y) or DEL (N)", 0x08, true, "\nOn BS send BS (Y) or DEL (N) ["},
        {"Strip high bits", 0x10, false, "\nStrip high bits (Y/N) ["},
    };
    ASSERT_EQ(std::size(toggle_settings), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(std::string_view(toggle_settings[i].name), rows[i].name);
        EXPECT_EQ(toggle_settings[i].bit, rows[i].bit);
        EXPECT_EQ(toggle_settings[i].inverted, rows[i].inverted);
        EXPECT_EQ(toggle_settings[i].prompt, rows[i].prompt);
    }
}

// kadrix-show names a field as the dialogue asks for it: by its menu's
// title, else by its prompt's words before the range or the value; and the
// range a prompt offers is the one its answer is brought into.
TEST(SettingFields, NameEveryFieldAsItsQuestionDoes)
{
    for (const SettingField& f : setting_fields) {
        if (f.kind == AnswerKind::toggles)
            continue;  // each toggle is asked and named on its own
        const std::string name = f.name;
        SCOPED_TRACE(name);
        const std::string_view question = f.menu ? f.menu->text : f.prompt;
        // A menu title ends at its colon, a prompt at its first "(" or "[". A prompt beginning
        // "Data bits (" is cut to "Data bits ", and the next line trims the trailing space before
        // comparing.
        const std::string_view words = question.substr(0, question.find_first_of(f.menu ? ":" : "(["));
        EXPECT_EQ(words.substr(0, words.find_last_not_of(' ') + 1), name);
        if (f.kind == AnswerKind::number) {
            const std::string low = std::to_string(f.min), high = std::to_string(f.max);
            // Either way of writing the range will do: for 7 and 8, "(7-8)" or "(7,8)".
            const bool offered = f.prompt.find("(" + low + "-" + high + ")") != std::string_view::npos ||
                                 f.prompt.find("(" + low + "," + high + ")") != std::string_view::npos;
            EXPECT_TRUE(offered) << f.prompt;
        }
    }
}

// kadrix-show names a value as the menu of the dialogue lists it.
TEST(SettingFields, MenusListEveryNameOnTheLineOfItsValue)
{
    for (const SettingField& f : setting_fields) {
        if (!f.menu)
            continue;
        SCOPED_TRACE(std::string(f.prompt));
        std::string_view text = f.menu->text;
        // The walk below relies on this ending: one newline closes the last value's line and the
        // other is the blank line after the list.
        ASSERT_TRUE(text.ends_with("\n\n"));
        // Values count from 0, so a field whose max is 4 needs five names.
        EXPECT_EQ(f.menu->names.size(), std::size_t{f.max} + 1);
        text.remove_prefix(text.find('\n') + 1);  // the title
        for (std::size_t value = 0; value < f.menu->names.size(); ++value) {
            const std::string_view line = text.substr(0, text.find('\n'));
            const std::string start = std::to_string(value) + " - " + f.menu->names[value];
            EXPECT_TRUE(line.starts_with(start)) << line;
            // The name must end where the list's word ends, at the line's end, a space or a tab;
            // otherwise a name that is merely the start of a longer word would pass.
            EXPECT_TRUE(line.size() == start.size() || line[start.size()] == ' ' || line[start.size()] == '\t') << line;
            // Drops the line together with its newline, so the next round starts at the next
            // value.
            text.remove_prefix(line.size() + 1);
        }
        // Only the blank line may be left, which shows that the menu lists no value beyond the
        // names.
        EXPECT_EQ(text, "\n");
    }
}

TEST(SettingsBlock, StoredCopyIsInTheExecutableFileAtItsOffset)
{
    // This test program carries the block like the tool does.
    const std::string self = own_path();
    ASSERT_FALSE(self.empty());
    auto offset = testing::settings_offset(self);
    ASSERT_TRUE(offset.has_value());

    const std::string file = testing::read_whole_file(self);
    // All 29 bytes must lie inside the file before the loop indexes it from the offset.
    ASSERT_GE(file.size(), *offset + settings_size);
    SettingsBytes at_offset;
    for (std::size_t i = 0; i < settings_size; ++i)
        at_offset[i] = static_cast<std::uint8_t>(file[*offset + i]);
    EXPECT_EQ(at_offset, shipped);
    // Ties the running program's view of its block to the bytes in its file.
    EXPECT_EQ(settings_to_bytes(stored_settings()), at_offset);
}

TEST(SettingsBlock, StrippedCopyStillHoldsTheBlockAtItsOffset)
{
    // The build makes a copy of this test program with every symbol and
    // string table stripped: the section's name must survive on its own.
    const std::string stripped = KADRIX_STRIPPED_TESTS;
    // The offset is looked up afresh, because stripping can move the block within the file.
    auto offset = testing::settings_offset(stripped);
    ASSERT_TRUE(offset.has_value()) << stripped << " has no settings block";
    const std::string file = testing::read_whole_file(stripped);
    ASSERT_GE(file.size(), *offset + settings_size);
    SettingsBytes at_offset;
    for (std::size_t i = 0; i < settings_size; ++i)
        at_offset[i] = static_cast<std::uint8_t>(file[*offset + i]);
    EXPECT_EQ(at_offset, shipped);
    // Without this, a plain copy would pass every check above and prove nothing about stripping.
    EXPECT_LT(file.size(), testing::read_whole_file(own_path()).size()) << "the copy was not stripped";
}

TEST(SettingsBlock, NoOffsetInFilesWithoutTheBlock)
{
    // The cases fail at different stages: a name that cannot be read, then an empty file, then one
    // that is no executable. Each must give no offset rather than a wrong one.
    EXPECT_FALSE(testing::settings_offset("/nonexistent/kadrix").has_value());
    EXPECT_FALSE(testing::settings_offset("/dev/null").has_value());
    EXPECT_FALSE(testing::settings_offset("/etc/hostname").has_value());
    EXPECT_FALSE(testing::settings_offset("/bin/sh").has_value());  // an executable, but not ours
#ifdef _WIN32
    // The same on Windows, in its own terms.
    EXPECT_FALSE(testing::settings_offset("NUL").has_value());
    // A library and a program, both real executables for this system, so the search itself has to
    // come back with nothing.
    EXPECT_FALSE(testing::settings_offset("C:\\windows\\system32\\kernel32.dll").has_value());
    EXPECT_FALSE(testing::settings_offset("C:\\windows\\system32\\cmd.exe").has_value());
#endif
}

}  // namespace
}  // namespace kadrix
