// The classes of bytes that every part of the program shares: white space
// and the dial characters.
//
// constexpr and inlined into every caller, so that files compiled for a
// vector instruction set may include it (see convert/list_format.h).
#pragma once

#include <cstdint>

namespace kadrix {

/// White space is 0x09-0x0D and 0x20; bytes from 0x80 up never are.
[[gnu::always_inline]] constexpr bool is_blank(std::uint8_t b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); }

/// The dial characters are "0123456789WwXx".
[[gnu::always_inline]] constexpr bool is_dial_char(std::uint8_t b)
{
    return (b >= '0' && b <= '9') || b == 'W' || b == 'w' || b == 'X' || b == 'x';
}

}  // namespace kadrix
