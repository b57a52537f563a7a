// The directory file's blocks, the same on every system; the system's own
// file (output_file_posix.cpp, output_file_windows.cpp) writes them.
#include "platform/output_file.h"

#include "platform/output_blocks.h"

#include <algorithm>

namespace kadrix {

bool OutputFile::write(std::span<const std::uint8_t> bytes)
{
    OutputBlocks& s = blocks();
    if (s.failed || s.ended)
        return false;
    // A stream is held whole until the commit; a file gets blocks.
    if (s.way != OutputWay::stream && s.buf.size() + bytes.size() > output_block_size && !write_block())
        return false;
    s.buf.insert(s.buf.end(), bytes.begin(), bytes.end());
    return true;
}

bool OutputFile::flush()
{
    OutputBlocks& s = blocks();
    if (s.way == OutputWay::stream)
        return !s.failed;
    return write_block();
}

std::uint64_t OutputFile::bytes_stored() const
{
    const OutputBlocks& s = blocks();
    return s.way == OutputWay::stream ? s.buf.size() : s.stored;
}

void OutputFile::mark_whole(std::span<const std::uint8_t> start)
{
    OutputBlocks& s = blocks();
    // A replacement keeps its marks too: should its rename be refused at the
    // end, it is written in place from its temporary file, state by state.
    if (s.way == OutputWay::stream)
        return;
    s.mark.assign(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(std::min(start.size(), max_whole_start)));
    s.mark_length = s.stored + s.buf.size();
}

}  // namespace kadrix
