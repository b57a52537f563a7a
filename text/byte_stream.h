// Streams of raw bytes: where the list's bytes come from, where the directory's go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kadrix {

/// A source of raw bytes: read() fills at most n bytes and returns how many,
/// 0 at the end, or -1 on a read error.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual long read(std::uint8_t* buf, std::size_t n) = 0;
};

/// Where the directory's bytes go, one after another.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    /// Appends bytes; false when they could not all be written.
    [[nodiscard]] virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

/// Bytes gathered in memory: a directory held whole until it is written.
class ByteBuffer final : public ByteSink {
public:
    bool write(std::span<const std::uint8_t> more) override
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return true;
    }

    std::vector<std::uint8_t> bytes;
};

}  // namespace kadrix
