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
    /// Writes bytes again at offset 0 (the directory header).
    [[nodiscard]] virtual bool write_at_start(std::span<const std::uint8_t> bytes) = 0;
    /// Bytes that reached the file so far, counted from its start.
    virtual std::uint64_t bytes_stored() const = 0;
    /// Hands everything written to the system, cuts the file to length
    /// bytes and closes it; false when any of that failed.
    [[nodiscard]] virtual bool finish(std::uint64_t length) = 0;
};

}  // namespace kadrix
