// The decision of skippable_rows, shared by its portable and vector versions.
//
// Included only by row_skip*.cpp. Everything here has internal linkage: a
// vector version's file is compiled for its instruction set, and no function
// compiled there may be shared with (and so picked by the linker for) the
// portable code. For the same reason nothing here uses the standard library's
// inline functions; the format's rules come from convert/list_format.h,
// whose functions are always inlined.
#pragma once

#include "convert/list_format.h"

#include <cstddef>
#include <cstdint>

namespace kadrix {
namespace {

namespace row_skip {

using list_format::column_width;
using list_format::cr;
using list_format::is_column_separator;
using list_format::lf;
using list_format::max_line_text;

inline std::size_t smaller(std::size_t a, std::size_t b) { return a < b ? a : b; }

/// The bytes of mask below bit n (n at most 31): the lanes of a vector that
/// lie inside the text looked at.
inline unsigned lanes_below(unsigned mask, std::size_t n) { return n >= 32 ? mask : mask & ((1u << n) - 1); }

/// Byte-at-a-time searches; a vector version replaces them by its own, each
/// finishing the last bytes of the buffer with these. Each looks at p[0, n);
/// p[0, readable), readable >= n, lies in the buffer and may be loaded.
struct ScalarScan {
    /// The first byte below 0x20 in p[0, n), or n.
    static std::size_t first_control(const std::uint8_t* p, std::size_t n, std::size_t /*readable*/)
    {
        std::size_t i = 0;
        while (i < n && p[i] >= 0x20)
            ++i;
        return i;
    }
    /// True when p[0, n) holds a byte below 0x20: first_control(p, n) < n,
    /// which a vector version answers with no branch per step.
    static bool has_control(const std::uint8_t* p, std::size_t n, std::size_t readable)
    {
        return first_control(p, n, readable) < n;
    }
    /// The first byte other than a space in p[0, n), or n.
    static std::size_t first_not_space(const std::uint8_t* p, std::size_t n, std::size_t /*readable*/)
    {
        std::size_t i = 0;
        while (i < n && p[i] == ' ')
            ++i;
        return i;
    }
    /// The first column separator in p[0, n), or n.
    static std::size_t first_separator(const std::uint8_t* p, std::size_t n, std::size_t /*readable*/)
    {
        std::size_t i = 0;
        while (i < n && !is_column_separator(p[i]))
            ++i;
        return i;
    }
    /// True when p[0, n) holds a dial character (an X makes a heading).
    static bool has_dial(const std::uint8_t* p, std::size_t n, std::size_t /*readable*/)
    {
        for (std::size_t i = 0; i < n; ++i)
            if (is_dial_char(p[i]))
                return true;
        return false;
    }
    /// What line_is_ignored answers for the table line t[0, n), when it can
    /// be told cheaply: 1 ignored, 0 not, -1 not told (the rules below then
    /// decide). A vector version tells it from marks of the line's first
    /// bytes made at once; this one never tells.
    static int judge(const std::uint8_t* /*t*/, std::size_t /*n*/) { return -1; }
};

/// True when the exact rules ignore the table line t[0, n), which holds no
/// byte below 0x20 (so its only blanks are spaces); t[0, readable) may be
/// loaded.
template <typename Scan> bool line_is_ignored(const std::uint8_t* t, std::size_t n, std::size_t readable)
{
    if (const int told = Scan::judge(t, n); told >= 0)
        return told == 1;
    // The line trimmed: its trailing spaces never change what follows, as
    // they can neither make a column blank nor hold a dial character.
    std::size_t i = t[0] == ' ' ? Scan::first_not_space(t, n, readable) : 0;
    if (i == n)
        return true;
    const std::uint8_t first = t[i];
    if (list_format::ends_table(first))
        return false;  // the end marker: the table loop's to see
    if (!list_format::starts_row(first))
        return true;
    // The row: the marker gone, trimmed, then the columns. Leading
    // separators are skipped, and empty runs between separators do not count.
    ++i;
    if (i < n && t[i] == ' ')
        i += Scan::first_not_space(t + i, n - i, readable - i);
    while (i < n && is_column_separator(t[i]))
        ++i;
    const std::size_t name_len = Scan::first_separator(t + i, n - i, readable - i);
    // A name begins with a space only after a separator.
    const std::size_t name_kept = smaller(name_len, column_width);
    if (name_kept == 0 || (t[i] == ' ' && Scan::first_not_space(t + i, name_kept, readable - i) == name_kept))
        return true;  // a blank name
    i += name_len;
    while (i < n && is_column_separator(t[i]))
        ++i;
    const std::size_t phone_len = Scan::first_separator(t + i, n - i, readable - i);
    return !Scan::has_dial(t + i, smaller(phone_len, column_width), readable - i);
}

template <typename Scan> std::size_t skip_rows(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t at = 0;
    // The lines of a table mostly have one length. Each line is first tried
    // as ending where the last one passed over did (text_len bytes of text,
    // then the same line end) and searched for its end only when it does not:
    // so where the next line starts does not wait on that search.
    std::size_t text_len = 0, end_at = 0;  // of the last line passed over; end_at 0 before any
    while (at < size) {
        const std::uint8_t* line = bytes + at;
        const std::size_t left = size - at;
        std::size_t n = text_len, end = end_at;
        const bool same_shape = end != 0 && end < left && line[end] == lf && (end == n || line[n] == cr) &&
                                !Scan::has_control(line, n, left);
        if (!same_shape) {
            // The text ends at the first control byte, which must be the line
            // end within the length of one read.
            n = Scan::first_control(line, smaller(left, max_line_text + 1), left);
            if (n > max_line_text || n == left)
                break;
            end = n;
            if (line[end] == cr && end + 1 < left)
                ++end;
            if (line[end] != lf)
                break;
        }
        if (!line_is_ignored<Scan>(line, n, left))
            break;
        at += end + 1;
        text_len = n;
        end_at = end;
    }
    return at;
}

}  // namespace row_skip

}  // namespace
}  // namespace kadrix
