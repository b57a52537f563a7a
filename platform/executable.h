// The running program's own executable file: its path and its sections.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kadrix {

/// The full path of the running program's executable file, or an empty text
/// when the system does not tell it.
std::string own_path();

struct FileSection {
    std::uint64_t offset;  // byte offset of the section's contents in the file
    std::uint64_t size;
};

/// Finds the section called name in the executable file at path by reading
/// its section headers. Nothing when the file cannot be read, is not an
/// executable of this machine's kind, or has no such section stored in it.
std::optional<FileSection> find_file_section(const std::string& path, const char* name);

}  // namespace kadrix
