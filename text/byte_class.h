// The classes of bytes that every part of the program shares: white space,
// control bytes and the dial characters.
//
// constexpr and inlined into every caller, so that files compiled for a
// vector instruction set may include it (see convert/list_format.h).
#pragma once

#include <cstdint>

namespace kadrix {

/// White space is 0x09-0x0D and 0x20; bytes from 0x80 up never are.
[[gnu::always_inline]] constexpr bool is_blank(std::uint8_t b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); }

/// The control bytes, 0x00-0x1F and 0x7F (DEL): a terminal acts on them
/// rather than showing them.
[[gnu::always_inline]] constexpr bool is_control(std::uint8_t b) { return b < 0x20 || b == 0x7F; }

/// The dial characters are "0123456789WwXx".
[[gnu::always_inline]] constexpr bool is_dial_char(std::uint8_t b)
{
    return (b >= '0' && b <= '9') || b == 'W' || b == 'w' || b == 'X' || b == 'x';
}

}  // namespace kadrix
