// The list's format: its line ends, the markers of its table, its column
// separators, the limits of its lines and columns, and which bytes of a row
// decide what it gives (with the dial characters of text/byte_class.h).
//
// Everything here is constexpr and inlined into every caller: the files of
// the row skipping compiled for a vector instruction set include it, and no
// function compiled there may be left out of line for the linker to share
// with the portable code. Nothing here uses the standard library.
#pragma once

#include "text/byte_class.h"

#include <cstddef>
#include <cstdint>

namespace kadrix::list_format {

// DOS text.
constexpr std::uint8_t lf = 0x0A;
constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t end_of_file = 0x1A;  // ends the text, as if the file ended there

// The box-drawing bytes of code page 866 that mark the table.
constexpr std::uint8_t box_vertical = 0xB3;  // │: starts a row and parts its columns, as '|' does
constexpr std::uint8_t bottom_left = 0xC0;   // └: its line ends the table
constexpr std::uint8_t row_divider = 0xC3;   // ├: the first line it starts opens the table
constexpr std::uint8_t bar = '|';            // the ASCII column separator
constexpr std::uint8_t arrow = '>';          // starts a row, but never parts columns

// The same box-drawing characters in a list saved in UTF-8 (U+2502, U+2514,
// U+251C): three bytes each, the first two alike.
constexpr std::uint8_t utf8_box_vertical[] = {0xE2, 0x94, 0x82};
constexpr std::uint8_t utf8_bottom_left[] = {0xE2, 0x94, 0x94};
constexpr std::uint8_t utf8_row_divider[] = {0xE2, 0x94, 0x9C};
constexpr std::size_t utf8_box_size = sizeof utf8_box_vertical;
static_assert(sizeof utf8_bottom_left == utf8_box_size && sizeof utf8_row_divider == utf8_box_size);

/// Longest piece of a line handed out by one read of the list: a line
/// feed, when there is one within it, counts towards it; carriage returns do
/// not.
constexpr std::size_t max_line_read = 254;
/// The most bytes of text a line read whole may hold before its line feed.
constexpr std::size_t max_line_text = max_line_read - 1;
/// Longest copy kept of one column of a row: what decides about a column
/// lies in its first column_width bytes.
constexpr std::size_t column_width = 50;

/// The first byte of a trimmed line that opens the table (start marker).
[[gnu::always_inline]] constexpr bool starts_table(std::uint8_t first) { return first == row_divider; }
/// The first byte of a trimmed line that ends the table (end marker).
[[gnu::always_inline]] constexpr bool ends_table(std::uint8_t first) { return first == bottom_left; }
/// The first byte of a trimmed line that makes it a row: 0xB3, '|' or '>'.
[[gnu::always_inline]] constexpr bool starts_row(std::uint8_t first)
{
    return first == box_vertical || first == bar || first == arrow;
}
/// A byte that parts the columns of a row: 0xB3 or '|'.
[[gnu::always_inline]] constexpr bool is_column_separator(std::uint8_t b) { return b == box_vertical || b == bar; }
/// A byte of the phone column that makes its row a heading: X or x.
[[gnu::always_inline]] constexpr bool is_heading_mark(std::uint8_t b) { return b == 'X' || b == 'x'; }
static_assert(is_dial_char('X') && is_dial_char('x'),
              "a heading mark is a dial character: a phone column without dial characters gives nothing");

}  // namespace kadrix::list_format
