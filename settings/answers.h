// The dialogue's answers: typed lines and keystrokes turned into setting values.
//
// Pure functions over bytes; the dialogue reads the input, these decide what
// it means.
#pragma once

#include "settings/settings_block.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kadrix {

using DialTextField = std::array<std::uint8_t, dial_text_width>;

/// A number answer read as its bytes arrive, piece by piece, keeping only what
/// can still change its value: the value is parse_number's for all the bytes
/// taken, however many.
class NumberAnswer {
public:
    void take(std::string_view piece);
    std::uint8_t value(std::uint8_t current, std::uint8_t min, std::uint8_t max) const;

private:
    enum class Stage : std::uint8_t { empty, blanks, digits, done };
    Stage stage_ = Stage::empty;
    bool negative_ = false;
    unsigned value_ = 0;  // modulo 256
};

/// A dial-text answer read piece by piece: keeps its first 9 dial characters.
/// The value is parse_dial_text's for all the bytes taken.
class DialTextAnswer {
public:
    void take(std::string_view piece);
    DialTextField value(const DialTextField& current) const;

private:
    bool any_ = false;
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
