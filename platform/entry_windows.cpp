// The entry point on Windows: wmain, the arguments turned from UTF-16 into UTF-8.
#include "platform/program_main.h"
#include "platform/wide_windows.h"

#include <string>
#include <vector>

// The shell hands wildcards over as they are, and so does this program.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> texts;
    for (int i = 1; i < argc; ++i)
        texts.push_back(kadrix::utf8_from_wide(argv[i]));
    std::vector<std::string_view> args(texts.begin(), texts.end());
    return kadrix::program_main(argc > 0 ? kadrix::utf8_from_wide(argv[0]) : std::string(), args);
}
