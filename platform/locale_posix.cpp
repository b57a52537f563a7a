// The character set of the user's locale, through setlocale and nl_langinfo.
#include "platform/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace kadrix {

bool output_is_utf8()
{
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

bool write_standard_output(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

bool error_output_is_utf8() { return output_is_utf8(); }

}  // namespace kadrix
