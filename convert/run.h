// Run control: the banner, the command line, and one whole conversion.
#pragma once

#include "platform/console.h"
#include "platform/replace_file.h"
#include "settings/settings_block.h"

#include <span>
#include <string>
#include <string_view>

namespace kadrix {

/// Work that a caller other than the program itself (a test) adds to a run
/// at fixed moments; the program adds none.
struct RunSteps {
    /// Between writing the dialogue's new executable and renaming it over
    /// the old one; false makes the rename fail.
    ReplacementStep before_rename;
};

/// Runs the program on the arguments that follow its name and returns the
/// exit status: 0 after a complete conversion or configuration and after
/// --help, -h, /? or --version, 1 after the usage message that answers any
/// other command line and after any failure.
int run(std::span<const std::string_view> args, Console& console, const RunSteps& steps = {});

/// Whether the table loop passes over rows that can give no entry straight
/// in the list's read buffer (the program always does), or reads every line
/// by the exact rules; both give the same run, byte for byte.
enum class RowSkipping { on, off };

/// Converts the list at list_path into the directory at out_path with the
/// given settings, printing messages and progress on console. Returns the
/// exit status. Everything printed after the banner comes from here.
int convert_list(const std::string& list_path, const std::string& out_path, const SettingsBlock& settings,
                 Console& console, RowSkipping skipping = RowSkipping::on);

/// Updates the directory at out_path from the newer list at list_path: the
/// directory that convert_list would write, with the user's data of the old
/// directory carried into it (see update_directory). The old directory is
/// read whole first; one that is no sound directory or no regular file is
/// refused, and one that does not exist makes this a plain conversion. The
/// new directory replaces the old one only when the whole list was
/// converted. Returns the exit status.
int update_from_list(const std::string& list_path, const std::string& out_path, const SettingsBlock& settings,
                     Console& console);

}  // namespace kadrix
