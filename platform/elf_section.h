// Finding a section in the bytes of an ELF file (64-bit, little-endian).
#pragma once

#include "platform/executable.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kadrix {

/// Finds the section called name in file, the bytes of a 64-bit
/// little-endian ELF file, by its section headers and their name table.
/// Nothing when file is not such a file, when its headers or the name table
/// do not lie within it, when no section has that name, or when the first
/// one that has it stores no bytes (SHT_NOBITS) or does not lie within file.
/// Reads nothing outside file, whatever its headers say.
std::optional<FileSection> find_elf_section(std::span<const std::uint8_t> file, std::string_view name);

}  // namespace kadrix
