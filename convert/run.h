// Run control: the banner, the command line, and one whole conversion.
#pragma once

#include "platform/console.h"
#include "settings/settings_block.h"

#include <span>
#include <string>
#include <string_view>

namespace kadrix {

/// Runs the program on the arguments that follow its name and returns the
/// exit status: 0 after a complete conversion or configuration and after
/// --help, -h, /? or --version, 1 after the usage message that answers any
/// other command line and after any failure.
int run(std::span<const std::string_view> args, Console& console);

/// Converts the list at list_path into the directory at out_path with the
/// given settings, printing messages and progress on console. Returns the
/// exit status. Everything printed after the banner comes from here.
int convert_list(const std::string& list_path, const std::string& out_path, const SettingsBlock& settings,
                 Console& console);

}  // namespace kadrix
