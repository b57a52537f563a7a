// The classes of bytes that every part of the program shares: white space,
// control bytes and the dial characters.
//
// constexpr and inlined into every caller, so that files compiled for a
// vector instruction set may include it (see convert/list_format.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kadrix {

/// One byte looked at on its own, in the shape of the lanes of a word or of a
/// vector register (text/byte_words.h, convert/vector_bytes.h): a test of a
/// class of bytes written once over such lanes serves every width.
struct OneByte {
    static constexpr std::size_t width = 1;
    using Bytes = std::uint8_t;
    using Marks = bool;
    [[gnu::always_inline]] static constexpr Marks equal(Bytes x, std::uint8_t b) { return x == b; }
    [[gnu::always_inline]] static constexpr Marks in_range(Bytes x, std::uint8_t lo, std::uint8_t hi)
    {
        return x >= lo && x <= hi;
    }
    [[gnu::always_inline]] static constexpr Bytes with_bits(Bytes x, std::uint8_t bits)
    {
        return static_cast<Bytes>(x | bits);
    }
    [[gnu::always_inline]] static constexpr Marks either(Marks a, Marks b) { return a | b; }
};

/// White space is 0x09-0x0D and 0x20; bytes from 0x80 up never are.
[[gnu::always_inline]] constexpr bool is_blank(std::uint8_t b) { return b == 0x20 || (b >= 0x09 && b <= 0x0D); }

/// The control bytes, 0x00-0x1F and 0x7F (DEL): a terminal acts on them
/// rather than showing them.
[[gnu::always_inline]] constexpr bool is_control(std::uint8_t b) { return b < 0x20 || b == 0x7F; }

/// The lanes of x (of Lanes, such as OneByte) that hold a dial character:
/// "0123456789WwXx".
template <typename Lanes> [[gnu::always_inline]] constexpr typename Lanes::Marks dial_chars(typename Lanes::Bytes x)
{
    // A letter with its 0x20 bit set is the lower case.
    const typename Lanes::Bytes lower = Lanes::with_bits(x, 0x20);
    return Lanes::either(Lanes::in_range(x, '0', '9'), Lanes::in_range(lower, 'w', 'x'));
}

/// The dial characters are "0123456789WwXx".
[[gnu::always_inline]] constexpr bool is_dial_char(std::uint8_t b) { return dial_chars<OneByte>(b); }

}  // namespace kadrix
