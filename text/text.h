// Byte-text helpers shared by the converter and the dialogue.
//
// Every text is a run of single bytes in the list's DOS code page; nothing here
// knows about character sets. Bytes are always looked at as unsigned values.
#pragma once

#include "text/byte_class.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kadrix {

/// The byte value of a char, as an unsigned number 0-255.
constexpr std::uint8_t byte_of(char c) { return static_cast<std::uint8_t>(c); }

/// Deletes the white space at both ends of text; blanks only leave it empty.
void trim_blanks(std::string& text);

/// The part of text between the white space at its two ends.
constexpr std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_blank(byte_of(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && is_blank(byte_of(text.back())))
        text.remove_suffix(1);
    return text;
}

/// Deletes every byte that is not a dial character, keeping the others in order.
void keep_dial_chars(std::string& text);

/// True when text holds at least one dial character.
bool has_dial_char(std::string_view text);

/// Upper-cases the ASCII letters a-z in place; every other byte stays.
void upper_ascii(std::string& text);

/// Fills a fixed-width text field: the first field.size() bytes of text, the
/// rest of the field zero. A text as long as the field leaves no zero byte.
void copy_field(std::span<std::uint8_t> field, std::string_view text);

/// The text held by a fixed-width field: its bytes up to the first zero byte.
std::string_view field_text(std::span<const std::uint8_t> field);

/// The byte as two upper-case hexadecimal digits: "1A".
std::string hex_byte(std::uint8_t byte);

/// The text as a JSON string (RFC 8259), quotes included. Quote and
/// backslash are escaped, control bytes (0x00-0x1F, 0x7F) written as
/// \u00XX; every other byte stays as it is (UTF-8 stays UTF-8).
std::string json_string(std::string_view text);

}  // namespace kadrix
