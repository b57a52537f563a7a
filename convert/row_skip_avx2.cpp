// Rows of the list's table that can give no entry: the AVX2 version, 32
// bytes a step. Compiled with -mavx2; see row_skip_rules.h for why nothing
// here may be shared with other files.
#include "convert/row_skip_avx2.h"

namespace kadrix {

std::size_t skippable_rows_avx2(const std::uint8_t* bytes, std::size_t size)
{
    return row_skip::skip_rows<Avx2Scan>(bytes, size);
}

}  // namespace kadrix
