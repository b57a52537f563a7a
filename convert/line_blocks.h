// The row skipping's one body, shared by both encodings and every width:
// lines passed over a block of 64 bytes at a time, a long line told from
// its first 64 bytes, and the loop that asks the exact rules about the rest.
//
// Included only by the row skipping's rules headers; everything here has
// internal linkage, for the reason row_skip_rules.h gives.
//
// Each step of the rules ("the first byte from here on that is not a space")
// is taken for every line of a block at once: the bytes to pass over are a
// mask, the places to start from are bits, and adding the two carries each
// start bit over its run of bytes to pass, to the first byte that stops it.
// A carry out of bit 63 goes on in the next block, so a line may lie across
// blocks. No carry crosses a line's end, since no step passes a line feed;
// each line has at most one start bit in each step, so no two carries meet.
#pragma once

#include "convert/list_format.h"

#include <cstddef>
#include <cstdint>

namespace kadrix {
namespace {

namespace line_blocks {

/// A line of the buffer as the row skipping takes it: text bytes before its
/// line end, size bytes with it; size 0 when it may not be passed over.
struct Line {
    std::size_t text = 0, size = 0;
};

/// What the first step of the rules makes a line: ignored (blank, or its
/// first byte other than a space is none of the markers), the end marker,
/// or a row; after is where its marker ends, for a row.
enum class Kind { ignored, end_marker, row };
struct LineStart {
    Kind kind;
    std::size_t after;
};

/// The first byte of p[from, to) in Class, or to: Class::of<L> marks a
/// step of L::width bytes at a time, where p[0, readable) holds the step
/// (which may reach past to); Class::has(b) takes the last bytes one at a
/// time.
template <typename L, typename Class>
[[gnu::always_inline]] inline std::size_t first_of(const std::uint8_t* p, std::size_t from, std::size_t to,
                                                   std::size_t readable)
{
    std::size_t i = from;
    for (; i < to && i + L::width <= readable; i += L::width)
        if (const std::uint64_t marks = L::bits(Class::template of<L>(L::load(p + i)))) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(marks));
            return at < to ? at : to;
        }
    for (; i < to; ++i)
        if (Class::has(p[i]))
            return i;
    return to;
}

// Classes of bytes that the rules of both encodings search for, over lanes
// and one at a time.
struct Controls {
    template <typename L> static typename L::Marks of(typename L::Bytes x) { return L::below(x, 0x20); }
    static bool has(std::uint8_t b) { return b < 0x20; }
};
struct NotSpaces {
    template <typename L> static typename L::Marks of(typename L::Bytes x) { return L::inverse(L::equal(x, ' ')); }
    static bool has(std::uint8_t b) { return b != ' '; }
};
struct Dials {
    template <typename L> static typename L::Marks of(typename L::Bytes x) { return dial_chars<L>(x); }
    static bool has(std::uint8_t b) { return is_dial_char(b); }
};

/// What the steps look at in a block of 64 bytes, bit i for byte i; every
/// byte of a character of several bytes (UTF-8) is marked alike.
struct BlockMarks {
    std::uint64_t blank;      // spaces and the bytes of column separators
    std::uint64_t separator;  // the bytes of column separators
    std::uint64_t dial;       // the dial characters
    std::uint64_t line_feed;
    // Bytes whose line is left to the exact rules: any below 0x20 but the
    // line end, the end marker and '>' wherever they are (the steps do not
    // tell a row begun by '>', and pass over no line that may end the
    // table), and in UTF-8 the bytes that are not well-formed.
    std::uint64_t stop;
};

/// For each bit of from, the first bit from it on that is not in pass. carry
/// (0 or 1) is a run carried in from the block before, which goes on from
/// bit 0 as a start bit would: no start bit of the same step can be there,
/// since the run and it would be in one line. It becomes the carry out of
/// bit 63.
[[gnu::always_inline]] inline std::uint64_t first_past(std::uint64_t pass, std::uint64_t from, std::uint64_t& carry)
{
    std::uint64_t sum = 0;
    carry = __builtin_add_overflow(pass, from | carry, &sum);
    return sum & ~pass;
}

/// What a block leaves for the next one: the carries of the steps, a line
/// start moved past bit 63, and whether byte 63 was a separator.
struct Chains {
    std::uint64_t line_start = 1;  // the first line starts at bit 0 of the first block
    std::uint64_t separator = 0;
    std::uint64_t name = 0, phone = 0, phone_end = 0;
};

/// The steps' answer for a block: stops, the bytes at which a line may not
/// be passed over (each in its own line, so the first of them is in the
/// first line that stops); phone_end, where each line's search of its phone
/// ended (at its first dial character, separator or line feed).
struct Steps {
    std::uint64_t stops, phone_end;
};

/// The exact rules: a line is ignored unless its first byte other than a
/// space is a row's marker and, past it, its spaces and then the separators,
/// the name (to the next separator) holds a byte other than a space in its
/// first 50 characters, and past the separators after it the phone (to the
/// next separator) holds a dial character in its first 50.
///
/// Here a line may stop that the rules ignore, never the other way round: a
/// line's marker is not looked for ('>' stops its line, and the marker's
/// spaces and separators are passed over with the blanks before it), so
/// that its name is taken from the first byte that is neither a space nor a
/// separator (in a line that is no row, or after a blank name column, the
/// rules ignore the line); the phone is the run of bytes after the
/// separators that follow; and the 50 characters are not counted (a name
/// or a phone told from its first 50 only holds fewer of what is looked
/// for).
[[gnu::always_inline]] inline Steps steps(const BlockMarks& m, Chains& c)
{
    const std::uint64_t starts = m.line_feed << 1 | c.line_start;
    c.line_start = m.line_feed >> 63;
    // The first byte of each column: one that is no separator, after one.
    const std::uint64_t column_starts = ~m.separator & (m.separator << 1 | c.separator);
    c.separator = m.separator >> 63;
    const std::uint64_t name = first_past(m.blank, starts, c.name) & ~m.line_feed;
    // The next column's start past each name's first byte: the name's bit
    // is passed over too, which makes the search begin after it.
    const std::uint64_t phone = first_past(~(column_starts | m.line_feed) | name, name, c.phone);
    const std::uint64_t phone_end = first_past(~(m.separator | m.line_feed | m.dial), phone, c.phone_end);
    return {(phone_end & m.dial) | m.stop, phone_end};
}

/// What starts a line, told from its first byte other than a space: a row's
/// marker of size bytes, or the end marker.
struct Marker {
    bool row, end;
    std::size_t size;
};

/// True when the rules are told, from the marks of the first 64 bytes of
/// the line at t (whose text, as Encoding::Lines found it, has 64 bytes or
/// more, and t[0, Encoding::Blocks::reach) may be loaded), to ignore it:
/// the rules taken step by step on the marks, the kind of line chosen
/// without a branch, since ignored lines of every kind alternate with no
/// pattern that the processor's branch predictor could learn. False when a
/// step would look past byte 63, or the line may give an entry.
///
/// The 50 characters of a column are not counted: a name blank to its
/// separator is blank in its first 50, a phone without a dial character to
/// its separator has none in its first 50.
template <typename Encoding> [[gnu::always_inline]] inline bool told_ignored(const std::uint8_t* t)
{
    typename Encoding::Blocks::Carry carry{};
    const BlockMarks m = Encoding::Blocks::template marks<true>(t, carry);
    const std::uint64_t space = m.blank & ~m.separator, column = ~m.separator;
    if (space == ~std::uint64_t{0})
        return false;
    const std::size_t first = static_cast<std::size_t>(__builtin_ctzll(~space));
    const Marker marker = Encoding::marker_at(t, first);
    const std::size_t past = first + marker.size;
    // The marker's spaces, then its separators: where the name begins.
    const std::uint64_t after = past < 64 ? std::uint64_t{1} << past : 0;
    const std::uint64_t name = (m.separator + ((space + after) & ~space)) & column;
    const std::uint64_t text = (space + name) & ~space;  // the name's first byte other than a space
    const std::uint64_t name_end = (column + name) & ~column;
    const std::uint64_t phone = (m.separator + name_end) & column;
    const std::uint64_t look = column & ~m.dial;
    const std::uint64_t phone_end = (look + phone) & ~look;
    const bool blank_name = (text & m.separator) != 0;
    const bool no_dial = (phone_end & m.separator) != 0;
    return (!marker.end) & ((!marker.row) | blank_name | no_dial);
}

/// Passes over ignored lines from bytes[at] on (a line start), a block of 64
/// bytes at a time, and returns the start of the first line it does not pass
/// over: one that the steps stop, one that has not ended Blocks::longest -
/// 64 bytes from its start at the end of a block (so that no line of more
/// than Blocks::longest bytes before its line feed is passed over; at most
/// max_line_text, so that the line is read whole), or one that does not end
/// within the blocks looked at.
/// Blocks::marks(p, carry) gives the marks of p[0, 64) and may read up to
/// p[Blocks::reach - 1]; Blocks::Carry is what it carries from one block
/// into the next.
template <typename Blocks> std::size_t skip_by_blocks(const std::uint8_t* bytes, std::size_t size, std::size_t at)
{
    static_assert(Blocks::longest <= list_format::max_line_text);
    Chains chains;
    typename Blocks::Carry carry{};
    std::size_t line_start = at;  // of the line not yet ended
    for (std::size_t block = at; size - block >= Blocks::reach; block += 64) {
        // The first block may not look at the bytes before it.
        const BlockMarks m = block == at ? Blocks::template marks<false, true>(bytes + block, carry)
                                         : Blocks::template marks<false, false>(bytes + block, carry);
        const std::uint64_t found = steps(m, chains).stops;
        const std::uint64_t ends = m.line_feed;
        if (found != 0) [[unlikely]] {
            const std::uint64_t ended = ends & ((found & -found) - 1);
            return ended == 0 ? line_start : block + 64 - static_cast<std::size_t>(__builtin_clzll(ended));
        }
        if (ends != 0)
            line_start = block + 64 - static_cast<std::size_t>(__builtin_clzll(ends));
        else if (block + 64 - line_start > Blocks::longest - 64)
            return line_start;  // a line that may end past longest bytes
    }
    return line_start;
}

/// The whole lines from bytes[0] on that the exact rules ignore, of an
/// encoding: Encoding::Lines finds each line (Line); Encoding::line_start
/// and then, for a row, Encoding::row_ignored are the rules' answer for its
/// text; Encoding::Blocks gives the marks of a block for the steps. A line
/// of fewer than 64 bytes of text enters the blocks (when
/// Encoding::by_blocks); the line they stop at, and a longer line, are taken
/// one at a time: a row of the longer ones told from its first 64 bytes
/// where the steps tell, else by the exact rules.
template <typename Encoding> std::size_t skip_lines(const std::uint8_t* bytes, std::size_t size)
{
    using Blocks = typename Encoding::Blocks;
    typename Encoding::Lines lines;
    std::size_t at = 0;
    bool stopped_here = false;  // the blocks stopped at the line at at
    while (at < size) {
        const Line line = lines.next(bytes + at, size - at);
        if (line.size == 0)
            break;
        const std::uint8_t* t = bytes + at;
        const bool room = size - at >= Blocks::reach;
        if (Encoding::by_blocks && line.text < 64 && !stopped_here && room) {
            const std::size_t to = skip_by_blocks<Blocks>(bytes, size, at);
            stopped_here = true;
            if (to != at) {
                at = to;
                continue;
            }
        }
        stopped_here = false;
        if (!(Encoding::by_blocks && line.text >= 64 && room && told_ignored<Encoding>(t))) {
            const LineStart start = Encoding::line_start(t, line.text, size - at);
            if (start.kind == Kind::end_marker ||
                (start.kind == Kind::row && !Encoding::row_ignored(t, start.after, line.text, size - at)))
                break;
        }
        at += line.size;
    }
    return at;
}

}  // namespace line_blocks

}  // namespace
}  // namespace kadrix
