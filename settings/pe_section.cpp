// Finding a section in the bytes of a PE file (x86-64).
#include "settings/executable_sections.h"

#include "text/little_endian.h"

#include <algorithm>

namespace kadrix {

namespace {

// The MS-DOS header ("MZ", and at 0x3C the offset of "PE\0\0"), the COFF
// header, the optional header, then 40 bytes per section.
constexpr std::size_t dos_header_size = 0x40;
constexpr std::size_t pe_offset_at = 0x3C;  // 4 bytes
constexpr std::uint8_t pe_signature[] = {'P', 'E', 0, 0};

constexpr std::uint16_t machine_amd64 = 0x8664;
constexpr std::size_t coff_header_size = 20;
namespace coff_header_at {
constexpr std::size_t machine = 0;         // 2 bytes
constexpr std::size_t section_count = 2;   // 2 bytes
constexpr std::size_t optional_size = 16;  // 2 bytes: the optional header's
}  // namespace coff_header_at

constexpr std::size_t section_header_size = 40;
constexpr std::size_t section_name_size = 8;
namespace section_header_at {
constexpr std::size_t name = 0;          // 8 bytes, padded with zero bytes
constexpr std::size_t virtual_size = 8;  // 4 bytes
constexpr std::size_t raw_size = 16;     // 4 bytes: stored, padded to the file alignment
constexpr std::size_t raw_at = 20;       // 4 bytes
}  // namespace section_header_at

}  // namespace

std::optional<FileSection> find_pe_section(std::span<const std::uint8_t> file, std::string_view name)
{
    if (name.size() > section_name_size || file.size() < dos_header_size || file[0] != 'M' || file[1] != 'Z')
        return std::nullopt;
    const std::uint64_t pe_at = le_number(file, pe_offset_at, 4);
    if (pe_at + sizeof pe_signature + coff_header_size > file.size() ||
        !std::equal(std::begin(pe_signature), std::end(pe_signature),
                    file.begin() + static_cast<std::ptrdiff_t>(pe_at)))
        return std::nullopt;
    const auto coff = file.subspan(static_cast<std::size_t>(pe_at) + sizeof pe_signature, coff_header_size);
    if (le_number(coff, coff_header_at::machine, 2) != machine_amd64)
        return std::nullopt;
    const std::uint64_t section_count = le_number(coff, coff_header_at::section_count, 2);
    const std::uint64_t headers_at =
        pe_at + sizeof pe_signature + coff_header_size + le_number(coff, coff_header_at::optional_size, 2);
    if (headers_at + section_count * section_header_size > file.size())
        return std::nullopt;

    std::uint8_t padded[section_name_size] = {};
    std::copy(name.begin(), name.end(), padded);
    for (std::uint64_t i = 0; i < section_count; ++i) {
        const auto sh =
            file.subspan(static_cast<std::size_t>(headers_at + i * section_header_size), section_header_size);
        // The name is padded with zero bytes, unterminated when it is 8 long.
        if (!std::equal(std::begin(padded), std::end(padded), sh.begin() + section_header_at::name))
            continue;
        const std::uint64_t virtual_size = le_number(sh, section_header_at::virtual_size, 4);
        const std::uint64_t raw_size = le_number(sh, section_header_at::raw_size, 4);
        const std::uint64_t raw_at = le_number(sh, section_header_at::raw_at, 4);
        // The stored bytes are padded to the file alignment; the section
        // itself is its virtual size when that is smaller.
        const std::uint64_t size = virtual_size != 0 && virtual_size < raw_size ? virtual_size : raw_size;
        if (raw_size == 0 || raw_at == 0 || raw_at + size > file.size())
            return std::nullopt;  // not stored in the file, or not within it
        return FileSection{raw_at, size};
    }
    return std::nullopt;
}

}  // namespace kadrix
