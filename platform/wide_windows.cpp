// Text conversions at the Win32 calls: UTF-8 and code page 866 to UTF-16 and back.
#include "platform/wide_windows.h"

#include "text/cp866.h"

#include <cerrno>
#include <climits>

namespace kadrix {

namespace {

// Converts in two calls: the first only counts the UTF-16 units, the second fills a string of that
// size. The length is passed explicitly, so no terminating null is needed or counted.
std::wstring to_wide(UINT code_page, std::string_view text)
{
    // The system call takes its length as an int and treats 0 as an error, so both cases end here
    // with an empty result.
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int n = static_cast<int>(text.size());
    int count = MultiByteToWideChar(code_page, 0, text.data(), n, nullptr, 0);
    if (count <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(code_page, 0, text.data(), n, wide.data(), count);
    return wide;
}

// The same two steps the other way. The count is in bytes, which for UTF-8 can exceed the number
// of UTF-16 units.
std::string from_wide(UINT code_page, std::wstring_view text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int n = static_cast<int>(text.size());
    int count = WideCharToMultiByte(code_page, 0, text.data(), n, nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return {};
    std::string bytes(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(code_page, 0, text.data(), n, bytes.data(), count, nullptr, nullptr);
    return bytes;
}

}  // namespace

std::wstring wide_from_utf8(std::string_view text) { return to_wide(CP_UTF8, text); }

std::string utf8_from_wide(std::wstring_view text) { return from_wide(CP_UTF8, text); }

std::wstring wide_from_cp866(std::string_view text)
{
    // Every character of the code page lies in the Basic Multilingual Plane.
    std::wstring wide(text.size(), L'\0');
    // One byte gives one unit, so the length stays the same. The cast to an unsigned byte keeps
    // characters from 0x80 up from turning negative.
    for (std::size_t i = 0; i < text.size(); ++i)
        wide[i] = static_cast<wchar_t>(cp866_to_unicode(static_cast<std::uint8_t>(text[i])));
    return wide;
}

// Several Win32 codes share one errno value, and a code not listed becomes EIO, so a failure never
// comes back as 0.
int errno_from_win32(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:  // wine's word for a pipe nobody reads
        return EPIPE;
    case ERROR_INVALID_HANDLE:
        return EBADF;
    default:
        return EIO;
    }
}

// Looks at the path again only for the two codes that Windows uses more broadly than POSIX; the
// others go straight to errno_from_win32.
int errno_from_win32_open(DWORD error, const std::wstring& path)
{
    if (error == ERROR_ACCESS_DENIED) {
        DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return EISDIR;
    } else if (error == ERROR_PATH_NOT_FOUND) {
        // The nearest folder above that exists: a file there is where the
        // path went wrong.
        std::wstring up = path;
        // For C:\a\f.txt\x\y, where f.txt is a file, the first cut leaves C:\a\f.txt\x, which does
        // not exist, and the second C:\a\f.txt, which gives ENOTDIR. Were C:\a\f.txt missing too,
        // the folder C:\a would give ENOENT. Each turn shortens the path, so the loop ends.
        for (;;) {
            std::size_t cut = up.find_last_of(L"\\/");
            if (cut == std::wstring::npos || cut == 0)
                break;
            up.resize(cut);
            DWORD attributes = GetFileAttributesW(up.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES)
                return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ENOENT : ENOTDIR;
        }
    }
    // Also reached when no part above the name was found to exist; "path not found" then becomes
    // ENOENT.
    return errno_from_win32(error);
}

}  // namespace kadrix
