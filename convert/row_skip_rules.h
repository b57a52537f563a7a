// The decision of skippable_rows, shared by its portable and vector versions.
//
// Included only by row_skip*.cpp. Everything here has internal linkage: a
// vector version's file is compiled for its instruction set, and no function
// compiled there may be shared with (and so picked by the linker for) the
// portable code. For the same reason nothing here uses the standard library's
// inline functions; the format's rules come from convert/list_format.h,
// whose functions are always inlined.
#pragma once

#include "convert/byte_words.h"
#include "convert/line_blocks.h"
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
    /// be told at once: 1 ignored, 0 not, -1 not told (the steps then
    /// decide). The AVX2 and AVX-512 versions tell a line of 64 bytes and more from the
    /// marks of its first 64 bytes (verdict); the others never tell, as the
    /// steps cost them less there.
    static int judge(const std::uint8_t* /*t*/, std::size_t /*n*/) { return -1; }
};

/// Marks of the 64 bytes at a line's start, bit i for byte i: what the
/// judgement of a line looks at, made at once.
struct Marks {
    std::uint64_t control;    // below 0x20
    std::uint64_t not_space;  // other than ' '
    std::uint64_t separator;  // 0xB3 and '|'
    std::uint64_t dial;       // the dial characters
    std::uint64_t line_feed;
    std::uint64_t carriage_return;
    std::uint64_t arrow;        // '>'
    std::uint64_t bottom_left;  // 0xC0, the end marker
};

/// The marks of p[0, 64) a 64-bit word at a time, for the portable version.
/// Each byte's test is exact (no carry crosses from one byte into the next):
/// its high bit is kept aside and the others tested with room to spare.
inline Marks word_marks(const std::uint8_t* p)
{
    using byte_words::equal, byte_words::gathered, byte_words::highs;
    Marks m{0, 0, 0, 0, 0, 0, 0, 0};
    for (int w = 0; w < 8; ++w) {
        const std::uint64_t x = byte_words::load(p + 8 * w);
        const std::uint64_t control = ~x & ~byte_words::low_bits_at_least(x, 0x20) & highs;
        const int shift = 8 * w;
        m.control |= gathered(control) << shift;
        m.not_space |= gathered(~equal(x, ' ') & highs) << shift;
        m.separator |= gathered(equal(x, list_format::box_vertical) | equal(x, list_format::bar)) << shift;
        m.dial |= gathered(byte_words::dials(x)) << shift;
        m.line_feed |= gathered(equal(x, lf)) << shift;
        m.carriage_return |= gathered(equal(x, cr)) << shift;
        m.arrow |= gathered(equal(x, list_format::arrow)) << shift;
        m.bottom_left |= gathered(equal(x, list_format::bottom_left)) << shift;
    }
    return m;
}

/// The first marked bit from bit i (at most 63) on; marks holds one there.
inline std::size_t first_from(std::uint64_t marks, std::size_t i)
{
    return static_cast<std::size_t>(__builtin_ctzll(marks & (~std::uint64_t{0} << i)));
}
/// Bits i to i + k - 1 (k at most 50, i + k at most 63).
inline std::uint64_t span_of(std::size_t i, std::size_t k) { return ((std::uint64_t{1} << k) - 1) << i; }

/// What line_is_ignored answers for a line at t whose text, with no byte
/// below 0x20, holds 64 bytes or more, told from the marks m of t[0, 64)
/// (only not_space, separator and dial are looked at) over its first 63
/// bytes: 1 ignored, 0 not, -1 not told (a step would look past them). The
/// kind of line is chosen without a branch, since ignored lines of every
/// kind alternate with no pattern a branch predictor could learn.
inline int verdict(const std::uint8_t* t, const Marks& m)
{
    // Bit limit stands for the end of what is looked at.
    constexpr std::size_t limit = 63;
    constexpr std::uint64_t stop = std::uint64_t{1} << limit, within = stop - 1;
    const std::uint64_t not_space = (m.not_space & within) | stop;
    const std::uint64_t separator = (m.separator & within) | stop;
    const std::uint64_t not_separator = (~m.separator & within) | stop;
    const std::size_t start = first_from(not_space, 0);
    const std::uint8_t first = t[start];
    const bool row = list_format::starts_row(first);
    // The row: the marker's trailing spaces, the leading separators, the name.
    const std::size_t after_spaces = first_from(not_space, smaller(start + 1, limit));
    const std::size_t name = first_from(not_separator, after_spaces);
    const std::size_t name_end = first_from(separator, name);
    const std::size_t name_kept = smaller(name_end - name, column_width);
    const bool blank_name = (not_space & span_of(name, name_kept)) == 0;
    const std::size_t phone = first_from(not_separator, name_end);
    const std::size_t phone_end = first_from(separator, phone);
    const std::size_t phone_kept = smaller(phone_end - phone, column_width);
    const bool no_dial = (m.dial & span_of(phone, phone_kept)) == 0;
    if ((start == limit) | (row & (phone_end == limit)))
        return -1;
    // A line other than a row and the end marker, or a row with a blank
    // name or no dial character in its phone.
    return (!list_format::ends_table(first)) & (!row | blank_name | no_dial);
}

/// The marks of a block of 64 bytes as line_blocks looks at them, from
/// those of Scan::marks. A carriage return at the block's end is taken as
/// one of CR LF, and its line is stopped in the next block, at its first
/// byte, when that is not the line feed.
template <typename Scan> struct Cp866Blocks {
    struct Carry {
        std::uint64_t carriage_return = 0;  // at the end of the block before
    };
    static constexpr std::size_t reach = 64;
    static constexpr std::size_t longest = max_line_text;
    static line_blocks::BlockMarks marks(const std::uint8_t* p, Carry& carry)
    {
        const Marks m = Scan::marks(p);
        const std::uint64_t cut_cr = carry.carriage_return & ~m.line_feed;
        carry.carriage_return = m.carriage_return >> 63;
        return {m.control,
                m.line_feed,
                m.carriage_return & (m.line_feed >> 1 | std::uint64_t{1} << 63),
                ~m.not_space,
                m.separator,
                m.dial,
                m.separator | m.arrow,
                0,
                m.bottom_left,
                cut_cr};
    }
};

/// Passes over ignored lines from bytes[at] on (a line start) a block of 64
/// bytes at a time (line_blocks::skip_by_blocks), and returns the start of
/// the first line it does not pass over.
template <typename Scan>
[[gnu::noinline]] std::size_t skip_short_lines(const std::uint8_t* bytes, std::size_t size, std::size_t at)
{
    return line_blocks::skip_by_blocks<Cp866Blocks<Scan>>(bytes, size, at);
}

/// The portable version: the steps byte by byte, the marks a word at a time.
struct PortableScan : ScalarScan {
    static Marks marks(const std::uint8_t* p) { return word_marks(p); }
};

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
        // After a short line, short lines go by blocks; the line they stop
        // at, and long lines, are taken one at a time.
        if (!same_shape && end < 64)
            at = skip_short_lines<Scan>(bytes, size, at);
    }
    return at;
}

}  // namespace row_skip

}  // namespace
}  // namespace kadrix
