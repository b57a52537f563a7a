// The directory's bytes on their way to the output file, the same on every
// system: the block being filled, what reached the file, the start last
// marked whole. Each system's output file holds one and writes the blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kadrix {

/// How the output is written: a new file renamed over the old one, the old
/// file itself, or a stream that gets everything in one write at the end.
enum class OutputWay { replace, in_place, stream };

/// Bytes are handed to the system a block at a time.
constexpr std::size_t output_block_size = 64 * 1024;

struct OutputBlocks {
    OutputWay way = OutputWay::stream;
    std::vector<std::uint8_t> buf;  // a stream's whole directory, a file's next block
    std::uint64_t stored = 0;       // bytes the system has taken, from offset 0
    bool failed = false;
    bool ended = false;
    std::vector<std::uint8_t> mark;  // the latest start marked whole, in place
    std::uint64_t mark_length = 0;
};

}  // namespace kadrix
