// The character set of the user's locale, through setlocale and nl_langinfo.
#include "platform/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>

namespace kadrix {

bool output_is_utf8()
{
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
}

}  // namespace kadrix
