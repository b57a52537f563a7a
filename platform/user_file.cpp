// What the user's files do the same way on every system, over the steps
// that each system's file supplies.
#include "platform/user_file.h"

#include <algorithm>

namespace kadrix {

Result<std::vector<std::uint8_t>> OpenFile::read_all(std::uint64_t limit)
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[64 * 1024];
    for (;;) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, limit + 1 - bytes.size()));
        if (want == 0)
            return bytes;
        Result<std::size_t> got = read_at(bytes.size(), std::span(buf, want));
        if (!got)
            return Failure{got.error()};
        if (*got == 0)
            return bytes;
        bytes.insert(bytes.end(), buf, buf + *got);
    }
}

}  // namespace kadrix
