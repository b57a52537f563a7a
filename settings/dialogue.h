// The configuration dialogue: asks for every setting and stores the block.
#pragma once

#include "platform/console.h"
#include "platform/replace_file.h"
#include "settings/answers.h"
#include "settings/settings_block.h"

#include <cstdint>
#include <string>

namespace kadrix {

/// How a question, or all of them, ended: answered, or the dialogue must stop
/// because its answers cannot be trusted.
enum class Asked {
    answered,            // also when standard input has ended or there is no keyboard
    prompt_not_written,  // standard output failed: the question may not have been seen
    line_not_read,       // standard input could not be read (not its end)
    key_not_read,        // the keyboard could not be read
};

/// How configure() ended.
enum class Configured {
    stored,          // the new executable is in place
    cannot_open,     // the executable cannot be read or replaced; nothing was asked
    cannot_write,    // the new executable could not be written
    cannot_replace,  // it could not be put in place of the old one
    changed,         // the executable changed while the settings were asked: not replaced
    prompt_not_written,
    line_not_read,
    key_not_read,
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

/// Asks the fifteen questions in order and edits settings answer by answer.
/// Stops at the first question that is not answered.
[[nodiscard]] Asked ask_settings(Console& console, SettingsBlock& settings);

/// Reads an answer line into a number field, reduced and clamped to min-max.
[[nodiscard]] Asked ask_number(Console& console, std::uint8_t& field, std::uint8_t min, std::uint8_t max);

/// Reads an answer line into a dial-text field: dial characters, 9 at most.
[[nodiscard]] Asked ask_dial_text(Console& console, DialTextField& field);

/// Reads an answer line into a letter field: its first byte, upper-cased.
[[nodiscard]] Asked ask_letter(Console& console, std::uint8_t& field);

/// Waits for Y or N on the keyboard and stores it in answer; Enter, a lone
/// Esc, or having no keyboard at all give default_answer. Other keys are
/// ignored unseen.
[[nodiscard]] Asked ask_yes_no(Console& console, bool default_answer, bool& answer);

}  // namespace kadrix
