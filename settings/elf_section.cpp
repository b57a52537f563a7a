// Finding a section in the bytes of an ELF file (64-bit, little-endian).
#include "settings/executable_sections.h"

#include "text/little_endian.h"

#include <algorithm>

namespace kadrix {

namespace {

// The few fields of the ELF file header and section headers looked at.
constexpr std::uint8_t elf_magic[] = {0x7F, 'E', 'L', 'F'};
constexpr std::size_t ident_class = 4, ident_data = 5;
constexpr std::uint8_t class_64 = 2, data_little_endian = 1;

constexpr std::size_t file_header_size = 64;
namespace file_header_at {
constexpr std::size_t section_headers = 0x28;     // e_shoff, 8 bytes
constexpr std::size_t section_entry_size = 0x3A;  // e_shentsize, 2 bytes
constexpr std::size_t section_count = 0x3C;       // e_shnum, 2 bytes
constexpr std::size_t name_table_index = 0x3E;    // e_shstrndx, 2 bytes
}  // namespace file_header_at

constexpr std::size_t section_header_size = 64;
namespace section_header_at {
constexpr std::size_t name = 0x00;    // sh_name, 4 bytes: offset in the name table
constexpr std::size_t type = 0x04;    // sh_type, 4 bytes
constexpr std::size_t offset = 0x18;  // sh_offset, 8 bytes
constexpr std::size_t size = 0x20;    // sh_size, 8 bytes
}  // namespace section_header_at

constexpr std::uint32_t type_no_bits = 8;  // SHT_NOBITS: takes no room in the file

// The size bytes at offset in file, or nothing when they do not all lie in it.
std::optional<std::span<const std::uint8_t>> bytes_within(std::span<const std::uint8_t> file, std::uint64_t offset,
                                                          std::uint64_t size)
{
    if (offset > file.size() || size > file.size() - offset)
        return std::nullopt;
    return file.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
}

// The name at offset at in the name table, up to its terminating zero byte;
// nothing when it starts outside the table or runs to its end.
std::optional<std::string_view> name_at(std::span<const std::uint8_t> names, std::uint64_t at)
{
    if (at >= names.size())
        return std::nullopt;
    auto rest = names.subspan(static_cast<std::size_t>(at));
    auto zero = std::find(rest.begin(), rest.end(), std::uint8_t{0});
    if (zero == rest.end())
        return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(rest.data()), static_cast<std::size_t>(zero - rest.begin()));
}

}  // namespace

std::optional<FileSection> find_elf_section(std::span<const std::uint8_t> file, std::string_view name)
{
    if (file.size() < file_header_size || !std::equal(std::begin(elf_magic), std::end(elf_magic), file.begin()) ||
        file[ident_class] != class_64 || file[ident_data] != data_little_endian)
        return std::nullopt;
    const std::uint64_t headers_at = le_number(file, file_header_at::section_headers, 8);
    const std::uint64_t header_size = le_number(file, file_header_at::section_entry_size, 2);
    const std::uint64_t count = le_number(file, file_header_at::section_count, 2);
    const std::uint64_t names_index = le_number(file, file_header_at::name_table_index, 2);
    if (header_size != section_header_size || count == 0 || names_index >= count)
        return std::nullopt;
    const auto headers = bytes_within(file, headers_at, count * section_header_size);
    if (!headers)
        return std::nullopt;
    auto header = [&](std::uint64_t i) {
        return headers->subspan(static_cast<std::size_t>(i * section_header_size), section_header_size);
    };

    const auto names_header = header(names_index);
    if (le_number(names_header, section_header_at::type, 4) == type_no_bits)
        return std::nullopt;
    const auto names = bytes_within(file, le_number(names_header, section_header_at::offset, 8),
                                    le_number(names_header, section_header_at::size, 8));
    if (!names)
        return std::nullopt;

    for (std::uint64_t i = 0; i < count; ++i) {
        const auto h = header(i);
        if (name_at(*names, le_number(h, section_header_at::name, 4)) != name)
            continue;
        const std::uint64_t offset = le_number(h, section_header_at::offset, 8);
        const std::uint64_t size = le_number(h, section_header_at::size, 8);
        if (le_number(h, section_header_at::type, 4) == type_no_bits || !bytes_within(file, offset, size))
            return std::nullopt;
        return FileSection{offset, size};
    }
    return std::nullopt;
}

}  // namespace kadrix
