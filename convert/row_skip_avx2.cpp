// Rows of the list's table that can give no entry: the AVX2 version, 32
// bytes a step. Compiled with -mavx2; see row_skip_rules.h for why nothing
// here may be shared with other files.
#include "convert/row_skip_rules.h"

#include <immintrin.h>

namespace kadrix {

namespace {

using row_skip::lanes_below;
using row_skip::ScalarScan;

inline __m256i load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline unsigned bits(__m256i m) { return static_cast<unsigned>(_mm256_movemask_epi8(m)); }

// Bytes at most 0x1F.
inline unsigned control_lanes(__m256i x)
{
    return bits(_mm256_cmpeq_epi8(_mm256_min_epu8(x, _mm256_set1_epi8(0x1F)), x));
}
inline unsigned not_space_lanes(__m256i x) { return ~bits(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(' '))); }
inline unsigned separator_lanes(__m256i x)
{
    return bits(_mm256_or_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(list_format::box_vertical))),
                                _mm256_cmpeq_epi8(x, _mm256_set1_epi8(list_format::bar))));
}
// Digits, and W, w, X, x (a letter with its 0x20 bit set is the lower case).
inline unsigned dial_lanes(__m256i x)
{
    const __m256i d = _mm256_sub_epi8(x, _mm256_set1_epi8('0'));
    const __m256i digit = _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(9)), d);
    const __m256i lower = _mm256_or_si256(x, _mm256_set1_epi8(0x20));
    const __m256i letter = _mm256_or_si256(_mm256_cmpeq_epi8(lower, _mm256_set1_epi8('w')),
                                           _mm256_cmpeq_epi8(lower, _mm256_set1_epi8('x')));
    return bits(_mm256_or_si256(digit, letter));
}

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

// Marks of p[0, 63) that lanes() makes, bit i for p[i]; bit 63 is always
// set and stands for "not within them".
template <unsigned (*lanes)(__m256i)> inline std::uint64_t marks63(__m256i low, __m256i high)
{
    return static_cast<std::uint64_t>(lanes(low)) | static_cast<std::uint64_t>(lanes(high)) << 32 |
           std::uint64_t{1} << 63;
}
// The first marked bit from bit i (at most 63) on: bit 63 at the latest.
inline std::size_t first_from(std::uint64_t marks, std::size_t i)
{
    return static_cast<std::size_t>(__builtin_ctzll(marks & (~std::uint64_t{0} << i)));
}
// Bits i to i + k - 1 (k at most 50, i + k at most 63).
inline std::uint64_t span_of(std::size_t i, std::size_t k) { return ((std::uint64_t{1} << k) - 1) << i; }

// line_is_ignored for a text of at least 64 bytes whose first non-space
// byte, and for a row its marker, name and phone with the separators
// between them, lie in its first 63 bytes: the same steps taken on marks of
// those bytes made at once, and the kind of line chosen without a branch.
// -1 where a step would look past them.
int judge_in_63(const std::uint8_t* t, std::size_t n)
{
    if (n < 64)
        return -1;
    const __m256i low = load(t), high = load(t + 32);
    const std::uint64_t not_space = marks63<not_space_lanes>(low, high);
    const std::uint64_t separator = marks63<separator_lanes>(low, high);
    const std::uint64_t not_separator = ~separator | std::uint64_t{1} << 63;
    const std::size_t start = first_from(not_space, 0);
    const std::uint8_t first = t[start];
    const bool row = list_format::starts_row(first);
    // The row: the marker's trailing spaces, the leading separators, the name.
    const std::size_t after_spaces = first_from(not_space, row_skip::smaller(start + 1, 63));
    const std::size_t name = first_from(not_separator, after_spaces);
    const std::size_t name_end = first_from(separator, name);
    const std::size_t name_kept = row_skip::smaller(name_end - name, list_format::column_width);
    const bool blank_name = (not_space & span_of(name, name_kept)) == 0;
    const std::size_t phone = first_from(not_separator, name_end);
    const std::size_t phone_end = first_from(separator, phone);
    const std::size_t phone_kept = row_skip::smaller(phone_end - phone, list_format::column_width);
    const bool no_dial = (marks63<dial_lanes>(low, high) & span_of(phone, phone_kept)) == 0;
    if ((start == 63) | list_format::ends_table(first) | (row & (phone_end == 63)))
        return -1;
    return !row | blank_name | no_dial;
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
    static int judge(const std::uint8_t* t, std::size_t n) { return judge_in_63(t, n); }
    static bool has_dial(const std::uint8_t* p, std::size_t n, std::size_t readable)
    {
        return first_lane<dial_lanes, dial_at>(p, n, readable) < n;
    }
};

}  // namespace

std::size_t skippable_rows_avx2(const std::uint8_t* bytes, std::size_t size)
{
    return row_skip::skip_rows<Avx2Scan>(bytes, size);
}

}  // namespace kadrix
