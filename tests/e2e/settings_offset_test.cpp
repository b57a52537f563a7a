// End-to-end runs of kadrix with the settings block stored in its executable, as built and patched.
#include "harness.h"

#include "settings/settings_block.h"

#include <sys/stat.h>

namespace kadrix::e2e {
namespace {

namespace fs = std::filesystem;

// The 29 bytes a fresh build ships: prefix numbers 1 and 1, local code "095",
// long-distance text "8W", 2400 baud, no parity, 8 data bits, 1 stop bit,
// ANSI-BBS, protocol Z, no toggles.
const std::string shipped_block = std::string("\x01\x01", 2) + std::string("095\0\0\0\0\0\0\0", 10) +
                                  std::string("8W\0\0\0\0\0\0\0\0", 10) + std::string("\x02\x00\x08\x01\x01Z\x00", 7);

class SettingsOffsetTest : public E2eTest {
protected:
    /// A copy of kadrix in the test directory with block at its settings offset.
    std::string patched_copy(const std::string& block)
    {
        auto offset = settings_offset(kadrix_path());
        EXPECT_TRUE(offset.has_value());
        std::string image = read_whole_file(kadrix_path());
        EXPECT_LE(*offset + block.size(), image.size());
        image.replace(static_cast<std::size_t>(*offset), block.size(), block);
        write_file("kadrix-copy", image);
        EXPECT_EQ(::chmod(path("kadrix-copy").c_str(), 0755), 0);
        return path("kadrix-copy");
    }
};

TEST_F(SettingsOffsetTest, BuiltExecutableHoldsTheShippedBlockAtItsOffset)
{
    auto offset = settings_offset(kadrix_path());
    ASSERT_TRUE(offset.has_value()) << kadrix_path() << " has no settings block";
    std::string image = read_whole_file(kadrix_path());
    ASSERT_LE(*offset + 29, image.size());
    EXPECT_BYTES_EQ(shipped_block, std::string_view(image).substr(static_cast<std::size_t>(*offset), 29));
}

TEST_F(SettingsOffsetTest, PatchedCopyConvertsWithItsSettings)
{
    // Local calls on prefix 1, long ones on prefix 2, local code 044, 19200
    // baud, odd parity, 7 data bits, 0 stop bits, VT52, protocol X, toggles
    // local echo, line feed and strip high bits.
    const std::string block = std::string("\x01\x02", 2) + std::string("044\0\0\0\0\0\0\0", 10) +
                              std::string("8W\0\0\0\0\0\0\0\0", 10) + std::string("\x05\x02\x07\x00\x03X\x13", 7);
    const std::string copy = patched_copy(block);
    const std::string image = read_whole_file(copy);

    RunOptions options;
    options.program = copy;
    RunResult r = convert(list_with({
                              row("Local", "(044) 123-45-67", "2400", "22:00", "08:00"),
                              row("Moscow", "095-123-4567", "2400", "0:00", "24:00"),
                              row("Section", "X"),
                              row("Local Two", "044 765 4321", "2400", "", ""),
                          }),
                          options);
    EXPECT_EQ(r.status, 0);
    EXPECT_BYTES_EQ(banner + progress({1, 2, 8, 9}) + "\n", r.out);

    const LineSettings line{5, 2, 7, 0, 3, 'X', 0x13};
    // Prefix numbers differ, so no long-distance text is dialled; the heading
    // keeps the dial prefix of the phone before it; separators and blanks keep
    // the shipped line settings.
    const std::string expected = header_bytes(9) + entry_bytes("Local", "1234567", "22, 08", 1, line) +
                                 entry_bytes("Moscow", "0951234567", "0, 24", 2, line) + blank_bytes() + blank_bytes() +
                                 separator_bytes() + entry_bytes("Section", "X", "", 2, line) + separator_bytes() +
                                 blank_bytes() + entry_bytes("Local Two", "7654321", "None, None", 1, line);
    EXPECT_BYTES_EQ(expected, read_file("out.fon"));
    // A conversion never writes the settings back.
    EXPECT_BYTES_EQ(image, read_whole_file(copy));
}

TEST_F(SettingsOffsetTest, LongDistanceTextIsDialledWhenPrefixNumbersAgree)
{
    const std::string block = std::string("\x03\x03", 2) + std::string("8123\0\0\0\0\0\0", 10) +
                              std::string("9W0\0\0\0\0\0\0\0", 10) + std::string("\x08\x00\x08\x01\x05G\x00", 7);
    RunOptions options;
    options.program = patched_copy(block);
    RunResult r = convert(list_with({
                              row("Petersburg", "(8123) 15-17-01"),
                              row("Moscow", "(095) 123-45-67"),
                          }),
                          options);
    EXPECT_EQ(r.status, 0);
    const LineSettings line{8, 0, 8, 1, 5, 'G', 0};
    EXPECT_BYTES_EQ(header_bytes(2) + entry_bytes("Petersburg", "151701", "21, 09", 3, line) +
                        entry_bytes("Moscow", "9W00951234567", "21, 09", 3, line),
                    read_file("out.fon"));
}

}  // namespace
}  // namespace kadrix::e2e
