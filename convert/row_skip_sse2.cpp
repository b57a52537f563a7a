// Rows of the list's table that can give no entry: the SSE2 version, sixteen
// bytes a step. Compiled with -msse2; see row_skip_rules.h for why nothing
// here may be shared with other files.
#include "convert/row_skip_rules.h"

#include <immintrin.h>

namespace kadrix {

namespace {

using row_skip::lanes_below;
using row_skip::ScalarScan;

inline __m128i load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline unsigned bits(__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }

// Bytes at most 0x1F.
inline unsigned control_lanes(__m128i x) { return bits(_mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(0x1F)), x)); }
inline unsigned not_space_lanes(__m128i x) { return ~bits(_mm_cmpeq_epi8(x, _mm_set1_epi8(' '))) & 0xFFFFu; }
inline unsigned separator_lanes(__m128i x)
{
    return bits(_mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(list_format::box_vertical))),
                             _mm_cmpeq_epi8(x, _mm_set1_epi8(list_format::bar))));
}
// Digits, and W, w, X, x (a letter with its 0x20 bit set is the lower case).
inline unsigned dial_lanes(__m128i x)
{
    const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    const __m128i lower = _mm_or_si128(x, _mm_set1_epi8(0x20));
    const __m128i letter =
        _mm_or_si128(_mm_cmpeq_epi8(lower, _mm_set1_epi8('w')), _mm_cmpeq_epi8(lower, _mm_set1_epi8('x')));
    return bits(_mm_or_si128(digit, letter));
}

// True when p[0, n) holds a byte below 0x20: the smallest byte of all the
// steps, the last one loaded to end at p[n - 1] (overlapping the one before),
// is compared once. Short texts go byte by byte.
inline bool any_control(const std::uint8_t* p, std::size_t n, std::size_t readable)
{
    if (n < 16)
        return ScalarScan::has_control(p, n, readable);
    __m128i low = load(p + n - 16);
    for (std::size_t i = 0; i + 16 < n; i += 16)
        low = _mm_min_epu8(low, load(p + i));
    return bits(_mm_cmpeq_epi8(_mm_min_epu8(low, _mm_set1_epi8(0x1F)), low)) != 0;
}

// The first lane of p[0, n) that lanes() marks, or n; a step that would load
// past p[readable - 1] is done byte by byte instead.
template <unsigned (*lanes)(__m128i), std::size_t (*scalar)(const std::uint8_t*, std::size_t, std::size_t)>
inline std::size_t first_lane(const std::uint8_t* p, std::size_t n, std::size_t readable)
{
    for (std::size_t i = 0; i < n; i += 16) {
        if (i + 16 > readable)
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

struct Sse2Scan {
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
    static int judge(const std::uint8_t* t, std::size_t n) { return ScalarScan::judge(t, n); }
    static row_skip::Marks marks(const std::uint8_t* p)
    {
        row_skip::Marks m{0, 0, 0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const __m128i x = load(p + 16 * i);
            const int shift = 16 * i;
            m.control |= static_cast<std::uint64_t>(control_lanes(x)) << shift;
            m.not_space |= static_cast<std::uint64_t>(not_space_lanes(x)) << shift;
            m.separator |= static_cast<std::uint64_t>(separator_lanes(x)) << shift;
            m.dial |= static_cast<std::uint64_t>(dial_lanes(x)) << shift;
            m.line_feed |= static_cast<std::uint64_t>(bits(_mm_cmpeq_epi8(x, _mm_set1_epi8(row_skip::lf)))) << shift;
            m.carriage_return |= static_cast<std::uint64_t>(bits(_mm_cmpeq_epi8(x, _mm_set1_epi8(row_skip::cr))))
                                 << shift;
            m.arrow |= static_cast<std::uint64_t>(bits(_mm_cmpeq_epi8(x, _mm_set1_epi8(list_format::arrow)))) << shift;
            m.bottom_left |= static_cast<std::uint64_t>(
                                 bits(_mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(list_format::bottom_left)))))
                             << shift;
        }
        return m;
    }
    static bool has_dial(const std::uint8_t* p, std::size_t n, std::size_t readable)
    {
        return first_lane<dial_lanes, dial_at>(p, n, readable) < n;
    }
};

}  // namespace

std::size_t skippable_rows_sse2(const std::uint8_t* bytes, std::size_t size)
{
    return row_skip::skip_rows<Sse2Scan>(bytes, size);
}

}  // namespace kadrix
