// Finding a program as the Windows command prompt would: SearchPathW.
#include "platform/program_path.h"

#include "platform/wide_windows.h"

namespace kadrix {

std::string find_on_path(std::string_view name)
{
    const std::wstring wide_name = wide_from_utf8(name);
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = SearchPathW(nullptr, wide_name.c_str(), L".exe", static_cast<DWORD>(buf.size()), buf.data(), nullptr);
        if (n == 0)
            return {};
        if (n < buf.size())
            return utf8_from_wide(std::wstring_view(buf.data(), n));
        buf.resize(n);
    }
}

}  // namespace kadrix
