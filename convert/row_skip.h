// Rows of the list's table that can give no entry, passed over in the read buffer.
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
/// list_format::max_line_text bytes of text (one read of the reader), a line holding any byte below 0x20 other
/// than its line end (tabs, zero bytes, 0x1A, a carriage return not followed
/// by the line feed), or a line not ending inside the buffer. The result is
/// a sum of whole lines, line ends included, and never more than size.
///
/// Nothing past bytes[size - 1] is read, by any version: vector versions
/// finish the last bytes of the buffer one at a time, so the buffer needs no
/// padding. Uses the fastest version this processor runs, chosen once.
std::size_t skippable_rows(const std::uint8_t* bytes, std::size_t size);

/// For tests: off, skippable_rows and skippable_utf8_rows pass over
/// nothing, so that every line goes by the exact rules.
void set_row_skipping(bool on);
bool row_skipping_on();

/// One way of computing skippable_rows; every one gives the same result.
struct RowSkipVersion {
    const char* name;
    std::size_t (*skip)(const std::uint8_t* bytes, std::size_t size);
};

/// The versions this processor can run: the portable one first, then the
/// vector ones (SSE2, AVX2 on x86-64) that it supports.
std::span<const RowSkipVersion> row_skip_versions();

}  // namespace kadrix
