// Finding a program by its name, as the shell does.
#pragma once

#include <string>
#include <string_view>

namespace kadrix {

/// The path of the first regular, executable file called name in the
/// directories of PATH (an empty entry is the current directory), as the
/// shell would start it; empty when there is none. Without PATH, /bin and
/// /usr/bin are searched, as execvp does.
std::string find_on_path(std::string_view name);

}  // namespace kadrix
