// The character set of the output on Windows: a console gets wide characters.
#include "platform/locale.h"

#include "platform/wide_windows.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace kadrix {

namespace {

bool standard_output_is_console()
{
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

}  // namespace

bool output_is_utf8() { return standard_output_is_console(); }

bool error_output_is_utf8() { return false; }

bool write_standard_output(std::string_view text)
{
    if (!standard_output_is_console()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    }
    std::fflush(stdout);
    const std::wstring wide = wide_from_utf8(text);
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        DWORD done = 0;
        // The console takes a limited amount per call.
        const DWORD n = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8 * 1024));
        if (!WriteConsoleW(out, rest.data(), n, &done, nullptr) || done == 0)
            return false;
        rest.remove_prefix(done);
    }
    return true;
}

}  // namespace kadrix
