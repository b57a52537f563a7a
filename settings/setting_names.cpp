// The settings as /C reports them: each stored value by name, and what was
// done with an answer that was not stored as it was typed.
#include "settings/setting_names.h"

#include "text/text.h"

#include <iterator>
#include <span>
#include <string_view>

namespace kadrix {

namespace {

bool in_range(std::uint8_t value, const SettingField& f) { return value >= f.min && value <= f.max; }

std::string range_text(const SettingField& f) { return std::to_string(f.min) + "-" + std::to_string(f.max); }

/// The name a menu gives a value, its unit after it ("2400 baud"); empty when
/// the menu has no line for it.
std::string menu_name(std::uint8_t value, const Menu& menu)
{
    if (value >= menu.names.size())
        return {};
    return menu.names[value] + std::string(menu.unit);
}

/// A stored text's bytes as they may go to a terminal: each byte outside
/// printable ASCII as '?'.
std::string printable(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (byte_of(c) < 0x20 || byte_of(c) > 0x7E)
            c = '?';
    return out;
}

std::string dial_text_of(const SettingField& f, const SettingsBytes& bytes)
{
    const std::string_view text = field_text(std::span(bytes).subspan(f.block_at, f.width));
    return text.empty() ? "(empty)" : printable(text);
}

std::string letter_of(std::uint8_t value)
{
    if (value >= 0x20 && value <= 0x7E)
        return std::string(1, static_cast<char>(value));
    return "0x" + hex_byte(value);
}

/// The toggle's name as the summary gives it, in lower case at its start.
std::string toggle_words(const Toggle& t)
{
    std::string name = t.name;
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z')
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return name;
}

/// The answer as a note shows it: a text with blanks at its ends in quotes.
std::string shown_answer(std::string_view answer)
{
    if (!answer.empty() && trimmed(answer).size() == answer.size())
        return std::string(answer);
    return "'" + std::string(answer) + "'";
}

/// The last field asked for with an answer line: where an ended standard
/// input stops mattering.
constexpr const SettingField& last_line_field = []() -> const SettingField& {
    const SettingField* last = &setting_fields[0];
    for (const SettingField& f : setting_fields)
        if (f.kind != AnswerKind::toggles)
            last = &f;
    return *last;
}();

/// One field's words in the summary.
std::string summary_part(const SettingField& f, const SettingsBytes& bytes)
{
    const std::uint8_t value = bytes[f.block_at];
    std::string name;
    switch (f.kind) {
    case AnswerKind::number:
        name = f.menu ? menu_name(value, *f.menu) : std::to_string(value);
        // A value no answer gives (kept from a changed executable) is
        // named by its field, whatever its words.
        if (!in_range(value, f) || name.empty())
            return std::string(f.short_name) + " " + std::to_string(value) + " (outside " + range_text(f) + ")";
        break;
    case AnswerKind::dial_text:
        name = dial_text_of(f, bytes);
        break;
    case AnswerKind::letter:
        name = letter_of(value);
        break;
    case AnswerKind::toggles: {
        std::string out;
        for (const Toggle& t : toggle_settings)
            out += (out.empty() ? "" : ", ") + toggle_words(t) + " " + (answers_yes(value, t) ? "Y" : "N");
        if (const unsigned other = value & ~asked_toggle_bits & 0xFFu; other != 0)
            out += ", other toggle bits " + letter_of(static_cast<std::uint8_t>(other));
        return out;
    }
    }
    std::string out(f.stored_as);
    if (const std::size_t at = out.find('#'); at != std::string::npos)
        out.replace(at, 1, name);
    return out;
}

}  // namespace

std::string stored_value_text(const SettingField& f, const SettingsBlock& settings)
{
    const SettingsBytes bytes = settings_to_bytes(settings);
    const std::uint8_t value = bytes[f.block_at];
    switch (f.kind) {
    case AnswerKind::number: {
        const std::string name = f.menu ? menu_name(value, *f.menu) : std::string();
        return name.empty() ? std::to_string(value) : std::to_string(value) + " (" + name + ")";
    }
    case AnswerKind::dial_text:
        return dial_text_of(f, bytes);
    case AnswerKind::letter:
        return letter_of(value);
    case AnswerKind::toggles:
        break;
    }
    return {};
}

std::string answer_note_text(const AnswerNote& note, const SettingsBlock& settings)
{
    const SettingField& f = *note.field;
    const std::string stored = "; stored " + stored_value_text(f, settings);
    switch (note.kind) {
    case AnswerNote::Kind::not_a_number:
        return std::string(f.short_name) + ": " + shown_answer(note.answer) + " is not a number" + stored;
    case AnswerNote::Kind::out_of_range:
        return std::string(f.short_name) + ": " + shown_answer(trimmed(note.answer)) + " is not one of " +
               range_text(f) + stored;
    case AnswerNote::Kind::cut:
        return std::string(f.short_name) + ": " + shown_answer(note.answer) + " has more than " +
               std::to_string(dial_text_max) + " dial characters" + stored;
    case AnswerNote::Kind::input_ended:
        if (&f == &last_line_field)
            return "standard input ended before the answer for " + std::string(f.short_name) + ": it keeps its value";
        return "standard input ended before the answer for " + std::string(f.short_name) +
               ": it and the answers after it up to " + last_line_field.short_name + " keep their values";
    case AnswerNote::Kind::no_keyboard:
        return "no keyboard to answer the yes/no questions: they keep their values";
    }
    return {};
}

std::string settings_summary(const SettingsBlock& settings)
{
    const SettingsBytes bytes = settings_to_bytes(settings);
    std::string out;
    for (const SettingField& f : setting_fields)
        out += (out.empty() ? "" : ", ") + summary_part(f, bytes);
    return out;
}

}  // namespace kadrix
