// The AVX2 steps of the UTF-8 row skipping, 32 bytes a step: included by
// the files compiled for AVX2 and for AVX-512, each of which gets its own
// copy (internal linkage; see row_skip_rules.h for why).
#pragma once

#include "convert/utf8_row_skip_rules.h"
#include "convert/vector_bytes.h"

#include <immintrin.h>

namespace kadrix {

namespace {

inline std::uint64_t bits(__m256i m) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(m)); }
using vector_bytes::at_least;
using vector_bytes::at_most;
using vector_bytes::byte;

struct Avx2Step {
    static constexpr std::size_t width = 32;
    static utf8_rows::StepMarks marks(const std::uint8_t* p)
    {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i lead = at_least(x, 0xC0);
        const __m256i bad = _mm256_or_si256(
            _mm256_or_si256(at_least(x, 0xF0), _mm256_cmpeq_epi8(_mm256_or_si256(x, byte(1)), byte(0xC1))),
            _mm256_or_si256(_mm256_cmpeq_epi8(x, byte(0xE0)), _mm256_cmpeq_epi8(x, byte(0xED))));
        return {bits(at_most(x, 0x1F)), bits(_mm256_cmpeq_epi8(_mm256_and_si256(x, byte(0xC0)), byte(0x80))),
                bits(lead), bits(at_least(x, 0xE0)), bits(bad)};
    }
    static std::size_t count(std::uint64_t b) { return static_cast<std::size_t>(__builtin_popcountll(b)); }
    template <utf8_rows::Find find> static std::uint64_t marks_of(const std::uint8_t* p)
    {
        const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        using utf8_rows::Find;
        if constexpr (find == Find::separator_start) {
            return bits(
                _mm256_or_si256(_mm256_cmpeq_epi8(x, byte(list_format::bar)), _mm256_cmpeq_epi8(x, byte(0xE2))));
        } else if constexpr (find == Find::not_space) {
            return bits(_mm256_cmpeq_epi8(x, byte(' '))) ^ 0xFFFFFFFF;
        } else {
            return bits(vector_bytes::dials(x));
        }
    }
};

// The classes of a block of 64 bytes, two steps of 32: those of a step and
// the dial characters as the lines one at a time find them, and the rest.
struct Avx2Classes {
    static constexpr bool blocks = true;
    static utf8_rows::ByteClasses of(const std::uint8_t* p)
    {
        utf8_rows::ByteClasses c{};
        for (int h = 0; h < 2; ++h) {
            const std::uint8_t* q = p + 32 * h;
            auto load = [](const std::uint8_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); };
            auto eq = [](__m256i v, int b) { return _mm256_cmpeq_epi8(v, byte(b)); };
            const __m256i x = load(q), next = load(q + 1), after = load(q + 2);
            const int shift = 32 * h;
            auto put = [shift](std::uint64_t& field, __m256i lanes) { field |= bits(lanes) << shift; };
            const utf8_rows::StepMarks m = Avx2Step::marks(q);
            const __m256i box = _mm256_and_si256(eq(x, 0xE2), eq(next, 0x94));
            c.control |= m.control << shift;
            c.continuation |= m.continuation << shift;
            c.lead |= m.lead << shift;
            c.lead3 |= m.lead3 << shift;
            c.bad |= m.bad << shift;
            c.dial |= Avx2Step::marks_of<utf8_rows::Find::dial>(q) << shift;
            put(c.line_feed, eq(x, list_format::lf));
            put(c.cr_lf, _mm256_and_si256(eq(x, list_format::cr), eq(next, list_format::lf)));
            put(c.space, eq(x, ' '));
            put(c.bar, eq(x, list_format::bar));
            put(c.arrow, eq(x, list_format::arrow));
            put(c.vertical, _mm256_and_si256(box, eq(after, 0x82)));
            put(c.bottom_left, _mm256_and_si256(box, eq(after, 0x94)));
        }
        return c;
    }
};

}  // namespace
}  // namespace kadrix
