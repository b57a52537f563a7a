// The bytes of a vector register as lanes, in the shape of text/byte_words.h's
// word: the widths of the vector versions of the row skipping, SSE2 (16
// bytes) and AVX2 (32), for the one body of rules written over lanes.
//
// Included by the files compiled for those instruction sets (each gets the
// lanes its flags allow), and by row_skip.cpp for the table of constants
// alone; everything but that table has internal linkage, for the reason
// row_skip_rules.h gives.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

namespace kadrix {

/// Row b holds the byte b in each of its 32 lanes.
struct SplatRows {
    alignas(32) std::uint8_t rows[256][32];
};

/// The constants of the vector versions, read from memory and not built in
/// registers: a block's marks take about twenty, more than the sixteen vector
/// registers hold, and a compiler that knows their values builds them again
/// at every block (mov, vmovd, vpbroadcastb) where a compare could take each
/// from memory. Defined in row_skip.cpp, where the vector files cannot see
/// the values.
extern const SplatRows splat_rows;

namespace {

namespace vector_bytes {

#if defined(__SSE2__)
struct Sse2 {
    static constexpr std::size_t width = 16;
    using Bytes = __m128i;
    using Marks = __m128i;  // 0xFF in a marked lane, 0 elsewhere
    static Bytes load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static Bytes splat(std::uint8_t b) { return load(splat_rows.rows[b]); }
    static Marks equal(Bytes x, std::uint8_t b) { return _mm_cmpeq_epi8(x, splat(b)); }
    // x moved so that lo is the lowest signed byte, compared once (hi - lo
    // at most 254).
    static Marks in_range(Bytes x, std::uint8_t lo, std::uint8_t hi)
    {
        return _mm_cmpgt_epi8(splat(static_cast<std::uint8_t>(0x81 + (hi - lo))),
                              _mm_add_epi8(x, splat(static_cast<std::uint8_t>(0x80 - lo))));
    }
    static Marks at_least(Bytes x, std::uint8_t k) { return in_range(x, k, 0xFF); }
    static Marks below(Bytes x, std::uint8_t k) { return in_range(x, 0, static_cast<std::uint8_t>(k - 1)); }
    static Bytes with_bits(Bytes x, std::uint8_t bits) { return _mm_or_si128(x, splat(bits)); }
    static Marks either(Marks a, Marks b) { return _mm_or_si128(a, b); }
    static Marks both(Marks a, Marks b) { return _mm_and_si128(a, b); }
    static Marks but(Marks a, Marks b) { return _mm_andnot_si128(b, a); }
    static Marks differ(Marks a, Marks b) { return _mm_xor_si128(a, b); }
    static Marks inverse(Marks m) { return _mm_xor_si128(m, _mm_set1_epi8(-1)); }
    static Marks none() { return _mm_setzero_si128(); }
    static bool any(Marks m) { return _mm_movemask_epi8(m) != 0; }
    static std::uint64_t bits(Marks m) { return static_cast<std::uint32_t>(_mm_movemask_epi8(m)); }
    template <int k> static Bytes after(Bytes x, Bytes before)
    {
        return _mm_or_si128(_mm_slli_si128(x, k), _mm_srli_si128(before, 16 - k));
    }
};
#endif

#if defined(__AVX2__)
struct Avx2 {
    static constexpr std::size_t width = 32;
    using Bytes = __m256i;
    using Marks = __m256i;  // 0xFF in a marked lane, 0 elsewhere
    static Bytes load(const std::uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static Bytes splat(std::uint8_t b) { return load(splat_rows.rows[b]); }
    static Marks equal(Bytes x, std::uint8_t b) { return _mm256_cmpeq_epi8(x, splat(b)); }
    // x moved so that lo is the lowest signed byte, compared once (hi - lo
    // at most 254).
    static Marks in_range(Bytes x, std::uint8_t lo, std::uint8_t hi)
    {
        return _mm256_cmpgt_epi8(splat(static_cast<std::uint8_t>(0x81 + (hi - lo))),
                                 _mm256_add_epi8(x, splat(static_cast<std::uint8_t>(0x80 - lo))));
    }
    static Marks at_least(Bytes x, std::uint8_t k) { return in_range(x, k, 0xFF); }
    static Marks below(Bytes x, std::uint8_t k) { return in_range(x, 0, static_cast<std::uint8_t>(k - 1)); }
    static Bytes with_bits(Bytes x, std::uint8_t bits) { return _mm256_or_si256(x, splat(bits)); }
    static Marks either(Marks a, Marks b) { return _mm256_or_si256(a, b); }
    static Marks both(Marks a, Marks b) { return _mm256_and_si256(a, b); }
    static Marks but(Marks a, Marks b) { return _mm256_andnot_si256(b, a); }
    static Marks differ(Marks a, Marks b) { return _mm256_xor_si256(a, b); }
    static Marks inverse(Marks m) { return _mm256_xor_si256(m, _mm256_set1_epi8(-1)); }
    static Marks none() { return _mm256_setzero_si256(); }
    static bool any(Marks m) { return !_mm256_testz_si256(m, m); }
    static std::uint64_t bits(Marks m) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(m)); }
    // Across the two halves of the register: the top of before's upper half
    // and x's lower half first.
    template <int k> static Bytes after(Bytes x, Bytes before)
    {
        return _mm256_alignr_epi8(x, _mm256_permute2x128_si256(before, x, 0x21), 16 - k);
    }
};
#endif

}  // namespace vector_bytes

}  // namespace
}  // namespace kadrix
