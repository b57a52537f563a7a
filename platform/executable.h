// The running program's own executable file: its path, its bytes and its sections.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kadrix {

/// The full path of the running program's executable file, or an empty text
/// when the system does not tell it.
std::string own_path();

/// The whole contents of the executable file at path, read once. Nothing
/// when the file cannot be opened or read, or is not a regular file.
std::optional<std::vector<std::uint8_t>> read_executable(const std::string& path);

/// When this user may not replace the executable at path (it or its folder
/// is not theirs to write), the line for standard error that says why and
/// how to configure a copy of their own instead, in this system's commands:
/// "PATH: REASON; to keep settings of your own, copy it: COMMANDS, then run
/// COPY /C". Empty when the permissions allow it or say nothing.
std::string own_copy_advice(const std::string& path);

/// Where a section's contents lie in an executable file.
struct FileSection {
    std::uint64_t offset;  // byte offset of the section's contents in the file
    std::uint64_t size;
};

/// Finds the section called name in image, the bytes of an executable file
/// of this system's kind. Nothing when image is not such a file, has no
/// section of that name, or does not hold the section's contents whole; a
/// section found lies within image.
std::optional<FileSection> find_section(std::span<const std::uint8_t> image, std::string_view name);

}  // namespace kadrix
