// The byte tests that the vector versions of the row skipping of both
// encodings share. Included by the files compiled for AVX2 and for AVX-512,
// each of which gets its own copy (internal linkage; see row_skip_rules.h
// for why).
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace kadrix {
namespace {

namespace vector_bytes {

inline __m256i byte(int b) { return _mm256_set1_epi8(static_cast<char>(b)); }
// Bytes at least b, and at most b.
inline __m256i at_least(__m256i x, int b) { return _mm256_cmpeq_epi8(_mm256_max_epu8(x, byte(b)), x); }
inline __m256i at_most(__m256i x, int b) { return _mm256_cmpeq_epi8(_mm256_min_epu8(x, byte(b)), x); }

// The dial characters: digits, and W, w, X, x (a letter with its 0x20 bit
// set is the lower case).
inline __m256i dials(__m256i x)
{
    const __m256i digit = at_most(_mm256_sub_epi8(x, byte('0')), 9);
    const __m256i lower = _mm256_or_si256(x, byte(0x20));
    return _mm256_or_si256(digit,
                           _mm256_or_si256(_mm256_cmpeq_epi8(lower, byte('w')), _mm256_cmpeq_epi8(lower, byte('x'))));
}

#if defined(__AVX512BW__)
inline std::uint64_t dials(__m512i x)
{
    auto set = [](int b) { return _mm512_set1_epi8(static_cast<char>(b)); };
    const __m512i lower = _mm512_or_si512(x, set(0x20));
    return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(x, set('0')), set(10)) | _mm512_cmpeq_epi8_mask(lower, set('w')) |
           _mm512_cmpeq_epi8_mask(lower, set('x'));
}
#endif

}  // namespace vector_bytes

}  // namespace
}  // namespace kadrix
