// The configuration dialogue: asks for every setting and stores the block.
#pragma once

#include "platform/console.h"
#include "settings/settings_block.h"

#include <string>

namespace kadrix {

/// Asks for every setting, starting from settings, and writes the block into
/// the executable at exe_path. Returns the exit status.
int configure(Console& console, const std::string& exe_path, SettingsBlock& settings);

}  // namespace kadrix
