// The bytes that shape a list: DOS text's line ends and end-of-file byte, and
// the box-drawing bytes of code page 866 that mark the table.
#pragma once

#include <cstdint>

namespace kadrix::dos_byte {

constexpr std::uint8_t lf = 0x0A;
constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t end_of_file = 0x1A;  // ends the text, as if the file ended there

constexpr std::uint8_t box_vertical = 0xB3;  // │: starts a row and parts its columns, as '|' does
constexpr std::uint8_t bottom_left = 0xC0;   // └: its line ends the table
constexpr std::uint8_t row_divider = 0xC3;   // ├: the first line it starts opens the table

}  // namespace kadrix::dos_byte
