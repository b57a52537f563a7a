// The own executable on Windows: GetModuleFileNameW, its bytes, a PE file.
#include "platform/executable.h"

#include "platform/wide_windows.h"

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

ExecutableFormat executable_format() { return ExecutableFormat::pe; }

}  // namespace kadrix
