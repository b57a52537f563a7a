// The 29-byte settings block that the program keeps inside its own executable.
#pragma once

#include "settings/settings_fields.h"

#include <bit>
#include <cstdint>
#include <optional>
#include <span>

namespace kadrix {

/// The shipped block's bytes (shipped_settings, as stored).
SettingsBytes shipped_settings_bytes();

/// The block whose stored bytes these are, and the other way round: the
/// struct holds the bytes in their stored order.
constexpr SettingsBlock settings_from_bytes(const SettingsBytes& bytes) { return same_bytes<SettingsBlock>(bytes); }
constexpr SettingsBytes settings_to_bytes(const SettingsBlock& settings) { return same_bytes<SettingsBytes>(settings); }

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
