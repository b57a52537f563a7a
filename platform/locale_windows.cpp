// The character set of the output on Windows: the console's code page.
#include "platform/locale.h"

#include <windows.h>

namespace kadrix {

bool output_is_utf8() { return GetConsoleOutputCP() == CP_UTF8; }

}  // namespace kadrix
