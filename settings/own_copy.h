// The advice of /C where the executable is not the user's to change: the way
// to settings of their own.
#pragma once

#include <string>
#include <vector>

namespace kadrix {

/// When this user may not replace the executable at path (it or its folder
/// is not theirs to write), the lines for standard error that say why and
/// how to have settings of their own instead, in this system's commands:
/// first "PATH: REASON; to keep settings of your own, copy it: COMMANDS, then
/// run COPY /C", or, where their copy stands already, "PATH: REASON; your own
/// copy is COPY: run COPY /C to change its settings, rather than copying over
/// it"; then, where the copy's folder does not come before the program's in
/// PATH, what makes the program's name start the copy (and hash -r, for a
/// shell that remembers where it found the program). Empty when the
/// permissions allow it or say nothing.
std::vector<std::string> own_copy_advice(const std::string& path);

}  // namespace kadrix
