// Finding the first byte of a set in byte text, eight bytes at a time.
//
// The list's hot loops pass over long runs of plain bytes (columns, whole
// lines) up to the first byte that matters: a 64-bit word is looked at whole,
// with the tests of text/byte_words.h.
#pragma once

#include "text/byte_words.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace kadrix {

/// The control bytes 0x00-0x1F.
struct ControlBytes {
    static constexpr std::uint64_t marks(std::uint64_t word) { return byte_words::lowest_below(word, 0x20); }
    static constexpr bool has(std::uint8_t b) { return b < 0x20; }
};

/// One of two byte values.
struct EitherByte {
    std::uint8_t first, second;
    constexpr std::uint64_t marks(std::uint64_t word) const
    {
        return byte_words::lowest_equal(word, first) | byte_words::lowest_equal(word, second);
    }
    constexpr bool has(std::uint8_t b) const { return b == first || b == second; }
};

/// The offset of the first byte of bytes, from pos on, that is in set (whose
/// marks(word) marks the bytes of a word that are in it as byte_words does,
/// exactly at least at the lowest mark);
/// bytes.size() when none is, and pos itself when it is past the end.
template <class ByteSet>
std::size_t find_first_in(std::span<const std::uint8_t> bytes, std::size_t pos, const ByteSet& set)
{
    for (; pos + 8 <= bytes.size(); pos += 8)
        if (const std::uint64_t found = set.marks(byte_words::load(bytes.data() + pos)))
            return pos + byte_words::first(found);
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
