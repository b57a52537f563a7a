// The rules of skippable_utf8_rows, shared by its portable and vector
// versions: what a line that has been found well-formed gives.
//
// Included only by utf8_row_skip*.cpp; everything here has internal
// linkage, for the reason row_skip_rules.h gives.
#pragma once

#include "convert/byte_words.h"
#include "convert/line_blocks.h"
#include "convert/list_format.h"

#include <cstddef>
#include <cstdint>

namespace kadrix {
namespace {

namespace utf8_rows {

using list_format::column_width;
using list_format::cr;
using list_format::lf;
using list_format::max_line_text;

// A line of UTF-8 as the rules below may pass it over: text bytes of text,
// chars characters, size bytes with the line end. size 0 when it is not one.
struct Line {
    std::size_t text = 0, size = 0, chars = 0;
};

// The most bytes of a text of max_line_text characters of at most three bytes.
constexpr std::size_t max_text_bytes = 3 * max_line_text;

// The checks that the bytes of a line's text are well-formed UTF-8 of
// characters of one to three bytes, made on marks of a step of bytes (bit i
// for byte i): the continuation bytes must be exactly those that the lead
// bytes before them expect, and no byte may lead a sequence that the decoder
// checks further (C0, C1, E0, ED, F0-FF).
struct StepMarks {
    std::uint64_t control;       // below 0x20
    std::uint64_t continuation;  // 80-BF
    std::uint64_t lead;          // C0-FF
    std::uint64_t lead3;         // E0-FF
    std::uint64_t bad;           // C0, C1, E0, ED, F0-FF
};

// The marks of one byte.
inline StepMarks byte_marks(std::uint8_t b)
{
    return {b < 0x20, (b & 0xC0) == 0x80, b >= 0xC0, b >= 0xE0,
            b >= 0xF0 || b == 0xC0 || b == 0xC1 || b == 0xE0 || b == 0xED};
}

/// The line at p, found from the marks of steps of Step::width bytes: well-
/// formed UTF-8 of characters of one to three bytes, with no byte below
/// 0x20 before its LF or CR LF, inside p[0, size), and at most
/// max_line_text characters.
template <typename Step> Line scan_line(const std::uint8_t* p, std::size_t size)
{
    const std::size_t limit = size < max_text_bytes + 2 ? size : max_text_bytes + 2;
    std::uint64_t carry = 0;  // continuation bytes that leads of the steps before expect from here
    std::size_t chars = 0;
    for (std::size_t i = 0; i < limit;) {
        // Whole steps, and the last bytes one at a time.
        const bool whole = i + Step::width <= limit;
        const std::size_t width = whole ? Step::width : 1;
        const StepMarks m = whole ? Step::marks(p + i) : byte_marks(p[i]);
        const std::uint64_t all = width == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << width) - 1;
        const std::uint64_t expects = m.lead << 1 | m.lead3 << 2 | carry;  // width + 2 bits
        const std::uint64_t expected = expects & all;
        carry = width == 64 ? (m.lead >> 63 | m.lead3 >> 62) & 3 : expects >> width;
        if (m.control != 0) {
            const std::size_t e = static_cast<std::size_t>(__builtin_ctzll(m.control));
            const std::uint64_t text = (std::uint64_t{1} << e) - 1;
            // No sequence may be cut by the line end.
            if (((m.continuation ^ expected) & (text | std::uint64_t{1} << e)) != 0 || (m.bad & text) != 0)
                return {};
            chars += Step::count(~m.continuation & text);
            const std::size_t at = i + e;
            std::size_t end = at;
            if (p[at] == cr && at + 1 < size)
                ++end;
            if (p[end] != lf || chars > max_line_text)
                return {};
            return {at, end + 1, chars};
        }
        if (((m.continuation ^ expected) | m.bad) != 0)
            return {};
        chars += Step::count(~m.continuation & all);
        i += width;
    }
    return {};
}

namespace word {

using byte_words::equal;
using byte_words::highs;
using byte_words::load;

// The bytes that may start a column separator: '|' and the lead of │.
inline std::uint64_t separator_starts(std::uint64_t x) { return equal(x, list_format::bar) | equal(x, 0xE2); }
inline std::uint64_t not_spaces(std::uint64_t x) { return ~equal(x, ' ') & highs; }
using byte_words::dials;

}  // namespace word

// The first byte of t[from, to) that marks() marks, or to: eight bytes a
// step, loaded past to where t[0, readable) allows, and the last bytes of
// those one at a time.
//
// What is looked for: the bytes that may start a column separator, those
// other than a space, and the dial characters. A Step wider than a word
// looks at its own width a step first (Step::marks_of<find>).
enum class Find { separator_start, not_space, dial };

template <Find find> constexpr std::uint64_t word_marks_of(std::uint64_t x)
{
    if constexpr (find == Find::separator_start)
        return word::separator_starts(x);
    else if constexpr (find == Find::not_space)
        return word::not_spaces(x);
    else
        return word::dials(x);
}

template <typename Step, Find find>
inline std::size_t first_marked(const std::uint8_t* t, std::size_t from, std::size_t to, std::size_t readable)
{
    constexpr auto marks = word_marks_of<find>;
    std::size_t i = from;
    if constexpr (Step::width > 8) {
        for (; i < to && i + Step::width <= readable; i += Step::width)
            if (const std::uint64_t m = Step::template marks_of<find>(t + i)) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(m));
                return at < to ? at : to;
            }
    }
    for (; i < to && i + 8 <= readable; i += 8)
        if (const std::uint64_t m = marks(word::load(t + i))) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(m)) / 8;
            return at < to ? at : to;
        }
    for (; i < to; ++i)
        if ((marks(t[i]) & 0x80) != 0)
            return i;
    return to;
}

