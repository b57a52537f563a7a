// The running program's own executable file: its path, its bytes and its kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kadrix {

/// The full path of the running program's executable file, or an empty text
/// when it cannot be found. Where the system does not tell it (Linux without
/// /proc), it is the file the system was asked to run, or else the one that
/// invoked_as, the name the program was started by (argv[0]), leads to: a
/// name with a slash as it is, a bare name on PATH.
std::string own_path(std::string_view invoked_as = {});

/// The whole contents of the executable file at path, read once. Nothing
/// when the file cannot be opened or read, or is not a regular file.
std::optional<std::vector<std::uint8_t>> read_executable(const std::string& path);

/// The kinds of executable file.
enum class ExecutableFormat { elf, pe };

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

/// The kind of this system's executables, and so of the program's own file.
ExecutableFormat executable_format();

}  // namespace kadrix
