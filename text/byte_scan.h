// Finding the first byte of a set in byte text, eight bytes at a time.
//
// The list's hot loops pass over long runs of plain bytes (columns, whole
// lines) up to the first byte that matters. Where the first byte of a 64-bit
// word is its lowest, a word is looked at whole: each byte of the set in it
// gets the high bit of its byte set in a mark word. Only the lowest mark is
// exact (a borrow may mark bytes above it), so only that one is used.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace kadrix {

namespace byte_scan {
constexpr std::uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
}  // namespace byte_scan

/// The bytes of word equal to b, each marked by its high bit.
constexpr std::uint64_t bytes_equal(std::uint64_t word, std::uint8_t b)
{
    std::uint64_t x = word ^ (byte_scan::ones * b);
    return (x - byte_scan::ones) & ~x & byte_scan::highs;
}

/// The bytes of word below 0x20 (the control bytes), each marked by its high bit.
constexpr std::uint64_t bytes_below_space(std::uint64_t word)
{
    return (word - byte_scan::ones * 0x20) & ~word & byte_scan::highs;
}

/// The control bytes 0x00-0x1F.
struct ControlBytes {
    static constexpr std::uint64_t marks(std::uint64_t word) { return bytes_below_space(word); }
    static constexpr bool has(std::uint8_t b) { return b < 0x20; }
};

/// One of two byte values.
struct EitherByte {
    std::uint8_t first, second;
    constexpr std::uint64_t marks(std::uint64_t word) const
    {
        return bytes_equal(word, first) | bytes_equal(word, second);
    }
    constexpr bool has(std::uint8_t b) const { return b == first || b == second; }
};

/// The offset of the first byte of bytes, from pos on, that is in set;
/// bytes.size() when none is, and pos itself when it is past the end.
template <class ByteSet>
std::size_t find_first_in(std::span<const std::uint8_t> bytes, std::size_t pos, const ByteSet& set)
{
    if constexpr (std::endian::native == std::endian::little) {
        for (std::uint64_t word; pos + 8 <= bytes.size(); pos += 8) {
            std::memcpy(&word, bytes.data() + pos, 8);
            if (std::uint64_t found = set.marks(word))
                return pos + static_cast<std::size_t>(std::countr_zero(found)) / 8;
        }
    }
    while (pos < bytes.size() && !set.has(bytes[pos]))
        ++pos;
    return pos;
}

/// find_first_in over the bytes of a text.
template <class ByteSet> std::size_t find_first_in(std::string_view text, std::size_t pos, const ByteSet& set)
{
    return find_first_in(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), pos, set);
}

}  // namespace kadrix
