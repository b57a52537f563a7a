// The configuration dialogue: asks for every setting and stores the block.
#pragma once

#include "platform/console.h"
#include "settings/answers.h"
#include "settings/replace_file.h"
#include "settings/settings_block.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace kadrix {

/// Why a dialogue stored nothing. The last three also say why the questions
/// stopped: their answers cannot be trusted.
enum class DialogueError : std::uint8_t {
    cannot_open,         // the executable cannot be read or replaced; nothing was asked
    cannot_write,        // the new executable could not be written
    cannot_replace,      // it could not be put in place of the old one
    changed,             // the executable changed while the settings were asked: not replaced
    prompt_not_written,  // standard output failed: the question may not have been seen
    line_not_read,       // standard input could not be read (not its end)
    key_not_read,        // the keyboard could not be read
};

/// A dialogue that stored nothing: why, and the system's reason (an errno
/// value) where there is one, else 0.
struct DialogueFailure {
    DialogueError what;
    int error = 0;

    friend bool operator==(const DialogueFailure&, const DialogueFailure&) = default;
};

/// What the dialogue, or one step of it, gives: its value, or the failure
/// that stopped it.
template <class T> class [[nodiscard]] DialogueResult {
public:
    DialogueResult(T value) : result_(std::move(value)) {}
    DialogueResult(DialogueFailure failure) : result_(failure) {}

    bool ok() const { return std::holds_alternative<T>(result_); }
    /// The value; only when ok().
    const T& value() const { return std::get<T>(result_); }
    /// The failure; only when not ok().
    const DialogueFailure& failure() const { return std::get<DialogueFailure>(result_); }

private:
    std::variant<T, DialogueFailure> result_;
};

/// The answers of a dialogue that went through.
struct Answers {
    SettingsBlock settings;
    std::vector<AnswerNote> notes;  // in the order of the questions
};

/// Runs the whole dialogue on console, starting from current, and writes the
/// block into the executable at exe_path, replacing the file whole. The new
/// file is made before any question, so that a place where it cannot be made
/// is known at once. Prints the questions only: the caller reports the
/// outcome. Gives the settings as stored; on a failure the executable is left
/// as it was and no new file is left beside it, and after cannot_write and
/// cannot_replace the failure carries the system's reason. The block is
/// stored only over the executable whose bytes were read: one replaced or
/// written meanwhile (by another dialogue, an install) gives changed.
DialogueResult<Answers> configure(Console& console, const std::string& exe_path, const SettingsBlock& current);

/// Asks the fifteen questions of setting_fields in order, starting from
/// current, and gives the settings answered. Stops at the first question
/// that is not answered (prompt_not_written, line_not_read or key_not_read,
/// with the console's reason): the answers before it are then dropped. An
/// ended standard input, or no keyboard, answers: the field keeps its value,
/// and a note says so.
DialogueResult<Answers> ask_settings(Console& console, const SettingsBlock& current);

/// The answer to a yes/no question.
struct YesNo {
    bool yes;
    bool from_keyboard;  // false: there is no keyboard, and yes is the default

    friend bool operator==(const YesNo&, const YesNo&) = default;
};

/// Waits for Y or N on the keyboard. Enter or a lone Esc give
/// default_answer; other keys are ignored unseen. With no keyboard at all
/// the answer is default_answer, not from the keyboard. Stops as
/// ask_settings does when the prompt or the key cannot be had.
DialogueResult<YesNo> ask_yes_no(Console& console, bool default_answer);

}  // namespace kadrix
