// Reads and writes on file descriptors that go on through EINTR, for the platform code.
#pragma once

#include "platform/result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kadrix {

/// One read of at most n bytes: how many came, 0 at the end, -1 on an error.
long read_some(int fd, void* buf, std::size_t n);

/// Reads from fd to its end and adds the bytes to bytes. False on a read
/// error, with errno telling why.
bool read_to_end(int fd, std::vector<std::uint8_t>& bytes);

/// Reads at offset at until buf is full or the file ends: how many bytes.
Result<std::size_t> read_fully_at(int fd, std::uint64_t at, std::span<std::uint8_t> buf);

/// Writes every byte, at the file's current position or, when given, at the
/// offset at (the position then stays). Bytes that went out before a failure
/// are added to *written when it is given. False when not all went out,
/// with errno telling why.
bool write_fully(int fd, std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> at = std::nullopt,
                 std::uint64_t* written = nullptr);

}  // namespace kadrix
