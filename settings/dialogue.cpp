// The configuration dialogue: asks for every setting and stores the block.
#include "settings/dialogue.h"

#include "text/text.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kadrix {

namespace {

/// The value a question shows as its default, as the stored bytes hold it.
std::string shown_value(const SettingField& f, const SettingsBytes& bytes)
{
    const std::uint8_t value = bytes[f.block_at];
    switch (f.kind) {
    case AnswerKind::number:
        return std::to_string(value);
    case AnswerKind::dial_text:
        return std::string(field_text(std::span(bytes).subspan(f.block_at, f.width)));
    case AnswerKind::letter:
        return std::string(1, static_cast<char>(value));
    case AnswerKind::toggles:
        break;
    }
    return {};
}

/// One answer line, taken piece by piece and read as its field's kind asks.
/// Each reader keeps only what its value needs, so every piece goes to all
/// of them and the field's own is stored.
class LineAnswer {
public:
    explicit LineAnswer(const SettingField& field) : field_(field) {}

    void take(std::string_view piece)
    {
        number_.take(piece);
        dial_text_.take(piece);
        letter_.take(piece);
        excerpt_.take(piece);
    }

    /// Puts the answer's value in the field's bytes; a note when the value
    /// stored is not the answer as it was typed.
    std::optional<AnswerNote> store(SettingsBytes& bytes) const
    {
        std::uint8_t& value = bytes[field_.block_at];
        switch (field_.kind) {
        case AnswerKind::number:
            value = number_.value(value, field_.min, field_.max);
            switch (number_.fit(field_.min, field_.max)) {
            case NumberFit::out_of_range:
                return note(AnswerNote::Kind::out_of_range);
            case NumberFit::not_a_number:
                return note(AnswerNote::Kind::not_a_number);
            case NumberFit::empty:
            case NumberFit::in_range:
                break;
            }
            break;
        case AnswerKind::dial_text: {
            const auto at = bytes.begin() + static_cast<std::ptrdiff_t>(field_.block_at);
            DialTextField text{};
            std::copy_n(at, text.size(), text.begin());
            text = dial_text_.value(text);
            std::copy(text.begin(), text.end(), at);
            if (dial_text_.cut())
                return note(AnswerNote::Kind::cut);
            break;
        }
        case AnswerKind::letter:
            value = letter_.value(value);
            break;
        case AnswerKind::toggles:
            break;
        }
        return std::nullopt;
    }

private:
    AnswerNote note(AnswerNote::Kind kind) const { return {kind, &field_, excerpt_.text()}; }

    const SettingField& field_;
    NumberAnswer number_;
    DialTextAnswer dial_text_;
    LetterAnswer letter_;
    AnswerExcerpt excerpt_;
};
static_assert(setting::local_code.width == dial_text_width && setting::long_dial_prefix.width == dial_text_width);

DialogueFailure output_failed(const Console& console)
{
    return {DialogueError::prompt_not_written, console.output_error()};
}

// A wait for input that failed: the output that failed first, else the input.
DialogueFailure input_failed(const Console& console, DialogueError what)
{
    if (console.output_error() != 0)
        return output_failed(console);
    return {what, console.input_error() != 0 ? console.input_error() : EIO};
}

// Waits for an answer line and puts it in the field, with its note. True when
// a line came, false when standard input had ended. A prompt that did not
// reach the screen, or a line that could not be read, stops the dialogue.
DialogueResult<bool> ask_line(Console& console, const SettingField& f, SettingsBytes& bytes,
                              std::vector<AnswerNote>& notes)
{
    if (f.menu)
        console.print(f.menu->text);
    console.print(std::string(f.prompt) + shown_value(f, bytes) + std::string(f.prompt_end));
    if (console.output_error() != 0)
        return output_failed(console);
    LineAnswer answer(f);
    switch (console.read_line([&answer](std::string_view piece) { answer.take(piece); })) {
    case InputStatus::ok:
        if (std::optional<AnswerNote> note = answer.store(bytes))
            notes.push_back(std::move(*note));
        return true;
    case InputStatus::ended:  // no answer: the field keeps its value
        return false;
    case InputStatus::failed:
        break;
    }
    return input_failed(console, DialogueError::line_not_read);
}

// One key for each toggle, answer by answer. True when the keys came from
// the keyboard, false when there is none.
DialogueResult<bool> ask_toggles(Console& console, const SettingField& f, SettingsBytes& bytes)
{
    std::uint8_t& toggles = bytes[f.block_at];
    bool from_keyboard = true;
    for (const Toggle& t : toggle_settings) {
        const bool yes = answers_yes(toggles, t);
        console.print(std::string(t.prompt) + (yes ? 'Y' : 'N') + std::string(f.prompt_end));
        DialogueResult<YesNo> answer = ask_yes_no(console, yes);
        if (!answer.ok())
            return answer.failure();
        toggles = with_answer(toggles, t, answer.value().yes);
        from_keyboard = from_keyboard && answer.value().from_keyboard;
    }
    return from_keyboard;
}

}  // namespace

