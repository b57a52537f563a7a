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

/// What the system tells about the executable at path for the advice of /C
/// (settings/own_copy.cpp), which words it.
struct OwnCopyFacts {
    /// Why this user may not replace it (it or its folder is not theirs to
    /// write: EACCES, on Linux EPERM and EROFS too); 0 when they may, when
    /// the permissions say nothing, and for a path without a folder. The
    /// rest is told only when it is not 0.
    int refusal = 0;
    std::string folder, name;  // the executable's folder, and its name there
    /// The folder for a copy of the user's own (~/.local/bin, or
    /// %LOCALAPPDATA%\Programs\kadrix) as the advice writes it, and whether
    /// the system tells where that is (HOME, LOCALAPPDATA). Without it the
    /// rest is not told.
    std::string copy_folder;
    bool copy_folder_known = false;
    bool copy_is_it = false;   // the copy there is the executable at path itself
    bool copy_exists = false;  // something stands at the copy's name
    /// Where the copy's folder and the executable's come in PATH, counted
    /// from 0; npos when not there.
    std::size_t copy_place = std::string::npos, program_place = std::string::npos;
};
OwnCopyFacts own_copy_facts(const std::string& path);

/// The kind of this system's executables, and so of the program's own file.
ExecutableFormat executable_format();

}  // namespace kadrix
