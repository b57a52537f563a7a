// One whole conversion of a list into a directory, and the update of a
// directory from a newer list.
#pragma once

#include "platform/console.h"
#include "settings/settings_block.h"

#include <string>

namespace kadrix {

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
