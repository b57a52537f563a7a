// Text and handles at the Win32 calls, for the Windows platform code only.
#pragma once

#include "platform/unique_resource.h"

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kadrix {

/// A UTF-8 text (a path, inside the program) as the UTF-16 the system takes.
/// Bytes that are not UTF-8 become U+FFFD.
std::wstring wide_from_utf8(std::string_view text);

/// A UTF-16 text from the system (a path, an argument) as UTF-8.
std::string utf8_from_wide(std::wstring_view text);

/// The program's own texts, in code page 866, for the console's wide calls.
std::wstring wide_from_cp866(std::string_view text);

/// An errno value for the Win32 error code, for the neutral interfaces that
/// speak in errno values.
int errno_from_win32(DWORD error);

/// The errno value for a failed open of path, as a POSIX system would give
/// it: Windows says "access denied" for a folder and "path not found" for a
/// name below a file, where POSIX says EISDIR and ENOTDIR.
int errno_from_win32_open(DWORD error, const std::wstring& path);

struct HandleTraits {
    using Value = HANDLE;
    static HANDLE none() { return INVALID_HANDLE_VALUE; }
    static bool holds(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
    static bool close(HANDLE h) { return CloseHandle(h) != 0; }
};

/// One open handle, closed when it goes away.
using UniqueHandle = UniqueResource<HandleTraits>;

}  // namespace kadrix
