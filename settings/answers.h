// The dialogue's answers: typed lines and keystrokes turned into setting values.
//
// Pure functions over bytes; the dialogue reads the input, these decide what
// it means.
#pragma once

#include "settings/settings_block.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kadrix {

using DialTextField = std::array<std::uint8_t, dial_text_width>;

/// How a number answer stands against the range its value is brought into.
enum class NumberFit : std::uint8_t {
    empty,         // no answer: the field keeps its value
    in_range,      // a number within the range, stored as typed
    out_of_range,  // a number outside it (the stored value is reduced or clamped)
    not_a_number,  // anything but blanks, one sign, digits and blanks (the stored value is its leading number's)
};

/// A number answer read as its bytes arrive, piece by piece, keeping only what
/// can still change its value: the value is parse_number's for all the bytes
/// taken, however many.
class NumberAnswer {
public:
    void take(std::string_view piece);
    std::uint8_t value(std::uint8_t current, std::uint8_t min, std::uint8_t max) const;
    NumberFit fit(std::uint8_t min, std::uint8_t max) const;

private:
    // blanks, then a sign and digits; trailing: blanks after a digit; done:
    // a byte that ends the number (and makes the answer not a number).
    enum class Stage : std::uint8_t { empty, blanks, digits, trailing, done };
    Stage stage_ = Stage::empty;
    bool negative_ = false;
    bool any_digit_ = false;
    unsigned value_ = 0;  // modulo 256
    unsigned whole_ = 0;  // as typed, up to whole_cap
    static constexpr unsigned whole_cap = 1000;
};

/// A dial-text answer read piece by piece: keeps its first 9 dial characters.
/// The value is parse_dial_text's for all the bytes taken.
class DialTextAnswer {
public:
    void take(std::string_view piece);
    DialTextField value(const DialTextField& current) const;
    /// True when the answer held more dial characters than are kept.
    bool cut() const { return cut_; }

private:
    bool any_ = false;
    bool cut_ = false;
    std::size_t kept_ = 0;
    std::array<std::uint8_t, dial_text_max> dial_{};
};

/// A letter answer read piece by piece: keeps its first byte. The value is
/// parse_letter's for all the bytes taken.
class LetterAnswer {
public:
    void take(std::string_view piece);
    std::uint8_t value(std::uint8_t current) const;

private:
    bool any_ = false;
    std::uint8_t first_ = 0;
};

/// The first bytes of an answer line, to be shown in a note about it.
class AnswerExcerpt {
public:
    static constexpr std::size_t shown = 20;

    void take(std::string_view piece);
    /// The answer's first bytes, at most shown of them, each control byte
    /// (below 0x20, and 0x7F) as '?', and "..." after them when it went on.
    std::string text() const;

private:
    std::string kept_;
    bool more_ = false;
};

/// An answer that was not stored as it was typed, or an answer that never
/// came. The field then holds what was stored instead.
struct AnswerNote {
    enum class Kind : std::uint8_t {
        not_a_number,  // a number question's answer was none: its leading number, or 0, was taken
        out_of_range,  // a number outside the field's range: reduced and clamped
        cut,           // a dial text longer than dial_text_max dial characters: cut
        input_ended,   // standard input ended: this question and the later line questions kept their values
        no_keyboard,   // there is no keyboard: the yes/no questions kept their values
    };
    Kind kind;
    const SettingField* field;
    std::string answer;  // its first bytes, as AnswerExcerpt shows them; empty for the last two kinds

    friend bool operator==(const AnswerNote&, const AnswerNote&) = default;
};

/// A number answer. Empty: current. Otherwise the decimal integer at the start
/// of answer (leading white space and one sign allowed, digits right after the
/// sign, stopping at the first non-digit, no digits meaning 0), reduced modulo
/// 256 (negative values in two's complement), lowered to max if above, then
/// raised to min if below.
std::uint8_t parse_number(std::string_view answer, std::uint8_t current, std::uint8_t min, std::uint8_t max);

/// A dial-text answer. Empty: current. Otherwise the answer's dial characters,
/// their first 9 bytes stored as a fixed-width field of 9 bytes; the tenth
/// byte is current's. An answer with no dial character empties the text.
DialTextField parse_dial_text(std::string_view answer, const DialTextField& current);

/// A letter answer. Empty: current. Otherwise the answer's first byte,
/// upper-cased when it is an ASCII letter a-z.
std::uint8_t parse_letter(std::string_view answer, std::uint8_t current);

/// What one keystroke means to a yes/no question.
enum class KeyAnswer {
    take_default,  // Enter (13) or a lone Esc (27)
    yes,           // Y or y
    no,            // N or n
    ignored,       // every other key, escape sequences of arrow and function keys included
};

struct DecodedKey {
    KeyAnswer answer;
    std::size_t length;  // bytes of keys that belong to this keystroke
};

/// Decodes the first keystroke in keys, the bytes a terminal sent for one or
/// more key presses. An Esc followed by more bytes starts an escape sequence
/// (ESC [ ... final byte, ESC O x, or Esc with another key) and the whole
/// sequence is one ignored key; an Esc alone is an Esc. A sequence cut short
/// by the end of keys takes all of them. Empty keys give ignored, length 0.
DecodedKey decode_key(std::span<const std::uint8_t> keys);

}  // namespace kadrix
