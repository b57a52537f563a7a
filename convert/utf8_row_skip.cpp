// Rows of a UTF-8 list's table that can give no entry: the portable
// version, eight bytes a step, and the choice of the version to run.
#include "convert/utf8_row_skip.h"

#include "convert/row_skip.h"

#include "convert/utf8_row_skip_rules.h"

namespace kadrix {

std::size_t skippable_utf8_rows_avx2(const std::uint8_t* bytes, std::size_t size);    // utf8_row_skip_avx2.cpp
std::size_t skippable_utf8_rows_avx512(const std::uint8_t* bytes, std::size_t size);  // utf8_row_skip_avx512.cpp

namespace {

using byte_words::equal;
using byte_words::gathered;
using byte_words::highs;
using byte_words::ones;

struct WordStep {
    static constexpr std::size_t width = 8;
    static utf8_rows::StepMarks marks(const std::uint8_t* p)
    {
        const std::uint64_t x = byte_words::load(p);
        // The high bit of each byte, and its next three bits moved there.
        const std::uint64_t b6 = x << 1, b5 = x << 2, b4 = x << 3;
        const std::uint64_t control = ~x & ~byte_words::low_bits_at_least(x, 0x20) & highs;
        const std::uint64_t continuation = x & ~b6 & highs;
        const std::uint64_t lead = x & b6 & highs;
        const std::uint64_t lead3 = lead & b5;
        const std::uint64_t bad = (lead3 & b4) | equal(x | ones, 0xC1) | equal(x, 0xE0) | equal(x, 0xED);
        return {gathered(control), gathered(continuation), gathered(lead), gathered(lead3), gathered(bad)};
    }
    // The bits set in bits, without an instruction the processor may lack.
    static std::size_t count(std::uint64_t bits)
    {
        bits -= (bits >> 1) & 0x5555555555555555;
        bits = (bits & 0x3333333333333333) + ((bits >> 2) & 0x3333333333333333);
        bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0F;
        return static_cast<std::size_t>((bits * ones) >> 56);
    }
};

std::size_t skippable_utf8_rows_portable(const std::uint8_t* bytes, std::size_t size)
{
    return utf8_rows::skip_lines<WordStep, utf8_rows::LinesOnly>(bytes, size);
}

struct Versions {
    Utf8RowSkipVersion all[3];
    std::size_t count = 0;
};

// What this processor runs, found once before main.
Versions supported_versions()
{
    Versions v;
    v.all[v.count++] = {"portable", skippable_utf8_rows_portable};
#if defined(KADRIX_ROW_SKIP_X86)
    __builtin_cpu_init();
    const bool bmi = __builtin_cpu_supports("bmi");
    if (__builtin_cpu_supports("avx2") && bmi)
        v.all[v.count++] = {"avx2", skippable_utf8_rows_avx2};
    if (__builtin_cpu_supports("avx512bw") && bmi)
        v.all[v.count++] = {"avx512", skippable_utf8_rows_avx512};
#endif
    return v;
}

const Versions versions = supported_versions();
const auto chosen = versions.all[versions.count - 1].skip;

}  // namespace

std::size_t skippable_utf8_rows(const std::uint8_t* bytes, std::size_t size)
{
    return row_skipping_on() ? chosen(bytes, size) : 0;
}

std::span<const Utf8RowSkipVersion> utf8_row_skip_versions() { return {versions.all, versions.count}; }

}  // namespace kadrix
