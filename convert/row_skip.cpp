// Rows of the list's table that can give no entry: the portable version and
// the choice of the version to run.
#include "convert/row_skip.h"

#include "convert/row_skip_rules.h"

namespace kadrix {

std::size_t skippable_rows_sse2(const std::uint8_t* bytes, std::size_t size);    // row_skip_sse2.cpp
std::size_t skippable_rows_avx2(const std::uint8_t* bytes, std::size_t size);    // row_skip_avx2.cpp
std::size_t skippable_rows_avx512(const std::uint8_t* bytes, std::size_t size);  // row_skip_avx512.cpp

namespace {

std::size_t skippable_rows_portable(const std::uint8_t* bytes, std::size_t size)
{
    return row_skip::skip_rows<row_skip::PortableScan>(bytes, size);
}

struct Versions {
    RowSkipVersion all[4];
    std::size_t count = 0;
};

// What this processor runs, found once before main.
Versions supported_versions()
{
    Versions v;
    v.all[v.count++] = {"portable", skippable_rows_portable};
#if defined(KADRIX_ROW_SKIP_X86)
    __builtin_cpu_init();  // runs before main: the processor is not yet known
    if (__builtin_cpu_supports("sse2"))
        v.all[v.count++] = {"sse2", skippable_rows_sse2};
    const bool bmi = __builtin_cpu_supports("bmi");
    if (__builtin_cpu_supports("avx2") && bmi)
        v.all[v.count++] = {"avx2", skippable_rows_avx2};
    if (__builtin_cpu_supports("avx512bw") && bmi)
        v.all[v.count++] = {"avx512", skippable_rows_avx512};
#endif
    return v;
}

const Versions versions = supported_versions();
// The last one supported is the fastest.
const auto chosen = versions.all[versions.count - 1].skip;

bool skipping = true;

}  // namespace

void set_row_skipping(bool on) { skipping = on; }
bool row_skipping_on() { return skipping; }

std::size_t skippable_rows(const std::uint8_t* bytes, std::size_t size) { return skipping ? chosen(bytes, size) : 0; }

std::span<const RowSkipVersion> row_skip_versions() { return {versions.all, versions.count}; }

}  // namespace kadrix
