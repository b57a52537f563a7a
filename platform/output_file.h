// The directory file of a conversion: replaced whole, written in place, or sent down a stream.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace kadrix {

struct OutputBlocks;

/// The output of one conversion. Opening it chooses how the file is written:
///
/// - replaced: a regular file with no other name, or a name that does not
///   exist yet, is written to a new temporary file in the folder of the file
///   (for a symbolic link, of its target), and commit() renames that over it.
///   Until then the file itself is never touched; every other way out, and
///   SIGINT, SIGTERM, SIGHUP and SIGQUIT, remove the temporary file. The
///   temporary file is locked while it lives; the opening removes those of
///   earlier runs of the same name that nobody holds (left by SIGKILL, say).
///   A rename the system still refuses at the end (EPERM, EBUSY, EXDEV) is
///   followed by writing the finished file in place from the temporary one.
/// - in place: a regular file with other hard links, in a folder this user
///   may not write, one that cannot be renamed over (a sticky folder and
///   another user's file, a mount point), or a block device, is written
///   where it is. Its start and length are set again after each block that
///   reaches it, and when one of those signals ends the program, so that it
///   always holds the latest state marked whole; before the first of them
///   has reached it, the bytes of the old file that the blocks cover are
///   kept to be put back, so that until then it is the old file.
/// - streamed: an output that cannot seek (a FIFO, a character device) gets
///   all the bytes in one piece at commit(), its start already in place; they
///   are held in memory until then.
///
/// At most one output exists at a time.
class OutputFile final : public ByteSink {
public:
    enum class Status { ok, write_failed, rename_failed };

    /// Opens the output at path; nothing when the system refuses (no such
    /// folder, a folder as the name, a file this user may not write), its
    /// reason (an errno value) then in *error when given.
    static std::unique_ptr<OutputFile> open(const std::string& path, int* error = nullptr);
    ~OutputFile() override;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    /// The file that is replaced or written, when it existed before the run.
    std::optional<FileId> target_id() const;

    /// 1 when standard output is this output (the same file, pipe, FIFO,
    /// socket or device), 2 when standard error is, 3 when the output is a
    /// terminal under another name, 0 otherwise. The null device is shared
    /// by anyone: 0.
    int shared_standard_stream() const;

    /// The system's reason (an errno value) for the first write, cut, flush,
    /// close or rename of this output that failed; 0 while none has.
    int error() const;

    bool write(std::span<const std::uint8_t> bytes) override;
    bool flush() override;
    std::uint64_t bytes_stored() const override;
    void mark_whole(std::span<const std::uint8_t> start) override;

    /// Ends the output with a file to keep: puts start at its beginning, cuts
    /// it to length bytes, flushes it to disk and, for a replacement, gives it
    /// the old file's mode (and owner, when the program may), renames it over
    /// the file and flushes the folder. write_failed when a write, the cut or
    /// the flush failed (a replacement then leaves the file as it was),
    /// rename_failed when only the rename did.
    [[nodiscard]] Status commit(std::span<const std::uint8_t> start, std::uint64_t length);

    /// Ends the output with nothing to keep: a replacement's temporary file is
    /// removed and the file left byte for byte as it was; a stream gets
    /// nothing; a file written in place is left untouched when nothing reached
    /// it yet, and else given start and cut to length, as commit() would.
    void abandon(std::span<const std::uint8_t> start, std::uint64_t length);

    struct State;
    /// Deletes a State; defined in the system's file, where State is complete.
    struct StateEnd {
        void operator()(State* state) const;
    };

private:
    explicit OutputFile(std::unique_ptr<State, StateEnd> state);

    // The steps each system's file supplies; output_file.cpp decides when.
    OutputBlocks& blocks();  // the part of the state that is the same everywhere
    const OutputBlocks& blocks() const;
    bool write_block();                                     // hands the block filled so far to the system
    bool send_stream(std::span<const std::uint8_t> bytes);  // a stream's bytes in one write
    bool close_output();                                    // the file or stream closed, its failure kept
    // The end of a file in place or of a replacement, the last block handed
    // over already (written: it and all before it reached the file).
    Status commit_in_place(bool written, std::span<const std::uint8_t> start, std::uint64_t length);
    Status commit_replacement(bool written, std::span<const std::uint8_t> start, std::uint64_t length);
    void abandon_in_place(std::span<const std::uint8_t> start, std::uint64_t length);
    void abandon_replacement();
    void release();  // lets go of the file and of the cleanup on signals

    std::unique_ptr<State, StateEnd> state_;
};

}  // namespace kadrix
