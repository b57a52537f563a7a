// Rows of the list's table that can give no entry, passed over in the read
// buffer: in code page 866, and in UTF-8 before they are decoded.
#pragma once

#include "convert/list_format.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace kadrix {

/// The number of bytes, from bytes[0] on, of whole lines that the table loop
/// would read and then ignore, so that it may pass over them unread.
///
/// bytes[0] must begin a line (the first byte of the buffer after a line
/// feed, or where the reader stands between two lines) inside the table,
/// after its start marker; size is what the buffer holds from there. Only
/// lines that end, with a line feed or CR LF, inside those bytes are passed
/// over, and only when the exact rules would certainly ignore them:
///
/// - the trimmed line is empty, or its first byte is none of 0xB3, '|', '>'
///   and not 0xC0 (the end marker, which is never passed over);
/// - or it is a row whose name column (its first 50 bytes) is blank;
/// - or it is a row whose phone column (its first 50 bytes) holds no dial
///   character: no digit, W, w, X or x.
///
/// It stops (and leaves the rest to the exact rules) at the first line that
/// could give an entry, the end marker, a line with more than
/// list_format::max_line_text bytes of text (one read of the reader), a line
/// holding any byte below 0x20 other than its line end (tabs, zero bytes,
/// 0x1A, a carriage return not followed by the line feed), or a line not
/// ending inside the buffer. The result is a sum of whole lines, line ends
/// included, and never more than size.
///
/// Nothing past bytes[size - 1] is read, by any version: vector versions
/// finish the last bytes of the buffer one at a time, so the buffer needs no
/// padding.
std::size_t skippable_rows(const std::uint8_t* bytes, std::size_t size);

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
/// ignored: │ and '|' part the columns, │, '|' and '>' start a row, └ ends
/// the table, and every other character that is not ASCII is a byte that
/// none of the rules looks at. Everything else, an ill-formed byte above all
/// (which decodes as a '?' of its own), is left to the decoding and the
/// exact rules. Nothing past bytes[size - 1] is read.
std::size_t skippable_utf8_rows(const std::uint8_t* bytes, std::size_t size);

/// The ways of telling both. Every one that passes over rows gives the same
/// results; none passes over nothing, so that the table loop reads every
/// line by the exact rules.
enum class RowSkipVersion { none, portable, sse2, avx2 };

/// One way of telling both, as the functions above.
struct RowSkipper {
    RowSkipVersion version;
    const char* name;
    std::size_t (*rows)(const std::uint8_t* bytes, std::size_t size);
    std::size_t (*utf8_rows)(const std::uint8_t* bytes, std::size_t size);
};

/// The versions that pass over rows and that this processor runs: the
/// portable one first, then the vector ones (SSE2, and AVX2 where the
/// processor has it, on x86-64), the fastest last. The functions above use
/// the fastest, asked of the processor once, before main.
std::span<const RowSkipper> row_skippers();

/// Makes skippable_rows and skippable_utf8_rows use version from now on: one
/// of row_skippers(), or none. False, and nothing changed, when this
/// processor does not run it. For the tests: the program never chooses.
bool use_row_skip_version(RowSkipVersion version);

/// The version that skippable_rows and skippable_utf8_rows use.
RowSkipVersion row_skip_version_in_use();

}  // namespace kadrix
