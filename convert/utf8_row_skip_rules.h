// The rules of skippable_utf8_rows over lanes of any width: what a line that
// has been found well-formed gives, told on its UTF-8 bytes.
//
// Included only by row_skip*.cpp; everything here has internal linkage, for
// the reason row_skip_rules.h gives.
#pragma once

#include "convert/line_blocks.h"
#include "convert/list_format.h"
#include "text/byte_words.h"

#include <cstddef>
#include <cstdint>

namespace kadrix {
namespace {

namespace utf8_rows {

using namespace line_blocks;
using namespace list_format;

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

template <typename L> typename L::Marks continuations(typename L::Bytes x) { return L::in_range(x, 0x80, 0xBF); }
template <typename L> typename L::Marks bad_leads(typename L::Bytes x)
{
    return L::either(L::either(L::at_least(x, 0xF0), L::equal(L::with_bits(x, 1), 0xC1)),
                     L::either(L::equal(x, 0xE0), L::equal(x, 0xED)));
}

template <typename L> StepMarks step_marks(const std::uint8_t* p)
{
    const typename L::Bytes x = L::load(p);
    return {L::bits(L::below(x, 0x20)), L::bits(continuations<L>(x)), L::bits(L::at_least(x, 0xC0)),
            L::bits(L::at_least(x, 0xE0)), L::bits(bad_leads<L>(x))};
}

// The marks of one byte.
inline StepMarks byte_marks(std::uint8_t b)
{
    return {b < 0x20, (b & 0xC0) == 0x80, b >= 0xC0, b >= 0xE0,
            b >= 0xF0 || b == 0xC0 || b == 0xC1 || b == 0xE0 || b == 0xED};
}

/// The line at p, found from the marks of steps of L::width bytes: well-
/// formed UTF-8 of characters of one to three bytes, with no byte below
/// 0x20 before its LF or CR LF, inside p[0, size), and at most
/// max_line_text characters.
template <typename L> Line scan_line(const std::uint8_t* p, std::size_t size)
{
    static_assert(L::width < 64);
    const std::size_t limit = size < max_text_bytes + 2 ? size : max_text_bytes + 2;
    std::uint64_t carry = 0;  // continuation bytes that leads of the steps before expect from here
    std::size_t chars = 0;
    for (std::size_t i = 0; i < limit;) {
        // Whole steps, and the last bytes one at a time.
        const bool whole = i + L::width <= limit;
        const std::size_t width = whole ? L::width : 1;
        const StepMarks m = whole ? step_marks<L>(p + i) : byte_marks(p[i]);
        const std::uint64_t all = (std::uint64_t{1} << width) - 1;
        const std::uint64_t expects = m.lead << 1 | m.lead3 << 2 | carry;  // width + 2 bits
        const std::uint64_t expected = expects & all;
        carry = expects >> width;
        if (m.control != 0) {
            const std::size_t e = static_cast<std::size_t>(__builtin_ctzll(m.control));
            const std::uint64_t text = (std::uint64_t{1} << e) - 1;
            // No sequence may be cut by the line end.
            if (((m.continuation ^ expected) & (text | std::uint64_t{1} << e)) != 0 || (m.bad & text) != 0)
                return {};
            chars += byte_words::count(~m.continuation & text);
            const std::size_t at = i + e;
            std::size_t end = at;
            if (p[at] == cr && at + 1 < size)
                ++end;
            if (p[end] != lf || chars > max_line_text)
                return {};
            return {at, end + 1};
        }
        if (((m.continuation ^ expected) | m.bad) != 0)
            return {};
        chars += byte_words::count(~m.continuation & all);
        i += width;
    }
    return {};
}

// The bytes that may start a column separator: '|' and the lead of │.
struct SeparatorStarts {
    template <typename L> static typename L::Marks of(typename L::Bytes x)
    {
        return L::either(L::equal(x, list_format::bar), L::equal(x, utf8_box_vertical[0]));
    }
    static bool has(std::uint8_t b) { return b == list_format::bar || b == utf8_box_vertical[0]; }
};

// True when t[i] starts the character box (│ or └), in a line that
// scan_line passed (whose characters lie whole in its text).
inline bool box_at(const std::uint8_t* t, std::size_t i, const std::uint8_t (&box)[list_format::utf8_box_size])
{
    return t[i] == box[0] && t[i + 1] == box[1] && t[i + 2] == box[2];
}

// The first column separator of t[i, n), or n.
template <typename L>
inline std::size_t next_separator(const std::uint8_t* t, std::size_t i, std::size_t n, std::size_t readable)
{
    for (;; ++i) {
        i = first_of<L, SeparatorStarts>(t, i, n, readable);
        if (i == n || t[i] == list_format::bar || box_at(t, i, utf8_box_vertical))
            return i;
    }
}

// The first byte of t[i, n) past the column separators there.
inline std::size_t past_separators(const std::uint8_t* t, std::size_t i, std::size_t n)
{
    for (;;) {
        if (i < n && t[i] == list_format::bar)
            ++i;
        else if (i < n && box_at(t, i, utf8_box_vertical))
            i += list_format::utf8_box_size;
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

/// The first step of the exact rules for the decoding of the text t[0, n)
/// of a line that scan_line passed (t[0, readable) may be loaded): what its
/// first character other than a space makes it. The rules are those of code
/// page 866, taken over UTF-8 bytes: in code page 866, │ is the one
/// character that becomes 0xB3 and └ the one that becomes 0xC0; every other
/// character that is not ASCII becomes a byte that no rule looks at, and
/// each character one byte, so that the limit of a column's bytes is one of
/// characters.
template <typename L> line_blocks::LineStart line_start(const std::uint8_t* t, std::size_t n, std::size_t readable)
{
    using line_blocks::Kind;
    const std::size_t i = first_of<L, NotSpaces>(t, 0, n, readable);
    if (i == n)
        return {Kind::ignored, i};
    if (box_at(t, i, utf8_bottom_left))
        return {Kind::end_marker, i};  // the table loop's to see
    if (t[i] == list_format::bar || t[i] == list_format::arrow)
        return {Kind::row, i + 1};
    if (box_at(t, i, utf8_box_vertical))
        return {Kind::row, i + list_format::utf8_box_size};
    return {Kind::ignored, i};
}

/// The rest of the rules for a row t[0, n), from its marker's end on: true
/// when the table loop ignores its decoding.
template <typename L>
bool row_ignored(const std::uint8_t* t, std::size_t after_marker, std::size_t n, std::size_t readable)
{
    // The name: blank when its first column_width characters are spaces.
    std::size_t i = past_separators(t, first_of<L, NotSpaces>(t, after_marker, n, readable), n);
    const std::size_t name_end = next_separator<L>(t, i, n, readable);
    const std::size_t text_at = first_of<L, NotSpaces>(t, i, name_end, readable);
    if (text_at == name_end || (text_at - i >= column_width && characters(t, i, text_at) >= column_width))
        return true;
    // The phone: a dial character in its first column_width characters.
    i = past_separators(t, name_end, n);
    const std::size_t phone_end = next_separator<L>(t, i, n, readable);
    const std::size_t dial_at = first_of<L, Dials>(t, i, phone_end, readable);
    if (dial_at == phone_end)
        return true;
    return dial_at - i >= column_width && characters(t, i, dial_at) >= column_width;
}

/// Finds the lines of a table in UTF-8 for line_blocks::skip_lines.
template <typename L> struct Lines {
    Line next(const std::uint8_t* p, std::size_t left) { return scan_line<L>(p, left); }
};

/// The marks of a block of 64 bytes for line_blocks, on the UTF-8 bytes:
/// all three bytes of │ are a separator; └, '>' and a byte that breaks the
/// well-formedness (the continuation bytes that the leads one and two bytes
/// before expect) stop their line. Every other character is one byte of the
/// decoding and none that the steps look at, so the steps give the answer
/// they give on code page 866. The marks look at the two bytes after each
/// byte, so a block reads two past itself, and at the two before it, but in
/// the first block of a call (first), where they may lie before the buffer.
/// With clean, the block is the start of a line that scan_line passed, and
/// only the blanks, the separators and the dial characters are marked.
template <typename L> struct Blocks {
    using M = typename L::Marks;
    struct Carry {
        std::uint64_t separator = 0;  // the bytes of a │ begun in the block before
    };
    static constexpr std::size_t reach = 66;
    // As in code page 866: a line of at most max_line_text bytes has at most
    // as many characters. A divider of characters of three bytes is longer
    // than 128 bytes, and handing it to the lines one at a time where it
    // happens to lie across three blocks cost more than the blocks do.
    static constexpr std::size_t longest = max_line_text;

    // The bytes of a step x (next and after the steps one and two bytes on,
    // before1 and before2 one and two bytes back) that stop their line: a
    // byte below 0x20 but the line end, one that breaks the well-formedness,
    // └ and '>'. Unless exact, a lead byte from E3 on stops it too: no
    // character of code page 866 has one, and a block that holds a byte
    // that stops is marked again, exactly.
    template <bool exact>
    [[gnu::always_inline]] static M stops_of(typename L::Bytes x, typename L::Bytes next, typename L::Bytes after,
                                             typename L::Bytes before1, typename L::Bytes before2, M line_feed, M box)
    {
        const M cr_lf = L::both(L::equal(x, cr), L::equal(next, lf));
        const M controls = L::but(L::but(L::below(x, 0x20), line_feed), cr_lf);
        const M expected = L::either(L::at_least(before1, 0xC0), L::at_least(before2, 0xE0));
        const M bad = exact ? bad_leads<L>(x)
                            : L::either(L::at_least(x, 0xE3), L::either(L::in_range(x, 0xC0, 0xC1), L::equal(x, 0xE0)));
        const M marker = L::either(L::both(box, L::equal(after, utf8_bottom_left[2])), L::equal(x, list_format::arrow));
        return L::either(L::either(controls, L::differ(continuations<L>(x), expected)), L::either(bad, marker));
    }

    // The bytes one and two before p[k]: loaded, but for the first step of
    // the block a call begins with, whose bytes before may lie before the
    // buffer: a line start follows a line feed.
    template <bool first>
    [[gnu::always_inline]] static typename L::Bytes before(const std::uint8_t* p, std::size_t k, int back)
    {
        const typename L::Bytes x = L::load(p + k);
        if (first && k == 0)
            return back == 1 ? L::template after<1>(x, L::splat(lf)) : L::template after<2>(x, L::splat(lf));
        return L::load(p + k - static_cast<std::size_t>(back));
    }

    template <bool clean = false, bool first = true>
    [[gnu::always_inline]] static line_blocks::BlockMarks marks(const std::uint8_t* p, Carry& carry)
    {
        std::uint64_t space = 0, bar = 0, vertical = 0, dial = 0, line_feed = 0, stop = 0;
        M any_stop = L::none();
        for (std::size_t k = 0; k < 64; k += L::width) {
            const typename L::Bytes x = L::load(p + k), next = L::load(p + k + 1), after = L::load(p + k + 2);
            const M box = L::both(L::equal(x, utf8_box_vertical[0]), L::equal(next, utf8_box_vertical[1]));
            space |= L::bits(L::equal(x, ' ')) << k;
            bar |= L::bits(L::equal(x, list_format::bar)) << k;
            vertical |= L::bits(L::both(box, L::equal(after, utf8_box_vertical[2]))) << k;
            dial |= L::bits(Dials::of<L>(x)) << k;
            if constexpr (!clean) {
                const M lfs = L::equal(x, lf);
                line_feed |= L::bits(lfs) << k;
                any_stop = L::either(any_stop, stops_of<false>(x, next, after, before<first>(p, k, 1),
                                                               before<first>(p, k, 2), lfs, box));
            }
        }
        // The bytes that stop their line are rare: marked only in a block
        // that holds one.
        if (!clean && L::any(any_stop)) [[unlikely]] {
            for (std::size_t k = 0; k < 64; k += L::width) {
                const typename L::Bytes x = L::load(p + k), next = L::load(p + k + 1), after = L::load(p + k + 2);
                const M box = L::both(L::equal(x, utf8_box_vertical[0]), L::equal(next, utf8_box_vertical[1]));
                stop |= L::bits(stops_of<true>(x, next, after, before<first>(p, k, 1), before<first>(p, k, 2),
                                               L::equal(x, lf), box))
                        << k;
            }
        }
        const std::uint64_t separator = bar | vertical | vertical << 1 | vertical << 2 | carry.separator;
        const std::uint64_t spill = vertical >> 62;  // │ begun at byte 62 or 63
        carry.separator = (spill & 1) | (spill >> 1) * 3;
        return {space | separator, separator, dial, line_feed, stop};
    }
};

/// UTF-8 for line_blocks::skip_lines, over lanes L.
template <typename L> struct Encoding {
    using Lines = utf8_rows::Lines<L>;
    using Blocks = utf8_rows::Blocks<L>;
    // The marks of a block a word at a time cost more than the lines one at
    // a time.
    static constexpr bool by_blocks = L::width > 8;
    static line_blocks::LineStart line_start(const std::uint8_t* t, std::size_t n, std::size_t readable)
    {
        return utf8_rows::line_start<L>(t, n, readable);
    }
    static bool row_ignored(const std::uint8_t* t, std::size_t after_marker, std::size_t n, std::size_t readable)
    {
        return utf8_rows::row_ignored<L>(t, after_marker, n, readable);
    }
    // Where t[i, i + 3) lies in the line.
    static line_blocks::Marker marker_at(const std::uint8_t* t, std::size_t i)
    {
        const bool box = t[i] == utf8_box_vertical[0] && t[i + 1] == utf8_box_vertical[1];
        const bool vertical = box && t[i + 2] == utf8_box_vertical[2];
        return {t[i] == list_format::bar || t[i] == list_format::arrow || vertical,
                box && t[i + 2] == utf8_bottom_left[2], vertical ? list_format::utf8_box_size : 1};
    }
};

/// skippable_utf8_rows over lanes L.
template <typename L> std::size_t skip_rows(const std::uint8_t* bytes, std::size_t size)
{
    return line_blocks::skip_lines<Encoding<L>>(bytes, size);
}

}  // namespace utf8_rows

}  // namespace
}  // namespace kadrix
