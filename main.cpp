// kadrix: converts a phone list of boards into a dialing directory.
#include "program.h"
#include "platform/process.h"
#include "standard_console.h"
#include "platform/program_main.h"

int kadrix::program_main(std::string_view invoked_as, std::span<const std::string_view> args)
{
    // Before anything is opened or printed.
    if (!prepare_process())
        return 1;
    auto console = make_stdout_console();
    return run(invoked_as, args, *console);
}
