// The own executable on Windows: GetModuleFileNameW and the PE section headers.
#include "platform/executable.h"

#include "platform/wide_windows.h"

#include <cstring>
#include <vector>

namespace kadrix {

std::string own_path()
{
    // The buffer grows until the whole path fits (long paths pass MAX_PATH).
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0)
            return {};
        if (n < buf.size())
            return utf8_from_wide(std::wstring_view(buf.data(), n));
        if (buf.size() >= 32768)
            return {};
        buf.resize(buf.size() * 2);
    }
}

namespace {

constexpr std::uint16_t machine_amd64 = 0x8664;
constexpr std::size_t coff_header_size = 20;
constexpr std::size_t section_header_size = 40;
constexpr std::size_t section_name_size = 8;
constexpr std::uint16_t max_sections = 96;

bool read_at(HANDLE h, void* buf, std::size_t n, std::uint64_t offset)
{
    auto* p = static_cast<std::uint8_t*>(buf);
    while (n > 0) {
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(offset);
        where.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(h, p, static_cast<DWORD>(n), &got, &where) || got == 0)
            return false;
        p += got;
        n -= got;
        offset += got;
    }
    return true;
}

std::uint16_t u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32_at(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

std::optional<FileSection> find_file_section(const std::string& path, const char* name)
{
    std::size_t name_length = std::strlen(name);
    // Only a name held whole in the section header is looked for: longer
    // names live in the COFF string table, which stripping removes.
    if (name_length > section_name_size)
        return std::nullopt;
    UniqueHandle file(CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK)
        return std::nullopt;

    // The MS-DOS header: "MZ", and at 0x3C the offset of the PE signature.
    std::uint8_t dos[64];
    if (!read_at(file.get(), dos, sizeof dos, 0) || dos[0] != 'M' || dos[1] != 'Z')
        return std::nullopt;
    const std::uint32_t pe_at = u32_at(dos + 0x3C);
    std::uint8_t pe[4 + coff_header_size];
    if (!read_at(file.get(), pe, sizeof pe, pe_at) || std::memcmp(pe, "PE\0\0", 4) != 0)
        return std::nullopt;
    const std::uint8_t* coff = pe + 4;
    const std::uint16_t machine = u16_at(coff);
    const std::uint16_t section_count = u16_at(coff + 2);
    const std::uint16_t optional_size = u16_at(coff + 16);
    if (machine != machine_amd64 || section_count == 0 || section_count > max_sections)
        return std::nullopt;

    std::vector<std::uint8_t> headers(std::size_t{section_count} * section_header_size);
    if (!read_at(file.get(), headers.data(), headers.size(), std::uint64_t{pe_at} + sizeof pe + optional_size))
        return std::nullopt;
    for (std::uint16_t i = 0; i < section_count; ++i) {
        const std::uint8_t* sh = headers.data() + std::size_t{i} * section_header_size;
        // The name is padded with zero bytes, unterminated when it is 8 long.
        char padded[section_name_size] = {};
        std::memcpy(padded, name, name_length);
        if (std::memcmp(sh, padded, section_name_size) != 0)
            continue;
        const std::uint32_t virtual_size = u32_at(sh + 8);
        const std::uint32_t raw_size = u32_at(sh + 16);
        const std::uint32_t raw_at = u32_at(sh + 20);
        if (raw_size == 0 || raw_at == 0)
            return std::nullopt;  // not stored in the file
        // The stored bytes are padded to the file alignment; the section
        // itself is its virtual size when that is smaller.
        std::uint32_t size = virtual_size != 0 && virtual_size < raw_size ? virtual_size : raw_size;
        return FileSection{raw_at, size};
    }
    return std::nullopt;
}

}  // namespace kadrix