DialogueResult<YesNo> ask_yes_no(Console& console, bool default_answer)
{
    std::string key;
    for (;;) {
        if (console.output_error() != 0)
            return output_failed(console);
        switch (console.read_key(key)) {
        case InputStatus::ok:
            break;
        case InputStatus::ended:
            return YesNo{default_answer, false};
        case InputStatus::failed:
            return input_failed(console, DialogueError::key_not_read);
        }
        // A burst of bytes may hold several keys; the first that answers counts.
        auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
        while (!bytes.empty()) {
            DecodedKey d = decode_key(bytes);
            switch (d.answer) {
            case KeyAnswer::take_default:
                return YesNo{default_answer, true};
            case KeyAnswer::yes:
                return YesNo{true, true};
            case KeyAnswer::no:
                return YesNo{false, true};
            case KeyAnswer::ignored:
                break;
            }
            bytes = bytes.subspan(std::max<std::size_t>(d.length, 1));
        }
    }
}

DialogueResult<Answers> ask_settings(Console& console, const SettingsBlock& current)
{
    SettingsBytes bytes = settings_to_bytes(current);
    std::vector<AnswerNote> notes;
    bool input_ended = false;
    for (const SettingField& f : setting_fields) {
        // The first question not answered ends the dialogue, and its
        // answers go nowhere.
        if (f.kind == AnswerKind::toggles) {
            DialogueResult<bool> keys = ask_toggles(console, f, bytes);
            if (!keys.ok())
                return keys.failure();
            if (!keys.value())
                notes.push_back({AnswerNote::Kind::no_keyboard, &f, {}});
            continue;
        }
        DialogueResult<bool> line = ask_line(console, f, bytes, notes);
        if (!line.ok())
            return line.failure();
        // Once ended, standard input stays ended: one note says so.
        if (!line.value() && !input_ended) {
            input_ended = true;
            notes.push_back({AnswerNote::Kind::input_ended, &f, {}});
        }
    }
    return Answers{settings_from_bytes(bytes), std::move(notes)};
}

DialogueResult<Answers> configure(Console& console, const std::string& exe_path, const SettingsBlock& current)
{
    // The new executable is made beside the old one before any question, so
    // that a place where it cannot be made is known at once.
    std::optional<FileReplacement> replacement = FileReplacement::open(exe_path);
    // The block is found in the bytes read for the replacement: the file is
    // read once, and the block found lies within them.
    std::optional<std::uint64_t> offset = replacement ? settings_offset_in(replacement->original()) : std::nullopt;
    if (!replacement || !offset)
        return DialogueFailure{DialogueError::cannot_open};

    DialogueResult<Answers> answers = ask_settings(console, current);
    if (!answers.ok())
        return answers;

    std::vector<std::uint8_t> contents = replacement->original();
    SettingsBytes block = settings_to_bytes(answers.value().settings);
    std::copy(block.begin(), block.end(), contents.begin() + static_cast<std::ptrdiff_t>(*offset));
    const FileReplacement::Status status = replacement->commit(contents);
    const int error = replacement->error();
    switch (status) {
    case FileReplacement::Status::ok:
        return answers;
    case FileReplacement::Status::write_failed:
        return DialogueFailure{DialogueError::cannot_write, error};
    case FileReplacement::Status::rename_failed:
        return DialogueFailure{DialogueError::cannot_replace, error};
    case FileReplacement::Status::changed:
        return DialogueFailure{DialogueError::changed};
    }
    return DialogueFailure{DialogueError::cannot_write, error};
}

}  // namespace kadrix
