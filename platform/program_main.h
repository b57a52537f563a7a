// The program's body, called by the system's entry point.
#pragma once

#include <span>
#include <string_view>

namespace kadrix {

/// Runs the program on the arguments that follow its name, each in UTF-8 (on
/// POSIX systems the bytes as given), and returns the exit status;
/// invoked_as is the name it was started by (argv[0]), empty when the
/// system gave none. Defined by each program (main.cpp, kadrix-show.cpp);
/// called by the entry point of the system (entry_posix.cpp: main,
/// entry_windows.cpp: wmain).
int program_main(std::string_view invoked_as, std::span<const std::string_view> args);

}  // namespace kadrix
