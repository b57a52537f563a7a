// Tests of the little-endian numbers read from and written to byte layouts.
#include "text/little_endian.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace kadrix {
namespace {

// Usable where the layouts are checked at compile time.
constexpr std::array<std::uint8_t, 3> two_at_one = {0xFF, 0x34, 0x12};
// The read starts at index 1, so the 0xFF at index 0 must not enter it: 0x34 is the low byte and
// 0x12 the high one.
static_assert(le16(two_at_one, 1) == 0x1234);

TEST(LittleEndian, ReadsTheLowByteFirst)
{
    // 0x88 and 0xFF have their top bit set, so a read that sign-extended a byte would show. At 7,
    // width 2 gives 0x88 + (0xFF << 8) = 0xFF88.
    const std::array<std::uint8_t, 10> bytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88, 0xFF, 0x00};
    struct Case {
        std::size_t at, width;
        std::uint64_t value;
    } cases[] = {
        {0, 1, 0x01},   {0, 2, 0x0201}, {1, 2, 0x0302}, {0, 4, 0x04030201}, {0, 8, 0x8807060504030201},
        {8, 2, 0x00FF}, {7, 2, 0xFF88}, {3, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at << ", width " << c.width);
        EXPECT_EQ(le_number(bytes, c.at, c.width), c.value);
    }
    EXPECT_EQ(le16(bytes, 7), 0xFF88);
}

TEST(LittleEndian, WritesTwoBytesAndNothingElse)
{
    // The 0xAA on either side of the written pair would show a write that strays.
    std::array<std::uint8_t, 4> bytes = {0xAA, 0xAA, 0xAA, 0xAA};
    put_le16(bytes, 1, 0x7FFE);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xAA, 0xFE, 0x7F, 0xAA}));
    // Overlaps the first write and ends with the array: index 2 goes from 0x7F to 0x01, index 1
    // keeps 0xFE.
    put_le16(bytes, 2, 0x0001);
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{0xAA, 0xFE, 0x01, 0x00}));
    EXPECT_EQ(le16(bytes, 1), 0x01FE);
}

}  // namespace
}  // namespace kadrix
