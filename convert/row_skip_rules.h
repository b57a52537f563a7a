// The rules of skippable_rows over lanes of any width: the portable version
// (a word of eight bytes) and the vector ones instantiate them.
//
// Included only by row_skip*.cpp. Everything here has internal linkage: a
// vector version's file is compiled for its instruction set, and no function
// compiled there may be shared with (and so picked by the linker for) the
// portable code. For the same reason nothing here uses the standard library's
// inline functions; the format's rules come from convert/list_format.h,
// whose functions are always inlined.
#pragma once

#include "convert/line_blocks.h"
#include "convert/list_format.h"

#include <cstddef>
#include <cstdint>

namespace kadrix {
namespace {

namespace row_skip {

using namespace line_blocks;
using namespace list_format;

inline std::size_t smaller(std::size_t a, std::size_t b) { return a < b ? a : b; }

// The column separators of code page 866, over lanes and one at a time.
struct Separators {
    template <typename L> static typename L::Marks of(typename L::Bytes x)
    {
        return L::either(L::equal(x, list_format::box_vertical), L::equal(x, list_format::bar));
    }
    static bool has(std::uint8_t b) { return is_column_separator(b); }
};

/// True when p[0, n) holds a byte below 0x20: the marks of all its steps,
/// the last one loaded to end at p[n - 1] (overlapping the one before),
/// tested once. Short texts go byte by byte.
template <typename L> bool any_control(const std::uint8_t* p, std::size_t n)
{
    if (n < L::width)
        return first_of<L, Controls>(p, 0, n, n) < n;
    typename L::Marks low = Controls::of<L>(L::load(p + n - L::width));
    for (std::size_t i = 0; i + L::width < n; i += L::width)
        low = L::either(low, Controls::of<L>(L::load(p + i)));
    return L::any(low);
}

/// The first step of the table loop's rules for the table line t[0, n),
/// with no byte below 0x20 (t[0, readable) may be loaded): what its first
/// byte other than a space makes it.
template <typename L> line_blocks::LineStart line_start(const std::uint8_t* t, std::size_t n, std::size_t readable)
{
    using line_blocks::Kind;
    // The line trimmed: its trailing spaces never change what follows, as
    // they can neither make a column blank nor hold a dial character.
    const std::size_t i = first_of<L, NotSpaces>(t, 0, n, readable);
    if (i == n)
        return {Kind::ignored, i};
    if (list_format::ends_table(t[i]))
        return {Kind::end_marker, i};  // the table loop's to see
    return {list_format::starts_row(t[i]) ? Kind::row : Kind::ignored, i + 1};
}

/// The rest of the rules for a row t[0, n), from its marker's end on: true
/// when the table loop ignores it.
template <typename L>
bool row_ignored(const std::uint8_t* t, std::size_t after_marker, std::size_t n, std::size_t readable)
{
    // The marker's spaces, then the columns. Leading separators are skipped,
    // and empty runs between separators do not count.
    std::size_t i = first_of<L, NotSpaces>(t, after_marker, n, readable);
    while (i < n && is_column_separator(t[i]))
        ++i;
    const std::size_t name_end = first_of<L, Separators>(t, i, n, readable);
    // A name begins with a space only after a separator.
    const std::size_t name_kept = i + smaller(name_end - i, column_width);
    if (name_kept == i || first_of<L, NotSpaces>(t, i, name_kept, readable) == name_kept)
        return true;  // a blank name
    i = name_end;
    while (i < n && is_column_separator(t[i]))
        ++i;
    const std::size_t phone_kept = i + smaller(first_of<L, Separators>(t, i, n, readable) - i, column_width);
    return first_of<L, Dials>(t, i, phone_kept, readable) == phone_kept;
}

/// Finds the lines of a table in code page 866 for line_blocks::skip_lines.
/// Each line is first tried as ending where the last one found did (the
/// lines of a table mostly have one length), and searched for its end only
/// when it does not: so where the next line starts does not wait on that
/// search.
template <typename L> struct Lines {
    std::size_t text = 0, end = 0;  // of the last line found; end 0 before any

    /// The line at line (left bytes from there): its text ends at the first
    /// byte below 0x20, which must be its LF or CR LF, within the length of
    /// one read.
    Line next(const std::uint8_t* line, std::size_t left)
    {
        const bool same_shape = end != 0 && end < left && line[end] == lf && (end == text || line[text] == cr) &&
                                !any_control<L>(line, text);
        if (!same_shape) {
            text = first_of<L, Controls>(line, 0, smaller(left, max_line_text + 1), left);
            if (text > max_line_text || text == left)
                return {};
            end = text;
            if (line[end] == cr && end + 1 < left)
                ++end;
            if (line[end] != lf)
                return {};
        }
        return {text, end + 1};
    }
};

/// The marks of a block of 64 bytes for line_blocks. A carriage return is
/// a line end only right before a line feed, so the byte after the block is
/// looked at too. With clean, the block is the start of a line whose text
/// holds no byte below 0x20, and only the blanks, the separators and the
/// dial characters are marked. No byte before a block is looked at, so the
/// first block of a call (first) is marked as any other.
template <typename L> struct Blocks {
    struct Carry {};
    static constexpr std::size_t reach = 65;
    static constexpr std::size_t longest = max_line_text;

    // The bytes of the step x (next, the step one byte on) that stop their
    // line: any below 0x20 but the line end (LF, or CR before LF), the end
    // marker and '>'. Made again, in the rare block that holds one, rather
    // than kept in registers for it.
    [[gnu::always_inline]] static typename L::Marks stops_of(typename L::Bytes x, typename L::Bytes next,
                                                             typename L::Marks line_feed)
    {
        const typename L::Marks cr_lf = L::both(L::equal(x, cr), L::equal(next, lf));
        const typename L::Marks marker =
            L::either(L::equal(x, list_format::bottom_left), L::equal(x, list_format::arrow));
        return L::either(L::but(L::but(Controls::of<L>(x), line_feed), cr_lf), marker);
    }

    template <bool clean = false, bool first = true>
    [[gnu::always_inline]] static line_blocks::BlockMarks marks(const std::uint8_t* p, Carry&)
    {
        line_blocks::BlockMarks m{0, 0, 0, 0, 0};
        typename L::Marks any_stop = L::none();
        for (std::size_t k = 0; k < 64; k += L::width) {
            const typename L::Bytes x = L::load(p + k);
            const typename L::Marks separator = Separators::of<L>(x);
            m.blank |= L::bits(L::equal(x, ' ')) << k;
            m.separator |= L::bits(separator) << k;
            m.dial |= L::bits(Dials::of<L>(x)) << k;
            if constexpr (!clean) {
                const typename L::Marks line_feed = L::equal(x, lf);
                m.line_feed |= L::bits(line_feed) << k;
                any_stop = L::either(any_stop, stops_of(x, L::load(p + k + 1), line_feed));
            }
        }
        // The bytes that stop their line are rare: marked only in a block
        // that holds one.
        if (!clean && L::any(any_stop)) [[unlikely]]
            for (std::size_t k = 0; k < 64; k += L::width) {
                const typename L::Bytes x = L::load(p + k);
                m.stop |= L::bits(stops_of(x, L::load(p + k + 1), L::equal(x, lf))) << k;
            }
        m.blank |= m.separator;  // the spaces so far
        return m;
    }
};

/// Code page 866 for line_blocks::skip_lines, over lanes L.
template <typename L> struct Encoding {
    using Lines = row_skip::Lines<L>;
    using Blocks = row_skip::Blocks<L>;
    static constexpr bool by_blocks = true;
    static line_blocks::LineStart line_start(const std::uint8_t* t, std::size_t n, std::size_t readable)
    {
        return row_skip::line_start<L>(t, n, readable);
    }
    static bool row_ignored(const std::uint8_t* t, std::size_t after_marker, std::size_t n, std::size_t readable)
    {
        return row_skip::row_ignored<L>(t, after_marker, n, readable);
    }
    static line_blocks::Marker marker_at(const std::uint8_t* t, std::size_t i)
    {
        return {list_format::starts_row(t[i]), list_format::ends_table(t[i]), 1};
    }
};

/// skippable_rows over lanes L.
template <typename L> std::size_t skip_rows(const std::uint8_t* bytes, std::size_t size)
{
    return line_blocks::skip_lines<Encoding<L>>(bytes, size);
}

}  // namespace row_skip

}  // namespace
}  // namespace kadrix
