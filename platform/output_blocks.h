// The output file's state that is the same on every system: the way it is
// written, the block being filled, what reached the file, the start last
// marked whole, the reason of the first failure. Each system's output file
// (output_file_posix.cpp, output_file_windows.cpp) extends it with its own
// handles and undo state, and supplies the steps output_file.cpp calls.
#pragma once

#include "platform/files.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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
    std::optional<FileId> target;  // the file replaced or written, when it existed
    int error = 0;                 // the reason (an errno value) of the first call that failed
    bool touched = false;          // a write reached (or tried to reach) a file in place

    /// True when a start and a cut to length make a file of bytes that all
    /// reached it: the cut never makes the file longer than what was written.
    bool covers(std::span<const std::uint8_t> start, std::uint64_t length) const
    {
        return length <= std::max<std::uint64_t>(stored, start.size());
    }

    /// Keeps why (an errno value; 0 counts as EIO) as the reason, unless one
    /// is kept already; false, for the caller to return.
    bool keep_error(int why)
    {
        if (error == 0)
            error = why != 0 ? why : EIO;
        return false;
    }
};

}  // namespace kadrix
