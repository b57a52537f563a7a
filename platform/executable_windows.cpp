// The own executable on Windows: GetModuleFileNameW, the PE section headers,
// and the way to a copy of the user's own.
#include "platform/executable.h"

#include "platform/process.h"
#include "platform/wide_windows.h"

#include <cerrno>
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

std::string own_copy_advice(const std::string& path)
{
    const std::size_t sep = path.find_last_of("\\/");
    if (path.empty() || sep == std::string::npos)
        return {};
    const DWORD attributes = GetFileAttributesW(wide_from_utf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return {};
    int error = 0;
    if (attributes & FILE_ATTRIBUTE_READONLY) {
        error = EACCES;
    } else {
        // Whether the folder takes a new file: one made and removed at once.
        wchar_t probe[MAX_PATH + 1];
        if (GetTempFileNameW(wide_from_utf8(path.substr(0, sep + 1)).c_str(), L"kdx", 0, probe) != 0)
            DeleteFileW(probe);
        else
            error = errno_from_win32(GetLastError());
    }
    if (error != EACCES)
        return {};
    // A folder of the user's own, as Windows installs programs for one user.
    std::wstring local(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", local.data(), static_cast<DWORD>(local.size()));
    const std::string folder = (n > 0 && n < local.size() ? utf8_from_wide(std::wstring_view(local.data(), n))
                                                          : std::string("%LOCALAPPDATA%")) +
                               "\\Programs\\kadrix";
    const std::string copy = folder + "\\" + path.substr(sep + 1);
    return path + ": " + error_text(error) + "; to keep settings of your own, copy it: mkdir \"" + folder +
           "\", copy \"" + path + "\" \"" + folder + "\", then run \"" + copy + "\" /C";
}

std::optional<std::vector<std::uint8_t>> read_executable(const std::string& path)
{
    UniqueHandle file(CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    // Only a file on disk has an end: a device such as NUL has none.
    if (!file || GetFileType(file.get()) != FILE_TYPE_DISK)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.get(), buf, sizeof buf, &got, nullptr))
            return std::nullopt;
        if (got == 0)
            return bytes;
        bytes.insert(bytes.end(), buf, buf + got);
    }
}

namespace {

constexpr std::uint16_t machine_amd64 = 0x8664;
constexpr std::size_t coff_header_size = 20;
constexpr std::size_t section_header_size = 40;
constexpr std::size_t section_name_size = 8;

std::uint16_t u16_at(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t u32_at(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

// The section headers of a PE file for x86-64: the MS-DOS header ("MZ", and
// at 0x3C the offset of "PE\0\0"), the COFF header, the optional header,
// then 40 bytes per section. Nothing is read outside image.
std::optional<FileSection> find_section(std::span<const std::uint8_t> image, std::string_view name)
{
    // Only a name held whole in the section header is looked for: longer
    // names live in the COFF string table, which stripping removes.
    if (name.size() > section_name_size || image.size() < 0x40 || image[0] != 'M' || image[1] != 'Z')
        return std::nullopt;
    const std::uint64_t pe_at = u32_at(image.data() + 0x3C);
    if (pe_at + 4 + coff_header_size > image.size() || std::memcmp(image.data() + pe_at, "PE\0\0", 4) != 0)
        return std::nullopt;
    const std::uint8_t* coff = image.data() + pe_at + 4;
    const std::uint16_t section_count = u16_at(coff + 2);
    const std::uint16_t optional_size = u16_at(coff + 16);
    if (u16_at(coff) != machine_amd64)
        return std::nullopt;
    const std::uint64_t headers_at = pe_at + 4 + coff_header_size + optional_size;
    if (headers_at + std::uint64_t{section_count} * section_header_size > image.size())
        return std::nullopt;
    char padded[section_name_size] = {};
    std::memcpy(padded, name.data(), name.size());
    for (std::uint16_t i = 0; i < section_count; ++i) {
        const std::uint8_t* sh = image.data() + headers_at + std::size_t{i} * section_header_size;
        // The name is padded with zero bytes, unterminated when it is 8 long.
        if (std::memcmp(sh, padded, section_name_size) != 0)
            continue;
        const std::uint32_t virtual_size = u32_at(sh + 8);
        const std::uint32_t raw_size = u32_at(sh + 16);
        const std::uint32_t raw_at = u32_at(sh + 20);
        // The stored bytes are padded to the file alignment; the section
        // itself is its virtual size when that is smaller.
        const std::uint32_t size = virtual_size != 0 && virtual_size < raw_size ? virtual_size : raw_size;
        if (raw_size == 0 || raw_at == 0 || std::uint64_t{raw_at} + size > image.size())
            return std::nullopt;  // not stored in the file, or not within it
        return FileSection{raw_at, size};
    }
    return std::nullopt;
}

}  // namespace kadrix
