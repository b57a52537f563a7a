// Streams of raw bytes: where the list's bytes come from, where the directory's go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kadrix {

/// A source of raw bytes: read() fills at most n bytes and returns how many,
/// 0 at the end, or -1 on a read error.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual long read(std::uint8_t* buf, std::size_t n) = 0;
};

/// Where the directory's bytes go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    /// Appends bytes; false when they could not all be written.
    [[nodiscard]] virtual bool write(std::span<const std::uint8_t> bytes) = 0;
    /// Hands every byte written so far to the system; false when not all went.
    [[nodiscard]] virtual bool flush() = 0;
    /// Bytes that reached the file so far, counted from its start.
    virtual std::uint64_t bytes_stored() const = 0;
    /// Tells that the bytes written so far make a whole file once start (at
    /// most max_whole_start bytes) stands in place of their first bytes. A
    /// file that cannot be replaced whole is brought back to the latest such
    /// state that reached it, even when a signal ends the program.
    virtual void mark_whole(std::span<const std::uint8_t> start) = 0;
};

/// The longest start that mark_whole takes.
constexpr std::size_t max_whole_start = 64;

}  // namespace kadrix
