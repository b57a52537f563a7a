// The program: the banner, the command line, and what each command ends with.
#pragma once

#include "platform/console.h"

#include <span>
#include <string_view>

namespace kadrix {

/// Runs the program on the arguments that follow its name and returns the
/// exit status: 0 after a complete conversion or configuration and after
/// --help, -h, /? or --version, 1 after the usage message that answers any
/// other command line and after any failure. invoked_as is the name it was
/// started by (argv[0]), by which /C finds its own file where the system
/// does not tell it; it may be empty.
int run(std::string_view invoked_as, std::span<const std::string_view> args, Console& console);

}  // namespace kadrix
