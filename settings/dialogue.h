// The configuration dialogue: asks for every setting and stores the block.
#pragma once

#include "platform/console.h"
#include "settings/answers.h"
#include "settings/settings_block.h"

#include <cstdint>
#include <string>

namespace kadrix {

/// Runs the whole dialogue on console, starting from settings, and writes the
/// block into the executable at exe_path, replacing the file whole. Returns
/// the exit status: 0 when the block was written; 1 when the executable cannot
/// be read or no new file can be made beside it ("Can not open : path", no
/// question asked), or when writing the new file or putting it in place
/// failed (the executable is then left as it was).
int configure(Console& console, const std::string& exe_path, SettingsBlock& settings);

/// Asks the fifteen questions in order and edits settings answer by answer.
void ask_settings(Console& console, SettingsBlock& settings);

/// Reads an answer line into a number field, reduced and clamped to min-max.
void ask_number(Console& console, std::uint8_t& field, std::uint8_t min, std::uint8_t max);

/// Reads an answer line into a dial-text field: dial characters, 9 at most.
void ask_dial_text(Console& console, DialTextField& field);

/// Reads an answer line into a letter field: its first byte, upper-cased.
void ask_letter(Console& console, std::uint8_t& field);

/// Waits for Y or N on the keyboard; Enter, a lone Esc, or having no
/// keyboard at all give default_answer. Other keys are ignored unseen.
bool ask_yes_no(Console& console, bool default_answer);

}  // namespace kadrix
