// The directory file's logic, the same on every system: the blocks, the
// marks of whole states, and what commit() and abandon() do for each way of
// writing. The system's own file (output_file_posix.cpp,
// output_file_windows.cpp) opens the output and supplies the steps.
#include "platform/output_file.h"

#include "platform/output_blocks.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace kadrix {

OutputFile::OutputFile(std::unique_ptr<State, StateEnd> state) : state_(std::move(state))
{
    OutputBlocks& s = blocks();
    if (s.way != OutputWay::stream)
        s.buf.reserve(output_block_size);
    s.mark.reserve(max_whole_start);
}

OutputFile::~OutputFile()
{
    OutputBlocks& s = blocks();
    if (!s.ended)
        abandon(s.mark, s.mark_length);
}

std::optional<FileId> OutputFile::target_id() const { return blocks().target; }

int OutputFile::error() const { return blocks().error; }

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

OutputFile::Status OutputFile::commit(std::span<const std::uint8_t> start, std::uint64_t length)
{
    OutputBlocks& s = blocks();
    if (s.ended)
        return Status::write_failed;
    s.ended = true;
    if (s.way == OutputWay::stream) {
        // The whole directory goes out in one piece, its start put first.
        bool ok = !s.failed;
        if (ok && start.size() <= s.buf.size() && length <= s.buf.size()) {
            std::copy(start.begin(), start.end(), s.buf.begin());
            s.buf.resize(static_cast<std::size_t>(length));
            ok = send_stream(s.buf);
        } else {
            ok = s.keep_error(EIO);
        }
        ok = close_output() && ok;
        return ok ? Status::ok : Status::write_failed;
    }
    const bool written = write_block();
    return s.way == OutputWay::in_place ? commit_in_place(written, start, length)
                                        : commit_replacement(written, start, length);
}

void OutputFile::abandon(std::span<const std::uint8_t> start, std::uint64_t length)
{
    OutputBlocks& s = blocks();
    if (s.ended)
        return;
    s.ended = true;
    if (s.way == OutputWay::in_place)
        abandon_in_place(start, length);
    else if (s.way == OutputWay::replace)
        abandon_replacement();
    release();
}

}  // namespace kadrix
