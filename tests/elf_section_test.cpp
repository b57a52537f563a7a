// Tests of finding a section, and the settings block, in ELF files built here.
#include "settings/executable_sections.h"

#include "settings/settings_block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kadrix {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& bytes, std::size_t at, std::size_t width, std::uint64_t value)
{
    for (std::size_t i = 0; i < width; ++i)
        bytes.at(at + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

// Section header i of the image below starts at 0x80 + 64 * i.
constexpr std::size_t section_header(std::size_t i) { return 0x80 + 64 * i; }

void put_section(Bytes& image, std::size_t i, std::uint32_t name, std::uint32_t type, std::uint64_t offset,
                 std::uint64_t size)
{
    const std::size_t at = section_header(i);
    put(image, at + 0x00, 4, name);
    put(image, at + 0x04, 4, type);
    put(image, at + 0x18, 8, offset);
    put(image, at + 0x20, 8, size);
}

// A 64-bit little-endian ELF file of 448 bytes with five sections:
//   0  (none)      the null section
//   1  .text       PROGBITS at 0x40, 4 bytes
//   2  .kadrix     PROGBITS at 0x44, 29 bytes
//   3  .bss        NOBITS, 16 bytes
//   4  .shstrtab   STRTAB at 0x61, 30 bytes: the section names
// with the section headers at 0x80.
Bytes sample_image()
{
    Bytes image(0x1C0, 0);
    const std::uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    std::copy(std::begin(ident), std::end(ident), image.begin());
    put(image, 0x10, 2, 2);     // e_type: an executable
    put(image, 0x12, 2, 62);    // e_machine: x86-64
    put(image, 0x14, 4, 1);     // e_version
    put(image, 0x28, 8, 0x80);  // e_shoff
    put(image, 0x34, 2, 64);    // e_ehsize
    put(image, 0x3A, 2, 64);    // e_shentsize
    put(image, 0x3C, 2, 5);     // e_shnum
    put(image, 0x3E, 2, 4);     // e_shstrndx

    const std::string text = "TEXT";
    std::copy(text.begin(), text.end(), image.begin() + 0x40);
    for (std::size_t i = 0; i < 29; ++i)
        image[0x44 + i] = static_cast<std::uint8_t>(0xA0 + i);
    const std::string names("\0.text\0.kadrix\0.bss\0.shstrtab\0", 30);
    std::copy(names.begin(), names.end(), image.begin() + 0x61);

    put_section(image, 1, 1, 1, 0x40, 4);
    put_section(image, 2, 7, 1, 0x44, 29);
    put_section(image, 3, 15, 8, 0x44, 16);
    put_section(image, 4, 20, 3, 0x61, 30);
    return image;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> found(const Bytes& image, std::string_view name)
{
    auto s = find_elf_section(image, name);
    if (!s)
        return std::nullopt;
    return std::pair{s->offset, s->size};
}

using Place = std::optional<std::pair<std::uint64_t, std::uint64_t>>;

TEST(FindElfSection, FindsEverySectionByItsWholeName)
{
    const Bytes image = sample_image();
    struct Case {
        const char* name;
        std::uint64_t offset, size;
    } cases[] = {
        {".text", 0x40, 4},
        {".kadrix", 0x44, 29},
        {".shstrtab", 0x61, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(image, c.name), (Place{std::pair{c.offset, c.size}}));
    }
    // .bss stores no bytes in the file; no section has the other names whole.
    for (const char* name : {".bss", ".kadri", ".kadrixx", "kadrix", ".KADRIX", ".kadrix_settings", ".data"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(found(image, name), std::nullopt);
    }
}

TEST(FindElfSection, DamagedHeadersFindNothing)
{
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"not ELF", [](Bytes& b) { b[1] = 'e'; }},
        {"32-bit", [](Bytes& b) { b[4] = 1; }},
        {"big-endian", [](Bytes& b) { b[5] = 2; }},
        {"section headers of the 32-bit size", [](Bytes& b) { put(b, 0x3A, 2, 40); }},
        {"no sections", [](Bytes& b) { put(b, 0x3C, 2, 0); }},
        {"name table index is the count", [](Bytes& b) { put(b, 0x3E, 2, 5); }},
        {"name table index escapes (SHN_XINDEX)", [](Bytes& b) { put(b, 0x3E, 2, 0xFFFF); }},
        {"more sections than the file holds", [](Bytes& b) { put(b, 0x3C, 2, 6); }},
        {"section headers past the end", [](Bytes& b) { put(b, 0x28, 8, 0x1C0); }},
        {"section headers one byte short", [](Bytes& b) { put(b, 0x28, 8, 0x81); }},
        {"section header offset wraps around", [](Bytes& b) { put(b, 0x28, 8, 0xFFFFFFFFFFFFFFC0); }},
        {"name table past the end", [](Bytes& b) { put(b, section_header(4) + 0x18, 8, 0x1C1); }},
        {"name table longer than the file", [](Bytes& b) { put(b, section_header(4) + 0x20, 8, 0x200); }},
        {"name table end wraps around", [](Bytes& b) { put(b, section_header(4) + 0x20, 8, 0xFFFFFFFFFFFFFFF0); }},
        {"name table stores no bytes", [](Bytes& b) { put(b, section_header(4) + 0x04, 4, 8); }},
        {"name offset past the name table", [](Bytes& b) { put(b, section_header(2), 4, 30); }},
        {"name offset far past it", [](Bytes& b) { put(b, section_header(2), 4, 0xFFFFFFFF); }},
        {"name runs to the end of the table unterminated",
         [](Bytes& b) {
             put(b, section_header(4) + 0x18, 8, 0x68);  // the table starts at ".kadrix"
             put(b, section_header(4) + 0x20, 8, 7);     // and ends before its zero byte
             put(b, section_header(2), 4, 0);
         }},
        {"contents past the end", [](Bytes& b) { put(b, section_header(2) + 0x18, 8, 0x1C1); }},
        {"contents longer than the file", [](Bytes& b) { put(b, section_header(2) + 0x20, 8, 0x1C0); }},
        {"contents end wraps around", [](Bytes& b) { put(b, section_header(2) + 0x20, 8, 0xFFFFFFFFFFFFFFFF); }},
        {"the first section of the name stores no bytes",
         [](Bytes& b) {
             put(b, section_header(1), 4, 7);
             put(b, section_header(1) + 0x04, 4, 8);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = sample_image();
        c.damage(image);
        EXPECT_EQ(found(image, ".kadrix"), std::nullopt);
    }
}

TEST(FindElfSection, ContentsEndingAtTheEndOfTheFileAreFound)
{
    Bytes image = sample_image();
    put(image, section_header(2) + 0x18, 8, 0x1C0 - 29);
    EXPECT_EQ(found(image, ".kadrix"), (Place{std::pair{0x1C0 - 29, 29}}));
    put(image, section_header(2) + 0x18, 8, 0x1C0);
    put(image, section_header(2) + 0x20, 8, 0);
    EXPECT_EQ(found(image, ".kadrix"), (Place{std::pair{0x1C0, 0}}));
}

TEST(FindElfSection, EveryCutOfTheFileFindsNothing)
{
    // The section headers come last, so every shorter copy lacks some of them.
    const Bytes image = sample_image();
    for (std::size_t length = 0; length < image.size(); ++length) {
        SCOPED_TRACE(length);
        const Bytes cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(found(cut, ".text"), std::nullopt);
    }
    EXPECT_EQ(found(image, ".text"), (Place{std::pair{0x40, 4}}));
}

// The program finds its settings in the section named ".kadrix", which must
// hold the 29 bytes of the block.
TEST(SettingsOffsetIn, IsWhereTheKadrixSectionStarts)
{
#ifdef _WIN32
    GTEST_SKIP() << "an ELF executable: on Windows the program looks in PE section headers";
#endif
    Bytes image = sample_image();
    EXPECT_EQ(settings_offset_in(image), std::optional<std::uint64_t>(0x44));
    put(image, section_header(2) + 0x20, 8, 28);  // one byte short of a block
    EXPECT_EQ(settings_offset_in(image), std::nullopt);
    put(image, section_header(2) + 0x20, 8, 29);
    put(image, section_header(2), 4, 1);  // now named .text
    EXPECT_EQ(settings_offset_in(image), std::nullopt);
}

}  // namespace
}  // namespace kadrix
