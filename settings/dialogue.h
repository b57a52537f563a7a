// The configuration dialogue: asks for every setting and stores the block.
#pragma once

#include "platform/console.h"
#include "platform/replace_file.h"
#include "settings/answers.h"
#include "settings/settings_block.h"

#include <cstdint>
#include <optional>
#include <string>

namespace kadrix {

/// How configure() ended. The last three also say why the questions
/// stopped, when they do: their answers cannot be trusted.
enum class Configured {
    stored,              // the new executable is in place
    cannot_open,         // the executable cannot be read or replaced; nothing was asked
    cannot_write,        // the new executable could not be written
    cannot_replace,      // it could not be put in place of the old one
    changed,             // the executable changed while the settings were asked: not replaced
    prompt_not_written,  // standard output failed: the question may not have been seen
    line_not_read,       // standard input could not be read (not its end)
    key_not_read,        // the keyboard could not be read
};

/// Runs the whole dialogue on console, starting from settings, and writes the
/// block into the executable at exe_path, replacing the file whole. The new
/// file is made before any question, so that a place where it cannot be made
/// is known at once. Prints the questions only: the caller reports the
/// outcome. On every outcome but stored the executable is left as it was and
/// no new file is left beside it; after cannot_write and cannot_replace the
/// system's reason (an errno value) is in *error when given. The block is
/// stored only over the executable whose bytes were read: one replaced or
/// written meanwhile (by another dialogue, an install) gives changed.
/// before_rename, when given, runs between writing the new file and
/// renaming it.
Configured configure(Console& console, const std::string& exe_path, SettingsBlock& settings,
                     const ReplacementStep& before_rename = {}, int* error = nullptr);

/// Asks the fifteen questions of setting_fields in order and edits settings
/// answer by answer. Stops at the first question that is not answered and
/// says why (prompt_not_written, line_not_read or key_not_read); nothing
/// when every question was answered. An ended standard input, or no
/// keyboard, answers: the field keeps its value.
[[nodiscard]] std::optional<Configured> ask_settings(Console& console, SettingsBlock& settings);

/// Waits for Y or N on the keyboard and stores it in answer; Enter, a lone
/// Esc, or having no keyboard at all give default_answer. Other keys are
/// ignored unseen. Nothing once answered, else why not, as ask_settings.
[[nodiscard]] std::optional<Configured> ask_yes_no(Console& console, bool default_answer, bool& answer);

}  // namespace kadrix
