// Rows of a UTF-8 list's table that can give no entry: the AVX-512 version.
// The classes of a block of 64 bytes are found by one compare each, straight
// into a mask, where AVX2 needs two steps of 32 and joins them; the lines
// taken one at a time are the AVX2 version's. Compiled with -mavx512bw; see
// row_skip_rules.h for why nothing here may be shared with other files.
#include "convert/utf8_row_skip_avx2.h"

namespace kadrix {

namespace {

struct Avx512Classes {
    static constexpr bool blocks = true;
    static utf8_rows::ByteClasses of(const std::uint8_t* p)
    {
        auto load = [](const std::uint8_t* at) { return _mm512_loadu_si512(at); };
        auto set = [](int b) { return _mm512_set1_epi8(static_cast<char>(b)); };
        auto eq = [set](__m512i v, int b) -> std::uint64_t { return _mm512_cmpeq_epi8_mask(v, set(b)); };
        auto at_least = [set](__m512i v, int b) -> std::uint64_t { return _mm512_cmpge_epu8_mask(v, set(b)); };
        const __m512i x = load(p), next = load(p + 1), after = load(p + 2);
        const std::uint64_t box = eq(x, 0xE2) & eq(next, 0x94);
        utf8_rows::ByteClasses c{};
        c.control = _mm512_cmplt_epu8_mask(x, set(0x20));
        c.line_feed = eq(x, list_format::lf);
        c.cr_lf = eq(x, list_format::cr) & eq(next, list_format::lf);
        c.space = eq(x, ' ');
        c.bar = eq(x, list_format::bar);
        c.arrow = eq(x, list_format::arrow);
        c.dial = vector_bytes::dials(x);
        c.vertical = box & eq(after, 0x82);
        c.bottom_left = box & eq(after, 0x94);
        c.continuation = _mm512_cmplt_epi8_mask(x, set(0xC0));  // 80-BF, below C0 as signed bytes
        c.lead = at_least(x, 0xC0);
        c.lead3 = at_least(x, 0xE0);
        c.bad = at_least(x, 0xF0) | eq(_mm512_or_si512(x, set(1)), 0xC1) | eq(x, 0xE0) | eq(x, 0xED);
        return c;
    }
};

}  // namespace

std::size_t skippable_utf8_rows_avx512(const std::uint8_t* bytes, std::size_t size)
{
    return utf8_rows::skip_lines<Avx2Step, Avx512Classes>(bytes, size);
}

}  // namespace kadrix