// Bytes that start │ (E2 94 82) and └ (E2 94 94), at t[i] of a line that
// scan_line passed (whose characters lie whole in its text).
inline bool vertical_at(const std::uint8_t* t, std::size_t i)
{
    return t[i] == 0xE2 && t[i + 1] == 0x94 && t[i + 2] == 0x82;
}
inline bool bottom_left_at(const std::uint8_t* t, std::size_t i)
{
    return t[i] == 0xE2 && t[i + 1] == 0x94 && t[i + 2] == 0x94;
}

// The first column separator of t[i, n), or n.
template <typename Step>
inline std::size_t next_separator(const std::uint8_t* t, std::size_t i, std::size_t n, std::size_t readable)
{
    for (;; ++i) {
        i = first_marked<Step, Find::separator_start>(t, i, n, readable);
        if (i == n || t[i] == list_format::bar || vertical_at(t, i))
            return i;
    }
}

// The first byte of t[i, n) past the column separators there.
inline std::size_t past_separators(const std::uint8_t* t, std::size_t i, std::size_t n)
{
    for (;;) {
        if (i < n && t[i] == list_format::bar)
            ++i;
        else if (i < n && vertical_at(t, i))
            i += 3;
        else
            return i;
    }
}

// The characters of t[from, to), which begin and end at characters' starts.
inline std::size_t characters(const std::uint8_t* t, std::size_t from, std::size_t to)
{
    std::size_t chars = 0;
    for (std::size_t i = from; i < to; ++i)
        chars += (t[i] & 0xC0) != 0x80;
    return chars;
}

// True when the exact rules ignore the decoding of the text t[0, n) of a
// line that scan_line passed (t[0, readable) may be loaded): the steps of the row skipping's, taken over
// UTF-8 bytes. In code page 866, │ is the one character that becomes 0xB3
// and └ the one that becomes 0xC0; every other character that is not ASCII
// becomes a byte that no rule looks at, and each character one byte, so that
// the limit of a column's bytes is one of characters.
template <typename Step> inline bool ignored(const std::uint8_t* t, std::size_t n, std::size_t readable)
{
    std::size_t i = first_marked<Step, Find::not_space>(t, 0, n, readable);
    if (i == n)
        return true;
    if (bottom_left_at(t, i))
        return false;  // the end marker: the table loop's to see
    if (t[i] == list_format::bar || t[i] == list_format::arrow)
        ++i;
    else if (vertical_at(t, i))
        i += 3;
    else
        return true;  // no row
    // The name: blank when its first column_width characters are spaces.
    i = past_separators(t, first_marked<Step, Find::not_space>(t, i, n, readable), n);
    const std::size_t name_end = next_separator<Step>(t, i, n, readable);
    const std::size_t text_at = first_marked<Step, Find::not_space>(t, i, name_end, readable);
    if (text_at == name_end || (text_at - i >= column_width && characters(t, i, text_at) >= column_width))
        return true;
    // The phone: a dial character in its first column_width characters.
    i = past_separators(t, name_end, n);
    const std::size_t phone_end = next_separator<Step>(t, i, n, readable);
    const std::size_t dial_at = first_marked<Step, Find::dial>(t, i, phone_end, readable);
    if (dial_at == phone_end)
        return true;
    return dial_at - i >= column_width && characters(t, i, dial_at) >= column_width;
}

