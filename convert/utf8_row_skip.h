// Rows of a UTF-8 list's table that can give no entry, passed over before
// they are decoded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kadrix {

/// The number of bytes, from bytes[0] on, of whole lines of a list in UTF-8
/// that the table loop would read, once they are decoded into code page
/// 866, and then ignore: what skippable_rows answers for their decoding,
/// told on the UTF-8 bytes themselves, so that they need not be decoded.
///
/// bytes[0] must begin a line inside the table, with the decoder between
/// two characters (as it always is after a line feed). A line is passed
/// over only when it is well-formed UTF-8 of characters of one to three
/// bytes (leads C2-DF, E1-EC, EE, EF), holds no byte below 0x20 but its
/// line end (LF or CR LF, inside the bytes), has at most
/// list_format::max_line_text characters, and its decoding would be
/// ignored: │ (E2 94 82) and '|' part the columns, │, '|' and '>' start a
/// row, └ (E2 94 94) ends the table, and every other character that is not
/// ASCII is a byte that none of the rules looks at. Everything else, an
/// ill-formed byte above all (which decodes as a '?' of its own), is left to
/// the decoding and the exact rules. Nothing past bytes[size - 1] is read.
std::size_t skippable_utf8_rows(const std::uint8_t* bytes, std::size_t size);

/// One way of computing skippable_utf8_rows; every one gives the same result.
struct Utf8RowSkipVersion {
    const char* name;
    std::size_t (*skip)(const std::uint8_t* bytes, std::size_t size);
};

/// The versions this processor can run: the portable one first.
std::span<const Utf8RowSkipVersion> utf8_row_skip_versions();

}  // namespace kadrix
