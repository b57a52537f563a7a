// Rows of the list's table that can give no entry: the portable version of
// both encodings, and the one place that asks the processor which versions
// it runs.
#include "convert/row_skip.h"

#include "convert/row_skip_rules.h"
#include "convert/utf8_row_skip_rules.h"
#include "text/byte_words.h"

#if defined(KADRIX_ROW_SKIP_X86)
#include "convert/vector_bytes.h"
#endif

namespace kadrix {

#if defined(KADRIX_ROW_SKIP_X86)
constinit const SplatRows splat_rows = [] {
    SplatRows s{};
    for (std::size_t b = 0; b < 256; ++b)
        for (std::uint8_t& lane : s.rows[b])
            lane = static_cast<std::uint8_t>(b);
    return s;
}();
#endif

// The vector versions, each file compiled for its instruction set.
std::size_t skippable_rows_sse2(const std::uint8_t* bytes, std::size_t size);       // row_skip_sse2.cpp
std::size_t skippable_utf8_rows_sse2(const std::uint8_t* bytes, std::size_t size);  // row_skip_sse2.cpp
std::size_t skippable_rows_avx2(const std::uint8_t* bytes, std::size_t size);       // row_skip_avx2.cpp
std::size_t skippable_utf8_rows_avx2(const std::uint8_t* bytes, std::size_t size);  // row_skip_avx2.cpp

namespace {

std::size_t portable_rows(const std::uint8_t* bytes, std::size_t size)
{
    return row_skip::skip_rows<byte_words::Lanes>(bytes, size);
}

std::size_t portable_utf8_rows(const std::uint8_t* bytes, std::size_t size)
{
    return utf8_rows::skip_rows<byte_words::Lanes>(bytes, size);
}

std::size_t no_rows(const std::uint8_t*, std::size_t) { return 0; }

struct Versions {
    RowSkipper all[3];
    std::size_t count = 0;
};

// What this processor runs, found once before main.
Versions supported_versions()
{
    Versions v;
    v.all[v.count++] = {RowSkipVersion::portable, "portable", portable_rows, portable_utf8_rows};
#if defined(KADRIX_ROW_SKIP_X86)
    // Every x86-64 processor has SSE2. The AVX2 file is compiled for BMI1 too
    // (andn, blsi), which every processor with AVX2 has.
    v.all[v.count++] = {RowSkipVersion::sse2, "sse2", skippable_rows_sse2, skippable_utf8_rows_sse2};
    __builtin_cpu_init();  // runs before main: the processor is not yet known
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi"))
        v.all[v.count++] = {RowSkipVersion::avx2, "avx2", skippable_rows_avx2, skippable_utf8_rows_avx2};
#endif
    return v;
}

const Versions versions = supported_versions();
const RowSkipper no_skipping{RowSkipVersion::none, "none", no_rows, no_rows};

// The version in use: the fastest, the last one supported, unless a test
// chose another.
const RowSkipper* in_use = &versions.all[versions.count - 1];
auto rows_in_use = in_use->rows;
auto utf8_rows_in_use = in_use->utf8_rows;

}  // namespace

std::size_t skippable_rows(const std::uint8_t* bytes, std::size_t size) { return rows_in_use(bytes, size); }

std::size_t skippable_utf8_rows(const std::uint8_t* bytes, std::size_t size) { return utf8_rows_in_use(bytes, size); }

std::span<const RowSkipper> row_skippers() { return {versions.all, versions.count}; }

bool use_row_skip_version(RowSkipVersion version)
{
    const RowSkipper* chosen = version == RowSkipVersion::none ? &no_skipping : nullptr;
    for (const RowSkipper& v : row_skippers())
        if (v.version == version)
            chosen = &v;
    if (chosen == nullptr)
        return false;
    in_use = chosen;
    rows_in_use = chosen->rows;
    utf8_rows_in_use = chosen->utf8_rows;
    return true;
}

RowSkipVersion row_skip_version_in_use() { return in_use->version; }

}  // namespace kadrix
