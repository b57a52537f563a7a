// Little-endian numbers in byte layouts: the directory's header, ELF headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kadrix {

/// The little-endian number of width bytes (at most 8) at bytes[at]; bytes
/// holds them all.
constexpr std::uint64_t le_number(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width)
{
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;)
        value = value << 8 | bytes[at + i];
    return value;
}

/// The two-byte little-endian number at bytes[at].
constexpr std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(le_number(bytes, at, 2));
}

/// Stores value at bytes[at] as two little-endian bytes.
constexpr void put_le16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace kadrix
