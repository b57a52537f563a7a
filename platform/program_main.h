// The program's body, called by the system's entry point.
#pragma once

#include <span>
#include <string_view>

namespace kadrix {

/// Runs the program on the arguments that follow its name, each in UTF-8 (on
/// POSIX systems the bytes as given), and returns the exit status. Defined by
/// the program (main.cpp); called by the entry point of the system
/// (entry_posix.cpp: main, entry_windows.cpp: wmain).
int program_main(std::span<const std::string_view> args);

}  // namespace kadrix