/// The classes of the bytes of a block of 64 (bit i for p[i]) that a
/// version finds; some look at the two bytes after a byte too.
struct ByteClasses {
    std::uint64_t control, line_feed, cr_lf, space, bar, arrow, dial;
    std::uint64_t vertical, bottom_left;           // the first bytes of │ (E2 94 82) and └ (E2 94 94)
    std::uint64_t continuation, lead, lead3, bad;  // as in StepMarks
};

/// What the marks of a block carry into the next one's: the continuation
/// bytes that its leads expect there, and the bytes there of a │ begun in it.
struct BlockCarry {
    std::uint64_t expected = 0, separator = 0;
};

/// The marks of a block as line_blocks looks at them, from its classes.
inline line_blocks::BlockMarks block_marks(const ByteClasses& b, BlockCarry& carry)
{
    const std::uint64_t v = b.vertical;
    const std::uint64_t separator = b.bar | v | v << 1 | v << 2 | carry.separator;
    const std::uint64_t spill = v >> 62;  // │ begun at byte 62 or 63
    carry.separator = (spill & 1) | (spill >> 1) * 3;
    const std::uint64_t expected = b.lead << 1 | b.lead3 << 2 | carry.expected;
    carry.expected = b.lead >> 63 | b.lead3 >> 62;
    return {b.control, b.line_feed,     b.cr_lf, b.space,       separator,
            b.dial,    b.bar | b.arrow, v,       b.bottom_left, (b.continuation ^ expected) | b.bad};
}

/// Blocks of 64 bytes for line_blocks, from the classes that Classes::of(p)
/// finds in p[0, 64) with the two bytes after it.
template <typename Classes> struct Utf8Blocks {
    using Carry = BlockCarry;
    static constexpr std::size_t reach = 66;
    // Longer lines (dividers of three bytes a character) go faster one at a
    // time.
    static constexpr std::size_t longest = 192;
    static line_blocks::BlockMarks marks(const std::uint8_t* p, Carry& carry)
    {
        return block_marks(Classes::of(p), carry);
    }
};

/// For a version whose marks of a block cost more than its lines one at a
/// time: the portable one, where eight bytes a word take some 40% longer
/// over a list of short rows.
struct LinesOnly {
    static constexpr bool blocks = false;
};

/// The whole lines from bytes[0] on that are passed over. With Classes of a
/// version whose blocks pay (Classes::blocks; Utf8Blocks takes them), lines
/// go by blocks of 64 bytes after a line of 64 bytes or fewer, and after a
/// longer one too when the blocks last passed over some lines: a table of
/// rows a little longer than a block, each after a divider too long for the
/// blocks, is faster one line at a time. The line the blocks stop at is
/// taken one at a time.
template <typename Step, typename Classes> std::size_t skip_lines(const std::uint8_t* bytes, std::size_t size)
{
    std::size_t at = 0;
    bool blocks_pay = false;  // true while the blocks pass over lines
    while (at < size) {
        const Line line = scan_line<Step>(bytes + at, size - at);
        if (line.size == 0 || !ignored<Step>(bytes + at, line.text, size - at))
            break;
        at += line.size;
        if constexpr (Classes::blocks) {
            if (line.size <= 64 || (blocks_pay && line.size <= Utf8Blocks<Classes>::longest)) {
                const std::size_t from = at;
                at = line_blocks::skip_by_blocks<Utf8Blocks<Classes>>(bytes, size, at);
                blocks_pay = at != from;
            }
        }
    }
    return at;
}

}  // namespace utf8_rows

}  // namespace
}  // namespace kadrix
