// The settings block: its byte layout and where an executable keeps it.
#include "settings/settings_block.h"

#include "platform/executable.h"
#include "settings/shipped_settings.h"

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
    {&SettingsBlock::local_prefix_no, settings_at::local_prefix_no},
    {&SettingsBlock::long_prefix_no, settings_at::long_prefix_no},
    {&SettingsBlock::baud_index, settings_at::baud_index},
    {&SettingsBlock::parity, settings_at::parity},
    {&SettingsBlock::data_bits, settings_at::data_bits},
    {&SettingsBlock::stop_bits, settings_at::stop_bits},
    {&SettingsBlock::terminal, settings_at::terminal},
    {&SettingsBlock::protocol, settings_at::protocol},
    {&SettingsBlock::toggles, settings_at::toggles},
};
constexpr Placed<std::array<std::uint8_t, dial_text_width>> text_fields[] = {
    {&SettingsBlock::local_code, settings_at::local_code},
    {&SettingsBlock::long_dial_prefix, settings_at::long_dial_prefix},
};
// Every byte of the block belongs to one field of the tables.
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
    auto section = find_section(image, KADRIX_SETTINGS_SECTION);
    if (!section || section->size < settings_size)
        return std::nullopt;
    return section->offset;
}

}  // namespace kadrix
