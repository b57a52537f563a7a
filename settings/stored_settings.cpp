// The settings block stored in the executable, and reading it back.
//
// A file of its own: only a program that reads its stored settings links
// it, so that kadrix-show, which reads the blocks of other files, has no
// settings section and is never taken for a converter.
#include "settings/settings_block.h"

namespace kadrix {

// The block lives in a section of its own so that the executable file can be
// searched for it through its section headers. It is volatile so that no
// build ever folds the shipped values into the code: the values in force must
// be whatever bytes the file holds when it is loaded.
extern "C" {
[[gnu::section(KADRIX_SETTINGS_SECTION), gnu::used]] volatile SettingsBlock kadrix_stored_settings = shipped_settings;
}

SettingsBlock stored_settings()
{
    const auto* stored = reinterpret_cast<const volatile std::uint8_t*>(&kadrix_stored_settings);
    SettingsBytes bytes{};
    for (std::size_t i = 0; i < settings_size; ++i)
        bytes[i] = stored[i];
    return settings_from_bytes(bytes);
}

}  // namespace kadrix
