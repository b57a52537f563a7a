// Bytes eight at a time in a 64-bit word: the word-at-a-time tests of the
// program's searches and of the portable row skipping.
//
// Each test marks a byte by its high bit, exactly: no carry or borrow crosses
// from one byte into the next, so every mark of a word may be used, not only
// the lowest (but for the two named lowest_, for searches). constexpr and inlined into every caller, so that files
// compiled for a vector instruction set may include it (see convert/list_format.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace kadrix::byte_words {

constexpr std::uint64_t ones = 0x0101010101010101, highs = ones * 0x80, lows = ones * 0x7F;

/// Eight bytes, p[0] the lowest, whatever the processor's byte order.
[[gnu::always_inline]] inline std::uint64_t load(const std::uint8_t* p)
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
[[gnu::always_inline]] constexpr std::uint64_t equal(std::uint64_t x, std::uint8_t b)
{
    const std::uint64_t d = x ^ ones * b;
    return ~(((d & lows) + lows) | d) & highs;
}

/// The bytes of x that are at least k.
[[gnu::always_inline]] constexpr std::uint64_t at_least(std::uint64_t x, std::uint8_t k)
{
    // The low seven bits with room to spare for the sum, the high bit aside.
    const std::uint64_t low = x & lows;
    if (k <= 0x80)
        return ((low + ones * (0x80 - k)) | x) & highs;
    return (low + ones * (0x100 - k)) & x & highs;
}

/// The bytes of x below k.
[[gnu::always_inline]] constexpr std::uint64_t below(std::uint64_t x, std::uint8_t k)
{
    return ~at_least(x, k) & highs;
}

/// The bytes of x from lo to hi.
[[gnu::always_inline]] constexpr std::uint64_t in_range(std::uint64_t x, std::uint8_t lo, std::uint8_t hi)
{
    return hi == 0xFF ? at_least(x, lo) : at_least(x, lo) & below(x, static_cast<std::uint8_t>(hi + 1));
}

/// The bytes of x equal to b, and those below k, for a search that takes
/// only the first: exact at the lowest mark, where a borrow from it may mark
/// bytes above it, and a step cheaper than equal and below. Marks of these
/// joined by | keep their lowest exact.
[[gnu::always_inline]] constexpr std::uint64_t lowest_equal(std::uint64_t x, std::uint8_t b)
{
    const std::uint64_t d = x ^ ones * b;
    return (d - ones) & ~d & highs;
}
[[gnu::always_inline]] constexpr std::uint64_t lowest_below(std::uint64_t x, std::uint8_t k)
{
    return (x - ones * k) & ~x & highs;
}

/// The marks of a word gathered into eight bits, byte 0 lowest.
[[gnu::always_inline]] constexpr std::uint64_t gathered(std::uint64_t marks)
{
    return ((marks & highs) >> 7) * 0x0102040810204080 >> 56;
}

/// The offset of the first marked byte of a word with a mark.
[[gnu::always_inline]] constexpr std::size_t first(std::uint64_t marks)
{
    return static_cast<std::size_t>(__builtin_ctzll(marks)) / 8;
}

/// The bits set in bits, without an instruction the processor may lack.
[[gnu::always_inline]] constexpr std::size_t count(std::uint64_t bits)
{
    bits -= (bits >> 1) & 0x5555555555555555;
    bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<std::size_t>((bits * ones) >> 56);
}

/// A word as eight lanes of a byte, for the tests written once over lanes
/// (text/byte_class.h): the portable width of the row skipping.
struct Lanes {
    static constexpr std::size_t width = 8;
    using Bytes = std::uint64_t;
    using Marks = std::uint64_t;
    [[gnu::always_inline]] static Bytes load(const std::uint8_t* p) { return byte_words::load(p); }
    [[gnu::always_inline]] static constexpr Marks equal(Bytes x, std::uint8_t b) { return byte_words::equal(x, b); }
    [[gnu::always_inline]] static constexpr Marks at_least(Bytes x, std::uint8_t k)
    {
        return byte_words::at_least(x, k);
    }
    [[gnu::always_inline]] static constexpr Marks below(Bytes x, std::uint8_t k) { return byte_words::below(x, k); }
    [[gnu::always_inline]] static constexpr Marks in_range(Bytes x, std::uint8_t lo, std::uint8_t hi)
    {
        return byte_words::in_range(x, lo, hi);
    }
    [[gnu::always_inline]] static constexpr Bytes with_bits(Bytes x, std::uint8_t bits) { return x | ones * bits; }
    [[gnu::always_inline]] static constexpr Marks either(Marks a, Marks b) { return a | b; }
    [[gnu::always_inline]] static constexpr Marks both(Marks a, Marks b) { return a & b; }
    [[gnu::always_inline]] static constexpr Marks but(Marks a, Marks b) { return a & ~b; }
    [[gnu::always_inline]] static constexpr Marks differ(Marks a, Marks b) { return a ^ b; }
    [[gnu::always_inline]] static constexpr Marks inverse(Marks m) { return ~m & highs; }
    [[gnu::always_inline]] static constexpr Marks none() { return 0; }
    [[gnu::always_inline]] static constexpr bool any(Marks m) { return m != 0; }
    /// Bit i for lane i.
    [[gnu::always_inline]] static constexpr std::uint64_t bits(Marks m) { return gathered(m); }
    /// The lanes of x moved k lanes up, the top k lanes of before below them.
    template <int k> [[gnu::always_inline]] static constexpr Bytes after(Bytes x, Bytes before)
    {
        return x << (8 * k) | before >> (64 - 8 * k);
    }
    [[gnu::always_inline]] static constexpr Bytes splat(std::uint8_t b) { return ones * b; }
};

}  // namespace kadrix::byte_words
