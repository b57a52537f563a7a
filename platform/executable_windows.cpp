// The own executable on Windows: GetModuleFileNameW, its bytes, a PE file,
// and where a copy of the user's own goes.
#include "platform/executable.h"

#include "platform/io_windows.h"
#include "platform/wide_windows.h"

#include <cerrno>
#include <cwctype>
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

namespace {

/// An environment variable's value; empty when it is not set.
std::wstring environment(const wchar_t* name)
{
    std::wstring value(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
    value.resize(n < value.size() ? n : 0);
    return value;
}

/// A folder's name as a PATH entry may hold it: full, without quotes or a
/// final backslash, in lower case (Windows names ignore case).
std::wstring folder_key(std::wstring folder)
{
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
        folder = folder.substr(1, folder.size() - 2);
    wchar_t full[MAX_PATH * 4];
    const DWORD n = GetFullPathNameW(folder.c_str(), static_cast<DWORD>(std::size(full)), full, nullptr);
    if (n > 0 && n < std::size(full))
        folder.assign(full, n);
    while (folder.size() > 3 && (folder.back() == L'\\' || folder.back() == L'/'))
        folder.pop_back();
    for (wchar_t& c : folder)
        c = static_cast<wchar_t>(std::towlower(c));
    return folder;
}

/// Where folder comes in PATH, counted from 0; npos when it is not there.
std::size_t place_on_path(const std::wstring& folder)
{
    const std::wstring key = folder_key(folder);
    const std::wstring path = environment(L"PATH");
    std::wstring_view dirs = path;
    for (std::size_t place = 0;; ++place) {
        const std::size_t semicolon = dirs.find(L';');
        const std::wstring entry(dirs.substr(0, semicolon));
        if (!entry.empty() && folder_key(entry) == key)
            return place;
        if (semicolon == std::wstring_view::npos)
            return std::wstring::npos;
        dirs.remove_prefix(semicolon + 1);
    }
}

}  // namespace

OwnCopyFacts own_copy_facts(const std::string& path)
{
    OwnCopyFacts facts;
    const std::size_t sep = path.find_last_of("\\/");
    if (path.empty() || sep == std::string::npos)
        return facts;
    const DWORD attributes = GetFileAttributesW(wide_from_utf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return facts;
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
        return facts;
    facts.refusal = error;
    facts.folder = path.substr(0, sep);
    facts.name = path.substr(sep + 1);
    // A folder of the user's own, as Windows installs programs for one user.
    const std::wstring local = environment(L"LOCALAPPDATA");
    facts.copy_folder = (local.empty() ? std::string("%LOCALAPPDATA%") : utf8_from_wide(local)) + "\\Programs\\kadrix";
    if (local.empty())
        return facts;
    facts.copy_folder_known = true;
    const std::optional<FileId> copy_id = id_at(wide_from_utf8(facts.copy_folder + "\\" + facts.name));
    facts.copy_is_it = copy_id && copy_id == id_at(wide_from_utf8(path));
    if (facts.copy_is_it)
        return facts;
    facts.copy_exists = copy_id.has_value();
    facts.copy_place = place_on_path(wide_from_utf8(facts.copy_folder));
    facts.program_place = place_on_path(wide_from_utf8(facts.folder));
    return facts;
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
