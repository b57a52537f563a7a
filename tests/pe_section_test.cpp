// Tests of finding a section, and the settings block, in PE files built here.
#include "settings/executable_sections.h"

#include "settings/settings_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kadrix {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Place = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

void put(Bytes& bytes, std::size_t at, std::size_t width, std::uint64_t value)
{
    for (std::size_t i = 0; i < width; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The PE signature at 0x80, the COFF header at 0x84, an optional header of
// 0xF0 bytes, and section header i at 0x188 + 40 * i.
constexpr std::size_t coff_header = 0x84;
constexpr std::size_t section_header(std::size_t i) { return 0x188 + 40 * i; }
constexpr std::size_t image_size = 0x360;

void put_section(Bytes& image, std::size_t i, std::string_view name, std::uint32_t virtual_size, std::uint32_t raw_size,
                 std::uint32_t raw_at)
{
    const std::size_t at = section_header(i);
    std::copy(name.begin(), name.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    put(image, at + 8, 4, virtual_size);
    put(image, at + 16, 4, raw_size);
    put(image, at + 20, 4, raw_at);
}

// A PE file for x86-64 of 0x360 bytes with five sections, their contents
// last:
//   0  .text     0x20 bytes stored at 0x300, of which the section is 4
//   1  .kadrix   0x20 bytes stored at 0x320, of which the section is 29
//   2  .bss      16 bytes, none stored
//   3  .data     0x10 bytes at 0x340, no virtual size
//   4  12345678  0x10 bytes at 0x350, a virtual size larger than that
Bytes sample_image()
{
    Bytes image(image_size, 0);
    image[0] = 'M', image[1] = 'Z';
    put(image, 0x3C, 4, 0x80);
    const std::uint8_t signature[] = {'P', 'E', 0, 0};
    std::copy(std::begin(signature), std::end(signature), image.begin() + 0x80);
    put(image, coff_header + 0, 2, 0x8664);  // Machine: x86-64
    put(image, coff_header + 2, 2, 5);       // NumberOfSections
    put(image, coff_header + 16, 2, 0xF0);   // SizeOfOptionalHeader
    put(image, coff_header + 20, 2, 0x20B);  // the optional header's magic: PE32+

    put_section(image, 0, ".text", 4, 0x20, 0x300);
    put_section(image, 1, ".kadrix", 29, 0x20, 0x320);
    put_section(image, 2, ".bss", 16, 0, 0);
    put_section(image, 3, ".data", 0, 0x10, 0x340);
    put_section(image, 4, "12345678", 0x40, 0x10, 0x350);
    for (std::size_t i = 0; i < 29; ++i)
        image[0x320 + i] = static_cast<std::uint8_t>(0xA0 + i);
    return image;
}

Place found(const Bytes& image, std::string_view name)
{
    auto s = find_pe_section(image, name);
    if (!s)
        return std::nullopt;
    return std::pair{s->offset, s->size};
}

TEST(FindPeSection, FindsEverySectionByItsWholeName)
{
    const Bytes image = sample_image();
    struct Case {
        const char* name;
        std::uint64_t offset, size;
    } cases[] = {
        {".text", 0x300, 4},        // the virtual size, smaller than what is stored
        {".kadrix", 0x320, 29},     //
        {".data", 0x340, 0x10},     // no virtual size: what is stored
        {"12345678", 0x350, 0x10},  // a name of all 8 bytes, unterminated; what is stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(image, c.name), (Place{std::pair{c.offset, c.size}}));
    }
    // .bss stores no bytes in the file; no section has the other names whole.
    for (const char* name :
         {".bss", ".kadri", ".kadrixx", "kadrix", ".KADRIX", ".kadrix_settings", "1234567", "123456789", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(found(image, name), std::nullopt);
    }
}

TEST(FindPeSection, DamagedHeadersFindNothing)
{
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"not MZ", [](Bytes& b) { b[1] = 'z'; }},
        {"no PE signature", [](Bytes& b) { b[0x82] = 'x'; }},
        {"another machine (i386)", [](Bytes& b) { put(b, coff_header, 2, 0x14C); }},
        {"PE signature past the end", [](Bytes& b) { put(b, 0x3C, 4, image_size); }},
        {"PE signature far past it", [](Bytes& b) { put(b, 0x3C, 4, 0xFFFFFFFF); }},
        {"COFF header one byte short", [](Bytes& b) { put(b, 0x3C, 4, image_size - 23); }},
        {"more sections than the file holds", [](Bytes& b) { put(b, coff_header + 2, 2, 0xFFFF); }},
        {"section headers past the end", [](Bytes& b) { put(b, coff_header + 16, 2, 0xFFFF); }},
        {"section headers one byte short",
         [](Bytes& b) { put(b, coff_header + 16, 2, image_size - 5 * 40 + 1 - (coff_header + 20)); }},
        {"contents past the end", [](Bytes& b) { put(b, section_header(1) + 20, 4, image_size); }},
        {"contents one byte short", [](Bytes& b) { put(b, section_header(1) + 20, 4, image_size - 28); }},
        {"contents far past the end", [](Bytes& b) { put(b, section_header(1) + 20, 4, 0xFFFFFFFF); }},
        {"contents longer than the file",
         [](Bytes& b) {
             put(b, section_header(1) + 8, 4, 0);
             put(b, section_header(1) + 16, 4, 0xFFFFFFFF);
         }},
        {"nothing stored", [](Bytes& b) { put(b, section_header(1) + 16, 4, 0); }},
        {"stored at offset 0", [](Bytes& b) { put(b, section_header(1) + 20, 4, 0); }},
        {"the first section of the name stores no bytes", [](Bytes& b) { put_section(b, 0, ".kadrix", 4, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = sample_image();
        c.damage(image);
        EXPECT_EQ(found(image, ".kadrix"), std::nullopt);
    }
}

TEST(FindPeSection, ContentsEndingAtTheEndOfTheFileAreFound)
{
    Bytes image = sample_image();
    put(image, section_header(1) + 20, 4, image_size - 29);
    EXPECT_EQ(found(image, ".kadrix"), (Place{std::pair{image_size - 29, 29}}));
}

TEST(FindPeSection, EveryCutOfTheFileFindsOnlyWhatItHoldsWhole)
{
    // A section is found in a cut copy when the headers and its contents
    // lie within it.
    const Bytes image = sample_image();
    for (std::size_t length = 0; length < image.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        for (const char* name : {".text", ".kadrix", ".data", "12345678"}) {
            SCOPED_TRACE(name);
            const Place whole = found(image, name);
            ASSERT_TRUE(whole);
            const bool within = length >= section_header(5) && whole->first + whole->second <= length;
            EXPECT_EQ(found(cut, name), within ? whole : std::nullopt);
        }
    }
    EXPECT_EQ(found(image, "12345678"), (Place{std::pair{0x350, 0x10}}));
}

// On Windows the program finds its settings in the section named ".kadrix",
// which must hold the 29 bytes of the block.
TEST(SettingsOffsetIn, IsWhereThePeKadrixSectionStarts)
{
#ifndef _WIN32
    GTEST_SKIP() << "a PE executable: on Linux the program looks in ELF section headers";
#endif
    Bytes image = sample_image();
    EXPECT_EQ(settings_offset_in(image), std::optional<std::uint64_t>(0x320));
    put(image, section_header(1) + 8, 4, 28);  // one byte short of a block
    EXPECT_EQ(settings_offset_in(image), std::nullopt);
    put(image, section_header(1) + 8, 4, 29);
    image[section_header(1) + 1] = 'K';  // now named .Kadrix
    EXPECT_EQ(settings_offset_in(image), std::nullopt);
}

}  // namespace
}  // namespace kadrix
