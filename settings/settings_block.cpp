// The settings block: its byte layout and the copy stored in the executable.
#include "settings/settings_block.h"

#include "platform/executable.h"

#include <cstring>
#include <vector>

namespace kadrix {

namespace {

// The shipped values, written once for both copies below.
#define KADRIX_SHIPPED_SETTINGS                                                                                        \
    1, 1,                                   /* local_prefix_no, long_prefix_no */                                      \
        '0', '9', '5', 0, 0, 0, 0, 0, 0, 0, /* local_code */                                                           \
        '8', 'W', 0, 0, 0, 0, 0, 0, 0, 0,   /* long_dial_prefix */                                                     \
        2, 0, 8, 1, 1, 'Z', 0               /* baud_index .. toggles */

constexpr SettingsBytes shipped_bytes = {KADRIX_SHIPPED_SETTINGS};

}  // namespace

// The block lives in a section of its own so that the executable file can be
// searched for it through its section headers. It is volatile so that no
// build ever folds the shipped values into the code: the values in force must
// be whatever bytes the file holds when it is loaded.
extern "C" {
[[gnu::section(KADRIX_SETTINGS_SECTION), gnu::used]] volatile std::uint8_t kadrix_stored_settings[settings_size] = {
    KADRIX_SHIPPED_SETTINGS};
}

SettingsBytes shipped_settings_bytes() { return shipped_bytes; }

SettingsBlock settings_from_bytes(const SettingsBytes& bytes)
{
    SettingsBlock s;
    s.local_prefix_no = bytes[settings_at::local_prefix_no];
    s.long_prefix_no = bytes[settings_at::long_prefix_no];
    std::memcpy(s.local_code.data(), &bytes[settings_at::local_code], dial_text_width);
    std::memcpy(s.long_dial_prefix.data(), &bytes[settings_at::long_dial_prefix], dial_text_width);
    s.baud_index = bytes[settings_at::baud_index];
    s.parity = bytes[settings_at::parity];
    s.data_bits = bytes[settings_at::data_bits];
    s.stop_bits = bytes[settings_at::stop_bits];
    s.terminal = bytes[settings_at::terminal];
    s.protocol = bytes[settings_at::protocol];
    s.toggles = bytes[settings_at::toggles];
    return s;
}

SettingsBytes settings_to_bytes(const SettingsBlock& s)
{
    SettingsBytes bytes{};
    bytes[settings_at::local_prefix_no] = s.local_prefix_no;
    bytes[settings_at::long_prefix_no] = s.long_prefix_no;
    std::memcpy(&bytes[settings_at::local_code], s.local_code.data(), dial_text_width);
    std::memcpy(&bytes[settings_at::long_dial_prefix], s.long_dial_prefix.data(), dial_text_width);
    bytes[settings_at::baud_index] = s.baud_index;
    bytes[settings_at::parity] = s.parity;
    bytes[settings_at::data_bits] = s.data_bits;
    bytes[settings_at::stop_bits] = s.stop_bits;
    bytes[settings_at::terminal] = s.terminal;
    bytes[settings_at::protocol] = s.protocol;
    bytes[settings_at::toggles] = s.toggles;
    return bytes;
}

SettingsBlock stored_settings()
{
    SettingsBytes bytes{};
    for (std::size_t i = 0; i < settings_size; ++i)
        bytes[i] = kadrix_stored_settings[i];
    return settings_from_bytes(bytes);
}

std::optional<std::uint64_t> settings_offset_in(std::span<const std::uint8_t> image)
{
    auto section = find_section(image, KADRIX_SETTINGS_SECTION);
    if (!section || section->size < settings_size)
        return std::nullopt;
    return section->offset;
}

std::optional<std::uint64_t> settings_offset(const std::string& path)
{
    std::optional<std::vector<std::uint8_t>> image = read_executable(path);
    if (!image)
        return std::nullopt;
    return settings_offset_in(*image);
}

}  // namespace kadrix
