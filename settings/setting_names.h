// The settings as /C reports them: each stored value by name, and what was
// done with an answer that was not stored as it was typed.
//
// Portable: texts made from the field table, printed by run control.
#pragma once

#include "settings/answers.h"
#include "settings/settings_block.h"

#include <string>

namespace kadrix {

/// A field's stored value as a note names it: a menu value by its number
/// and name ("8 (115200 baud)"), a number, a dial text ("(empty)" when it
/// is), a letter (a byte outside printable ASCII as 0xNN). Empty for the
/// toggles, which are named one by one.
std::string stored_value_text(const SettingField& f, const SettingsBlock& settings);

/// The note on standard error for note, after the dialogue stored settings:
/// "speed: 9600 is not one of 0-8; stored 8 (115200 baud)".
std::string answer_note_text(const AnswerNote& note, const SettingsBlock& settings);

/// Every setting of settings in one line, each as the field table's
/// stored_as words give it, values out of their range flagged: "local
/// prefix 1, long-distance prefix 1, local code 095, ..., 2400 baud, parity
/// None, 8 data bits, ..., local echo N, ..., strip high bits N".
std::string settings_summary(const SettingsBlock& settings);

}  // namespace kadrix
