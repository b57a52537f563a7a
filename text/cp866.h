// Code page 866, the DOS Cyrillic code page of the lists, against Unicode.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kadrix {

/// The Unicode code point of a byte of code page 866: the byte itself for
/// 0x00-0x7F (ASCII), the code page's table for 0x80-0xFF.
char32_t cp866_to_unicode(std::uint8_t b);

/// Appends the UTF-8 bytes of a code point (at most U+10FFFF, no surrogate).
void append_utf8(std::string& out, char32_t code_point);

/// The text, a run of code page 866 bytes, in UTF-8: one to three bytes for
/// each byte of it. ASCII bytes, control bytes among them, stay as they are.
std::string cp866_to_utf8(std::string_view text);

/// The bytes of a field as a person is shown them: every control byte
/// (which would upset a terminal) as \xNN, the rest as they are.
std::string shown_bytes(std::string_view field);

}  // namespace kadrix
