// The own executable on Windows: GetModuleFileNameW, its bytes, a PE file,
// and the way to a copy of the user's own.
#include "platform/executable.h"

#include "platform/process.h"
#include "platform/wide_windows.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace kadrix {

// Windows always tells the program's own file: the name it was started by
// is not needed.
std::string own_path(std::string_view /*invoked_as*/)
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

ExecutableFormat executable_format() { return ExecutableFormat::pe; }

}  // namespace kadrix
