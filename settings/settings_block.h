// The 29-byte settings block that the program keeps inside its own executable.
#pragma once

#include "settings/settings_fields.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kadrix {

using SettingsBytes = std::array<std::uint8_t, settings_size>;

/// The line settings in force, field by field in the order of the stored
/// block (setting_fields).
struct SettingsBlock {
    std::uint8_t local_prefix_no;
    std::uint8_t long_prefix_no;
    std::array<std::uint8_t, dial_text_width> local_code;
    std::array<std::uint8_t, dial_text_width> long_dial_prefix;
    std::uint8_t baud_index;
    std::uint8_t parity;
    std::uint8_t data_bits;
    std::uint8_t stop_bits;
    std::uint8_t terminal;
    std::uint8_t protocol;
    std::uint8_t toggles;

    friend bool operator==(const SettingsBlock&, const SettingsBlock&) = default;
};
static_assert(sizeof(SettingsBlock) == settings_size, "SettingsBlock must have no padding");

/// The block as shipped: local code "095", long-distance prefix "8W", both
/// dial prefix numbers 1, 2400 baud, no parity, 8 data bits, 1 stop bit,
/// ANSI-BBS, protocol 'Z', all toggles off.
SettingsBytes shipped_settings_bytes();

SettingsBlock settings_from_bytes(const SettingsBytes& bytes);
SettingsBytes settings_to_bytes(const SettingsBlock& settings);

/// The settings stored in this executable, as it was loaded. The bytes are
/// read from the program's own initialised data, which is the copy of the
/// block held in the executable file at settings_offset_in.
SettingsBlock stored_settings();

/// The name of the executable's section that holds the stored block. A
/// macro, for the section attribute takes only a string literal; the tests'
/// CMake file reads it from this line.
#define KADRIX_SETTINGS_SECTION ".kadrix"
// A PE section header holds eight bytes of name, with no room for more.
static_assert(sizeof(KADRIX_SETTINGS_SECTION) - 1 <= 8, "the section name must fit a PE section header");

/// The byte offset of the stored block in image, the bytes of an executable
/// file: where its settings section starts. Nothing when image has no such
/// section or the section is shorter than the block; a block found lies
/// within image.
std::optional<std::uint64_t> settings_offset_in(std::span<const std::uint8_t> image);

}  // namespace kadrix
