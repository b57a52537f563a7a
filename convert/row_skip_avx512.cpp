// Rows of the list's table that can give no entry: the AVX-512 version. The
// marks of a block of 64 bytes are found by one compare each, straight into
// a mask, where AVX2 needs two steps of 32 and joins them; the lines taken
// one at a time are the AVX2 version's. Compiled with -mavx512bw; see
// row_skip_rules.h for why nothing here may be shared with other files.
#include "convert/row_skip_avx2.h"

namespace kadrix {

namespace {

struct Avx512Scan : Avx2Scan {
    static row_skip::Marks marks(const std::uint8_t* p)
    {
        const __m512i x = _mm512_loadu_si512(p);
        auto set = [](int b) { return _mm512_set1_epi8(static_cast<char>(b)); };
        auto eq = [&](int b) -> std::uint64_t { return _mm512_cmpeq_epi8_mask(x, set(b)); };
        return {_mm512_cmplt_epu8_mask(x, set(0x20)),
                ~eq(' '),
                eq(list_format::box_vertical) | eq(list_format::bar),
                vector_bytes::dials(x),
                eq(row_skip::lf),
                eq(row_skip::cr),
                eq(list_format::arrow),
                eq(list_format::bottom_left)};
    }
};

}  // namespace

std::size_t skippable_rows_avx512(const std::uint8_t* bytes, std::size_t size)
{
    return row_skip::skip_rows<Avx512Scan>(bytes, size);
}

}  // namespace kadrix
