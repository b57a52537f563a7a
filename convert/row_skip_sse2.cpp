// Rows of the list's table that can give no entry, in both encodings: the
// SSE2 version, sixteen bytes a step. Compiled with -msse2; see row_skip_rules.h
// for why nothing here may be shared with other files.
#include "convert/row_skip_rules.h"
#include "convert/utf8_row_skip_rules.h"
#include "convert/vector_bytes.h"

namespace kadrix {

std::size_t skippable_rows_sse2(const std::uint8_t* bytes, std::size_t size)
{
    return row_skip::skip_rows<vector_bytes::Sse2>(bytes, size);
}

std::size_t skippable_utf8_rows_sse2(const std::uint8_t* bytes, std::size_t size)
{
    return utf8_rows::skip_rows<vector_bytes::Sse2>(bytes, size);
}

}  // namespace kadrix
