// The AVX2 steps of the code page 866 row skipping, 32 bytes a step:
// included by the files compiled for AVX2 and for AVX-512, each of which gets
// its own copy (internal linkage; see row_skip_rules.h for why).
#pragma once

#include "convert/row_skip_rules.h"
#include "convert/vector_bytes.h"

#include <immintrin.h>

namespace kadrix {

namespace {

using row_skip::lanes_below;
using row_skip::ScalarScan;

inline __m256i load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline unsigned bits(__m256i m) { return static_cast<unsigned>(_mm256_movemask_epi8(m)); }

// Bytes at most 0x1F.
inline unsigned control_lanes(__m256i x) { return bits(vector_bytes::at_most(x, 0x1F)); }
template <std::uint8_t b> inline unsigned byte_lanes(__m256i x)
{
    return bits(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(b))));
}
inline unsigned not_space_lanes(__m256i x) { return ~bits(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(' '))); }
inline unsigned separator_lanes(__m256i x)
{
    return bits(_mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(list_format::box_vertical))),
                                _mm256_cmpeq_epi8(x, _mm256_set1_epi8(list_format::bar))));
}
inline unsigned dial_lanes(__m256i x) { return bits(vector_bytes::dials(x)); }

// True when p[0, n) holds a byte below 0x20: the smallest byte of all the
// steps, the last one loaded to end at p[n - 1] (overlapping the one before),
// is compared once. Short texts go byte by byte.
inline bool any_control(const std::uint8_t* p, std::size_t n, std::size_t readable)
{
    if (n < 32)
        return ScalarScan::has_control(p, n, readable);
    __m256i low = load(p + n - 32);
    for (std::size_t i = 0; i + 32 < n; i += 32)
        low = _mm256_min_epu8(low, load(p + i));
    return bits(_mm256_cmpeq_epi8(_mm256_min_epu8(low, _mm256_set1_epi8(0x1F)), low)) != 0;
}

// The first lane of p[0, n) that lanes() marks, or n; a step that would load
// past p[readable - 1] is done byte by byte instead.
template <unsigned (*lanes)(__m256i), std::size_t (*scalar)(const std::uint8_t*, std::size_t, std::size_t)>
inline std::size_t first_lane(const std::uint8_t* p, std::size_t n, std::size_t readable)
{
    for (std::size_t i = 0; i < n; i += 32) {
        if (i + 32 > readable)
            return i + scalar(p + i, n - i, readable - i);
        if (unsigned m = lanes_below(lanes(load(p + i)), n - i))
            return i + static_cast<std::size_t>(__builtin_ctz(m));
    }
    return n;
}

std::size_t dial_at(const std::uint8_t* p, std::size_t n, std::size_t readable)
{
    return ScalarScan::has_dial(p, n, readable) ? 0 : n;
}

// The marks of p[0, 64), two steps of 32 bytes. '>' and 0xC0 are rare in a
// table (rows start with 0xB3, and 0xC0 ends it): their marks are made only
// for a block that holds one.
[[gnu::always_inline]] inline row_skip::Marks marks64(const std::uint8_t* p)
{
    const __m256i low = load(p), high = load(p + 32);
    auto both = [](unsigned l, unsigned h) {
        return static_cast<std::uint64_t>(l) | static_cast<std::uint64_t>(h) << 32;
    };
    row_skip::Marks m{both(control_lanes(low), control_lanes(high)),
                      both(not_space_lanes(low), not_space_lanes(high)),
                      both(separator_lanes(low), separator_lanes(high)),
                      both(dial_lanes(low), dial_lanes(high)),
                      both(byte_lanes<row_skip::lf>(low), byte_lanes<row_skip::lf>(high)),
                      both(byte_lanes<row_skip::cr>(low), byte_lanes<row_skip::cr>(high)),
                      0,
                      0};
    const __m256i arrow = _mm256_set1_epi8(list_format::arrow);
    const __m256i bottom_left = _mm256_set1_epi8(static_cast<char>(list_format::bottom_left));
    const __m256i rare =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(low, arrow), _mm256_cmpeq_epi8(high, arrow)),
                        _mm256_or_si256(_mm256_cmpeq_epi8(low, bottom_left), _mm256_cmpeq_epi8(high, bottom_left)));
    if (!_mm256_testz_si256(rare, rare)) [[unlikely]] {
        m.arrow = both(byte_lanes<list_format::arrow>(low), byte_lanes<list_format::arrow>(high));
        m.bottom_left = both(byte_lanes<list_format::bottom_left>(low), byte_lanes<list_format::bottom_left>(high));
    }
    return m;
}

struct Avx2Scan {
    static std::size_t first_control(const std::uint8_t* p, std::size_t n, std::size_t readable)
    {
        return first_lane<control_lanes, ScalarScan::first_control>(p, n, readable);
    }
    static bool has_control(const std::uint8_t* p, std::size_t n, std::size_t readable)
    {
        return any_control(p, n, readable);
    }
    static std::size_t first_not_space(const std::uint8_t* p, std::size_t n, std::size_t readable)
    {
        return first_lane<not_space_lanes, ScalarScan::first_not_space>(p, n, readable);
    }
    static std::size_t first_separator(const std::uint8_t* p, std::size_t n, std::size_t readable)
    {
        return first_lane<separator_lanes, ScalarScan::first_separator>(p, n, readable);
    }
    static row_skip::Marks marks(const std::uint8_t* p) { return marks64(p); }
    static int judge(const std::uint8_t* t, std::size_t n) { return n >= 64 ? row_skip::verdict(t, row_marks(t)) : -1; }
    static row_skip::Marks row_marks(const std::uint8_t* p)
    {
        const __m256i low = load(p), high = load(p + 32);
        auto both = [](unsigned l, unsigned h) { return std::uint64_t{l} | std::uint64_t{h} << 32; };
        return {0,
                both(not_space_lanes(low), not_space_lanes(high)),
                both(separator_lanes(low), separator_lanes(high)),
                both(dial_lanes(low), dial_lanes(high)),
                0,
                0,
                0,
                0};
    }
    static bool has_dial(const std::uint8_t* p, std::size_t n, std::size_t readable)
    {
        return first_lane<dial_lanes, dial_at>(p, n, readable) < n;
    }
};

}  // namespace

}  // namespace kadrix
