// UTF-8 text turned into code page 866, for lists saved in UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kadrix {

/// What a character code page 866 does not have, or a byte that is not
/// UTF-8, becomes.
constexpr std::uint8_t unknown_character = '?';

/// The byte of code page 866 for a code point: the code point itself below
/// 0x80, the byte whose character it is from the code page's table, or
/// unknown_character when the code page has no such character.
std::uint8_t unicode_to_cp866(char32_t code_point);

/// Decodes a stream of UTF-8 into code page 866, in parts of any length: a
/// sequence cut between two parts decodes as if it had come whole.
///
/// Each character becomes one byte (unicode_to_cp866). Every maximal part of
/// an ill-formed sequence becomes one unknown_character, as the Unicode
/// standard recommends for a replacement: a byte that cannot start a
/// sequence (80-BF, C0, C1, F5-FF), a lead byte whose sequence is cut short,
/// an overlong form, a surrogate (ED A0-BF) and anything past U+10FFFF. A
/// byte-order mark (U+FEFF) is a character like any other; code page 866
/// has none.
class Utf8ToCp866 {
public:
    /// Decodes in and writes the bytes to out, which must have room for
    /// in.size() + 1 of them (the one more ends a sequence cut short by the
    /// first byte of in). Returns how many were written.
    std::size_t decode(std::span<const std::uint8_t> in, std::uint8_t* out);

    /// Ends the stream: a sequence left open writes one unknown_character to
    /// out. Returns how many bytes were written (0 or 1).
    std::size_t finish(std::uint8_t* out);

    /// True once any byte was not well-formed UTF-8 (finish included).
    bool saw_ill_formed() const { return ill_formed_; }

    /// True while a sequence has begun and not ended.
    bool in_sequence() const { return needed_ != 0; }

private:
    char32_t code_point_ = 0;
    int needed_ = 0;                            // continuation bytes still to come
    std::uint8_t lower_ = 0x80, upper_ = 0xBF;  // the range of the next one
    bool ill_formed_ = false;
};

/// A whole UTF-8 text (a name, a typed answer) in code page 866.
std::string utf8_to_cp866(std::string_view text);

}  // namespace kadrix
