// Finding a section in the bytes of an executable file, ELF or PE: where
// the settings block lies in the program's own file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kadrix {

/// Where a section's contents lie in an executable file.
struct FileSection {
    std::uint64_t offset;  // byte offset of the section's contents in the file
    std::uint64_t size;
};

/// Finds the section called name in file, the bytes of a 64-bit
/// little-endian ELF file, by its section headers and their name table.
/// Nothing when file is not such a file, when its headers or the name table
/// do not lie within it, when no section has that name, or when the first
/// one that has it stores no bytes (SHT_NOBITS) or does not lie within file.
/// Reads nothing outside file, whatever its headers say.
std::optional<FileSection> find_elf_section(std::span<const std::uint8_t> file, std::string_view name);

/// Finds the section called name in file, the bytes of a PE file for
/// x86-64, by its section headers. Only a name held whole in a section
/// header (8 bytes at most) is found: longer names live in the COFF string
/// table, which stripping removes. Nothing when file is not such a file,
/// when its headers do not lie within it, when no section has that name, or
/// when the first one that has it stores no bytes or does not lie within
/// file. The size is the section's own (its virtual size) when that is
/// smaller than the bytes stored for it. Reads nothing outside file.
std::optional<FileSection> find_pe_section(std::span<const std::uint8_t> file, std::string_view name);

}  // namespace kadrix
