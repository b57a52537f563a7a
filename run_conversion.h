// A conversion or an update with its files: from the names on the command
// line to the directory kept, its messages and its exit status.
#pragma once

#include "platform/console.h"
#include "settings/settings_block.h"

#include <string>

namespace kadrix {

/// What the command line asks of a conversion.
struct ConversionRequest {
    std::string list;  // "-" is standard input
    std::string out;
    bool update = false;     // keep what the user has in the directory at out
    bool dry_run = false;    // an update that reads both and writes nothing
    bool no_backup = false;  // keep no copy of the old directory
};

/// Before anything is printed: when standard output or standard error is
/// the file at out, says so on the other one (on console, which is standard
/// output; nothing on either when both are) and returns true; the run must
/// then end with status 1.
bool refuse_out_as_standard_stream(const std::string& out, Console& console);

/// Converts the list into the directory, or updates the directory from the
/// list, with the settings in force; everything printed after the banner
/// comes from here. Returns the exit status.
int run_conversion(const ConversionRequest& request, const SettingsBlock& settings, Console& console);

}  // namespace kadrix
