// The dialogue's answers: typed lines and keystrokes turned into setting values.
#include "settings/answers.h"

#include "text/text.h"

#include <string>

namespace kadrix {

std::uint8_t parse_number(std::string_view answer, std::uint8_t current, std::uint8_t min, std::uint8_t max)
{
    if (answer.empty())
        return current;
    std::size_t i = 0;
    while (i < answer.size() && is_blank(byte_of(answer[i])))
        ++i;
    bool negative = false;
    if (i < answer.size() && (answer[i] == '+' || answer[i] == '-')) {
        negative = answer[i] == '-';
        ++i;
    }
    // Unsigned arithmetic keeps the value modulo 256 however many digits come.
    unsigned value = 0;
    for (; i < answer.size() && answer[i] >= '0' && answer[i] <= '9'; ++i)
        value = (value * 10 + static_cast<unsigned>(answer[i] - '0')) & 0xFFu;
    if (negative)
        value = (0x100u - value) & 0xFFu;
    auto n = static_cast<std::uint8_t>(value);
    if (n > max)
        n = max;
    if (n < min)
        n = min;
    return n;
}

DialTextField parse_dial_text(std::string_view answer, const DialTextField& current)
{
    if (answer.empty())
        return current;
    std::string dial(answer);
    keep_dial_chars(dial);
    DialTextField field = current;
    copy_field(std::span(field).first(dial_text_max), dial);
    return field;
}

std::uint8_t parse_letter(std::string_view answer, std::uint8_t current)
{
    if (answer.empty())
        return current;
    std::uint8_t b = byte_of(answer[0]);
    return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 'a' + 'A') : b;
}

namespace {

constexpr std::uint8_t key_enter = 13;
constexpr std::uint8_t key_esc = 27;

// Bytes after "ESC [" up to and including the final byte of a control
// sequence: parameters 0x30-0x3F, intermediates 0x20-0x2F, final 0x40-0x7E.
// The Linux console's F1-F5 send "ESC [ [ letter".
std::size_t control_sequence_length(std::span<const std::uint8_t> rest)
{
    if (!rest.empty() && rest[0] == '[')
        return rest.size() >= 2 ? 2 : rest.size();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        std::uint8_t b = rest[i];
        if (b >= 0x40 && b <= 0x7E)
            return i + 1;
        if (b < 0x20 || b > 0x3F)
            return i;  // not part of a sequence: it ends here
    }
    return rest.size();
}

// Bytes after an ESC that belong to its sequence.
std::size_t escape_sequence_length(std::span<const std::uint8_t> rest)
{
    // Alt sends ESC before the key it modifies, also before another sequence.
    std::size_t metas = 0;
    while (metas < rest.size() && rest[metas] == key_esc)
        ++metas;
    rest = rest.subspan(metas);
    if (rest.empty())
        return metas;
    if (rest[0] == '[')
        return metas + 1 + control_sequence_length(rest.subspan(1));
    if (rest[0] == 'O')
        return metas + (rest.size() >= 2 ? 2 : 1);
    return metas + 1;
}

}  // namespace

DecodedKey decode_key(std::span<const std::uint8_t> keys)
{
    if (keys.empty())
        return {KeyAnswer::ignored, 0};
    switch (keys[0]) {
    case key_enter:
        return {KeyAnswer::take_default, 1};
    case 'Y':
    case 'y':
        return {KeyAnswer::yes, 1};
    case 'N':
    case 'n':
        return {KeyAnswer::no, 1};
    case key_esc:
        if (keys.size() == 1)
            return {KeyAnswer::take_default, 1};
        return {KeyAnswer::ignored, 1 + escape_sequence_length(keys.subspan(1))};
    default:
        return {KeyAnswer::ignored, 1};
    }
}

}  // namespace kadrix
