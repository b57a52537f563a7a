// Tests of the settings block's layout and of the copy stored in the executable.
#include "settings/settings_block.h"

#include "platform/executable.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <string>

namespace kadrix {
namespace {

const SettingsBytes shipped = {1, 1, '0', '9', '5', 0, 0, 0, 0, 0, 0, 0, '8', 'W', 0,
                               0, 0, 0,   0,   0,   0, 0, 2, 0, 8, 1, 1, 'Z', 0};

TEST(SettingsBlock, ShippedValues)
{
    EXPECT_EQ(shipped_settings_bytes(), shipped);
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
    EXPECT_EQ(settings_to_bytes(s), b);
}

TEST(SettingsBlock, StoredCopyIsInTheExecutableFileAtItsOffset)
{
    // This test program carries the block like the tool does.
    const std::string self = own_path();
    ASSERT_FALSE(self.empty());
    auto offset = testing::settings_offset(self);
    ASSERT_TRUE(offset.has_value());

    const std::string file = testing::read_whole_file(self);
    ASSERT_GE(file.size(), *offset + settings_size);
    SettingsBytes at_offset;
    for (std::size_t i = 0; i < settings_size; ++i)
        at_offset[i] = static_cast<std::uint8_t>(file[*offset + i]);
    EXPECT_EQ(at_offset, shipped);
    EXPECT_EQ(settings_to_bytes(stored_settings()), at_offset);
}

TEST(SettingsBlock, StrippedCopyStillHoldsTheBlockAtItsOffset)
{
    // The build makes a copy of this test program with every symbol and
    // string table stripped: the section's name must survive on its own.
    const std::string stripped = KADRIX_STRIPPED_TESTS;
    auto offset = testing::settings_offset(stripped);
    ASSERT_TRUE(offset.has_value()) << stripped << " has no settings block";
    const std::string file = testing::read_whole_file(stripped);
    ASSERT_GE(file.size(), *offset + settings_size);
    SettingsBytes at_offset;
    for (std::size_t i = 0; i < settings_size; ++i)
        at_offset[i] = static_cast<std::uint8_t>(file[*offset + i]);
    EXPECT_EQ(at_offset, shipped);
    EXPECT_LT(file.size(), testing::read_whole_file(own_path()).size()) << "the copy was not stripped";
}

TEST(SettingsBlock, NoOffsetInFilesWithoutTheBlock)
{
    EXPECT_FALSE(testing::settings_offset("/nonexistent/kadrix").has_value());
    EXPECT_FALSE(testing::settings_offset("/dev/null").has_value());
    EXPECT_FALSE(testing::settings_offset("/etc/hostname").has_value());
    EXPECT_FALSE(testing::settings_offset("/bin/sh").has_value());  // an executable, but not ours
#ifdef _WIN32
    // The same on Windows, in its own terms.
    EXPECT_FALSE(testing::settings_offset("NUL").has_value());
    EXPECT_FALSE(testing::settings_offset("C:\\windows\\system32\\kernel32.dll").has_value());
    EXPECT_FALSE(testing::settings_offset("C:\\windows\\system32\\cmd.exe").has_value());
#endif
}

}  // namespace
}  // namespace kadrix
