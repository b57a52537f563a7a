// kadrix with a step of its own between writing the dialogue's new executable
// and the rename, for the tests that stop a replacement there. A first
// argument "kill" makes SIGTERM end the program there, "fail" makes the rename
// fail; the other arguments are kadrix's own. Without a step it is kadrix.
#include "program.h"
#include "platform/process.h"

#include <csignal>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    if (!kadrix::prepare_process())
        return 1;
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    kadrix::RunSteps steps;
    if (!args.empty() && args[0] == "kill")
        steps.before_rename = [] { return std::raise(SIGTERM) == 0; };
    else if (!args.empty() && args[0] == "fail")
        steps.before_rename = [] { return false; };
    if (steps.before_rename)
        args.erase(args.begin());
    auto console = kadrix::make_stdout_console();
    return kadrix::run(argc > 0 ? argv[0] : "", args, *console, steps);
}
