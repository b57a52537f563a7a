// The 29-byte settings block that the program keeps inside its own executable.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kadrix {

constexpr std::size_t settings_size = 29;
constexpr std::size_t dial_text_width = 10;  // local_code, long_dial_prefix
constexpr std::size_t dial_text_max = 9;     // the tenth byte always stays zero

using SettingsBytes = std::array<std::uint8_t, settings_size>;

/// Byte offsets of the fields in the stored block. No magic, no version, no
/// check value.
namespace settings_at {
constexpr std::size_t local_prefix_no = 0;
constexpr std::size_t long_prefix_no = 1;
constexpr std::size_t local_code = 2;         // dial_text_width bytes
constexpr std::size_t long_dial_prefix = 12;  // dial_text_width bytes
constexpr std::size_t baud_index = 22;
constexpr std::size_t parity = 23;
constexpr std::size_t data_bits = 24;
constexpr std::size_t stop_bits = 25;
constexpr std::size_t terminal = 26;
constexpr std::size_t protocol = 27;
constexpr std::size_t toggles = 28;
}  // namespace settings_at

// The fields fill the block in order, without gaps.
static_assert(settings_at::long_prefix_no == settings_at::local_prefix_no + 1 &&
              settings_at::local_code == settings_at::long_prefix_no + 1 &&
              settings_at::long_dial_prefix == settings_at::local_code + dial_text_width &&
              settings_at::baud_index == settings_at::long_dial_prefix + dial_text_width &&
              settings_at::parity == settings_at::baud_index + 1 && settings_at::data_bits == settings_at::parity + 1 &&
              settings_at::stop_bits == settings_at::data_bits + 1 &&
              settings_at::terminal == settings_at::stop_bits + 1 &&
              settings_at::protocol == settings_at::terminal + 1 && settings_at::toggles == settings_at::protocol + 1 &&
              settings_at::toggles + 1 == settings_size);

/// The line settings in force, field by field in the order of the stored
/// block (settings_at).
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
/// toggles bits; bits 2 and 3 are stored inverted against their yes/no answer.
namespace toggle {
constexpr std::uint8_t local_echo = 1u << 0;
constexpr std::uint8_t add_line_feed = 1u << 1;
constexpr std::uint8_t received_bs = 1u << 2;   // set when the answer is N
constexpr std::uint8_t bs_sends_del = 1u << 3;  // set when the answer is N
constexpr std::uint8_t strip_high_bits = 1u << 4;
}  // namespace toggle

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
