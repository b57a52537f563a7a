// The settings block: its byte layout and where an executable keeps it.
#include "settings/settings_block.h"

#include "platform/executable.h"
#include "settings/shipped_settings.h"
#include "settings/executable_sections.h"

#include <algorithm>
#include <iterator>

namespace kadrix {

namespace {

constexpr SettingsBytes shipped_bytes = {KADRIX_SHIPPED_SETTINGS};

}  // namespace

SettingsBytes shipped_settings_bytes() { return shipped_bytes; }

namespace {

// Where the stored block holds each field of SettingsBlock: one table, read
// both ways.
template <class Field> struct Placed {
    Field SettingsBlock::*member;
    std::size_t at;
};
constexpr Placed<std::uint8_t> byte_fields[] = {
    {&SettingsBlock::local_prefix_no, setting::local_prefix_no.block_at},
    {&SettingsBlock::long_prefix_no, setting::long_prefix_no.block_at},
    {&SettingsBlock::baud_index, setting::baud_index.block_at},
    {&SettingsBlock::parity, setting::parity.block_at},
    {&SettingsBlock::data_bits, setting::data_bits.block_at},
    {&SettingsBlock::stop_bits, setting::stop_bits.block_at},
    {&SettingsBlock::terminal, setting::terminal.block_at},
    {&SettingsBlock::protocol, setting::protocol.block_at},
    {&SettingsBlock::toggles, setting::toggles.block_at},
};
constexpr Placed<std::array<std::uint8_t, dial_text_width>> text_fields[] = {
    {&SettingsBlock::local_code, setting::local_code.block_at},
    {&SettingsBlock::long_dial_prefix, setting::long_dial_prefix.block_at},
};
// Every field of the block is in one of the tables, and every byte.
static_assert(std::size(byte_fields) + std::size(text_fields) == std::size(setting_fields));
static_assert(std::size(byte_fields) + std::size(text_fields) * dial_text_width == settings_size);

}  // namespace

SettingsBlock settings_from_bytes(const SettingsBytes& bytes)
{
    SettingsBlock s{};
    for (const auto& f : byte_fields)
        s.*f.member = bytes[f.at];
    for (const auto& f : text_fields)
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(f.at), dial_text_width, (s.*f.member).begin());
    return s;
}

SettingsBytes settings_to_bytes(const SettingsBlock& s)
{
    SettingsBytes bytes{};
    for (const auto& f : byte_fields)
        bytes[f.at] = s.*f.member;
    for (const auto& f : text_fields)
        std::copy((s.*f.member).begin(), (s.*f.member).end(), bytes.begin() + static_cast<std::ptrdiff_t>(f.at));
    return bytes;
}

std::optional<std::uint64_t> settings_offset_in(std::span<const std::uint8_t> image)
{
    // The block is looked for only in an executable of this system's kind.
    const std::optional<FileSection> section = executable_format() == ExecutableFormat::elf
                                                   ? find_elf_section(image, KADRIX_SETTINGS_SECTION)
                                                   : find_pe_section(image, KADRIX_SETTINGS_SECTION);
    if (!section || section->size < settings_size)
        return std::nullopt;
    return section->offset;
}

}  // namespace kadrix
