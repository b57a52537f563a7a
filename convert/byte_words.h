// Bytes eight at a time in a 64-bit word, for the portable row skipping of
// both encodings: each test marks a byte by its high bit, exactly (no carry
// crosses from one byte into the next), and the marks of a word gather into
// eight bits.
//
// Included only by the row skipping's rules headers; everything here has
// internal linkage, for the reason row_skip_rules.h gives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kadrix {
namespace {

namespace byte_words {

constexpr std::uint64_t ones = 0x0101010101010101, highs = ones * 0x80, lows = ones * 0x7F;

/// Eight bytes, p[0] the lowest, whatever the processor's byte order.
inline std::uint64_t load(const std::uint8_t* p)
{
    std::uint64_t x = 0;
    if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        __builtin_memcpy(&x, p, 8);
    } else {
        for (int i = 7; i >= 0; --i)
            x = x << 8 | p[i];
    }
    return x;
}

/// The bytes of x equal to b.
constexpr std::uint64_t equal(std::uint64_t x, std::uint8_t b)
{
    const std::uint64_t d = x ^ ones * b;
    return ~(((d & lows) + lows) | d) & highs;
}

/// The bytes of x whose low seven bits are at least k.
constexpr std::uint64_t low_bits_at_least(std::uint64_t x, std::uint8_t k)
{
    return ((x & lows) + ones * (0x80 - k)) & highs;
}

/// The dial characters: digits, and W, w, X, x (a letter with its 0x20 bit
/// set is the lower case).
constexpr std::uint64_t dials(std::uint64_t x)
{
    const std::uint64_t ascii = ~x & highs;
    const std::uint64_t digit = ascii & low_bits_at_least(x, '0') & ~low_bits_at_least(x, '9' + 1);
    const std::uint64_t lower = x | ones * 0x20;
    return digit | equal(lower, 'w') | equal(lower, 'x');
}

/// The marks of a word gathered into eight bits, byte 0 lowest.
constexpr std::uint64_t gathered(std::uint64_t marks) { return ((marks & highs) >> 7) * 0x0102040810204080 >> 56; }

}  // namespace byte_words

}  // namespace
}  // namespace kadrix
