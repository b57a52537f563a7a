// The entry point on POSIX systems: the arguments are bytes, passed on as they are.
#include "platform/program_main.h"

#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    return kadrix::program_main(argc > 0 ? argv[0] : "", args);
}
