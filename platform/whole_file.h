// A file read whole before it is rewritten from what it held.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kadrix {

/// What reading a file whole found.
struct WholeFile {
    enum class Status { ok, missing, not_regular, failed };
    Status status = Status::failed;
    std::vector<std::uint8_t> bytes;  // the file's bytes, when ok
    std::optional<FileId> id;         // which file was read, when ok
    int error = 0;                    // the system's reason (an errno value), when failed
};

/// Reads the regular file at path (through symbolic links) whole, at most
/// limit bytes and one more, so that a longer file shows as longer. missing
/// when no file has that name; not_regular for anything else (a FIFO, a
/// device, a folder), which is neither read nor waited for, so that nothing
/// of it is taken away; failed when the system refuses.
WholeFile read_regular_file(const std::string& path, std::uint64_t limit);

}  // namespace kadrix
