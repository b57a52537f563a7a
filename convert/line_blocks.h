// Passing over ignored lines a block of 64 bytes at a time, with no step per
// line: shared by the row skipping of code page 866 and of UTF-8.
//
// Included only by the row skipping's rules headers; everything here has
// internal linkage, for the reason row_skip_rules.h gives.
//
// Each step of the rules ("the first byte from here on that is not a space")
// is taken for every line of a block at once: the bytes to pass over are a
// mask, the places to start from are bits, and adding the two carries each
// start bit over its run of bytes to pass, to the first byte that stops it.
// A carry out of bit 63 goes on in the next block, so a line may lie across
// blocks. No carry crosses a line's end, since every step stops at a byte
// below 0x20; each line has at most one start bit in each step, so no two
// carries meet.
#pragma once

#include "convert/list_format.h"

#include <cstddef>
#include <cstdint>

namespace kadrix {
namespace {

namespace line_blocks {

/// What the judgement of a block's lines looks at, bit i for byte i. Every
/// byte of a character of several bytes (UTF-8) is marked alike, except where
/// a first byte is named.
struct BlockMarks {
    std::uint64_t control;  // below 0x20
    std::uint64_t line_feed;
    std::uint64_t cr_lf;  // a carriage return right before a line feed
    std::uint64_t space;
    std::uint64_t separator;   // a column separator
    std::uint64_t dial;        // the dial characters
    std::uint64_t row_start;   // the first byte of a row's marker of one byte ('|', '>', and 0xB3 in code page 866) ...
    std::uint64_t row_start3;  // ... and of three (│ in UTF-8)
    std::uint64_t end_marker;  // the first byte of the end marker
    std::uint64_t unreadable;  // bytes the exact rules must see: UTF-8 that is not well-formed, a cut CR LF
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

/// What a block leaves for the next one: the carries of the steps, and
/// start bits moved past bit 63.
struct Chains {
    std::uint64_t line_start = 1;  // the first line starts at bit 0 of the first block
    std::uint64_t after_marker = 0;
    std::uint64_t first = 0, name = 0, name_end = 0, phone = 0, dial = 0;
};

/// The bytes of the block at which a line may not be passed over: the end
/// marker, a dial character where a row's phone may be, a byte below 0x20
/// other than the line end, or one marked unreadable. Each lies within its
/// own line, so the first of them is in the first line that stops.
///
/// The exact rules: the line's first byte other than a space must be a
/// row's marker; past it, its spaces and then the separators, the name runs
/// to the next separator and must hold a byte other than a space in its
/// first 50 characters; past the separators after it, the phone runs to the
/// next separator and must hold a dial character in its first 50.
///
/// Here a line may stop that the rules ignore, never the other way round:
/// past the marker, spaces and separators are passed over alike, to the
/// first byte of a name that is not blank (when the name of the rules is a
/// blank column before it, the rules ignore the line); and the 50
/// characters are not counted (a name or a phone told from its first 50
/// only holds fewer of what is looked for).
[[gnu::always_inline]] inline std::uint64_t stops(const BlockMarks& m, Chains& c)
{
    const std::uint64_t in_column = ~(m.separator | m.control);
    const std::uint64_t starts = m.line_feed << 1 | c.line_start;
    c.line_start = m.line_feed >> 63;
    const std::uint64_t first = first_past(m.space, starts, c.first);
    const std::uint64_t marker = first & m.row_start, marker3 = first & m.row_start3;
    const std::uint64_t after = marker << 1 | marker3 << 3 | c.after_marker;
    c.after_marker = marker >> 63 | marker3 >> 61;
    const std::uint64_t name = first_past(m.space | m.separator, after, c.name);
    const std::uint64_t name_end = first_past(in_column, name & in_column, c.name_end);
    const std::uint64_t phone = first_past(m.separator, name_end, c.phone);
    const std::uint64_t dial = first_past(in_column & ~m.dial, phone, c.dial);
    const std::uint64_t not_line_end = m.control & ~m.line_feed & ~m.cr_lf;
    return (first & m.end_marker) | (dial & m.dial) | not_line_end | m.unreadable;
}

/// Passes over ignored lines from bytes[at] on (a line start), a block of 64
/// bytes at a time, and returns the start of the first line it does not pass
/// over: one that may give an entry, the end marker, one holding a byte the
/// exact rules must see, one of more than Blocks::longest bytes before its
/// line feed (at most max_line_text, so that the line is read whole), or
/// one that does not end within the blocks looked at. Blocks::marks(p,
/// carry) gives the marks of p[0, 64) and may read up to p[Blocks::reach -
/// 1]; Blocks::Carry is what it carries from one block into the next.
template <typename Blocks> std::size_t skip_by_blocks(const std::uint8_t* bytes, std::size_t size, std::size_t at)
{
    static_assert(Blocks::longest <= list_format::max_line_text);
    Chains chains;
    typename Blocks::Carry carry{};
    std::size_t line_start = at;  // of the line not yet ended
    for (std::size_t block = at; size - block >= Blocks::reach; block += 64) {
        const BlockMarks m = Blocks::marks(bytes + block, carry);
        const std::uint64_t found = stops(m, chains);
        const std::uint64_t ends = m.line_feed;
        // Only the first line ending in the block may be long.
        const std::size_t end = block + (ends != 0 ? static_cast<std::size_t>(__builtin_ctzll(ends)) : 64);
        if (end - line_start > Blocks::longest)
            return line_start;
        if (found != 0) {
            const std::uint64_t ended = ends & ((found & -found) - 1);
            return ended == 0 ? line_start : block + 64 - static_cast<std::size_t>(__builtin_clzll(ended));
        }
        if (ends != 0)
            line_start = block + 64 - static_cast<std::size_t>(__builtin_clzll(ends));
    }
    return line_start;
}

}  // namespace line_blocks

}  // namespace
}  // namespace kadrix
