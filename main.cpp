// kadrix: converts a phone list of boards into a dialing directory.
#include "convert/run.h"
#include "platform/process.h"

#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    // Before anything is opened or printed.
    if (!kadrix::prepare_process())
        return 1;
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    auto console = kadrix::make_stdout_console();
    return kadrix::run(args, *console);
}
