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

/// The line settings in force. Byte offsets in the stored block:
/// 0 local_prefix_no, 1 long_prefix_no, 2 local_code[10], 12 long_dial_prefix[10],
/// 22 baud_index, 23 parity, 24 data_bits, 25 stop_bits, 26 terminal,
/// 27 protocol, 28 toggles. No magic, no version, no check value.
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
/// block held in the executable file at settings_offset.
SettingsBlock stored_settings();

/// The name of the executable's section that holds the stored block.
constexpr const char* settings_section_name = ".kadrix_settings";

/// The byte offset of the stored block in image, the bytes of an executable
/// file: where its settings section starts. Nothing when image has no such
/// section or the section is shorter than the block; a block found lies
/// within image.
std::optional<std::uint64_t> settings_offset_in(std::span<const std::uint8_t> image);

/// The byte offset of the stored block inside the executable file at path,
/// or nothing when the file cannot be read or holds no such block.
std::optional<std::uint64_t> settings_offset(const std::string& path);

}  // namespace kadrix
