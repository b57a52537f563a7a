// The dialogue's answers: typed lines and keystrokes turned into setting values.
#include "settings/answers.h"

#include "text/text.h"

#include <algorithm>

namespace kadrix {

void NumberAnswer::take(std::string_view piece)
{
    for (char c : piece) {
        const std::uint8_t b = byte_of(c);
        switch (stage_) {
        case Stage::empty:
        case Stage::blanks:
            stage_ = Stage::blanks;
            if (is_blank(b))
                continue;
            if (b == '+' || b == '-') {
                negative_ = b == '-';
                stage_ = Stage::digits;
                continue;
            }
            stage_ = Stage::digits;
            [[fallthrough]];
        case Stage::digits:
            if (b >= '0' && b <= '9') {
                // Unsigned arithmetic keeps the value modulo 256 however many digits come.
                value_ = (value_ * 10 + (b - '0')) & 0xFFu;
                whole_ = std::min(whole_ * 10 + (b - '0'), whole_cap);
                any_digit_ = true;
                continue;
            }
            stage_ = any_digit_ && is_blank(b) ? Stage::trailing : Stage::done;
            continue;
        case Stage::trailing:
            if (!is_blank(b))
                stage_ = Stage::done;
            continue;
        case Stage::done:
            return;
        }
    }
}

std::uint8_t NumberAnswer::value(std::uint8_t current, std::uint8_t min, std::uint8_t max) const
{
    if (stage_ == Stage::empty)
        return current;
    auto n = static_cast<std::uint8_t>(negative_ ? (0x100u - value_) & 0xFFu : value_);
    if (n > max)
        n = max;
    if (n < min)
        n = min;
    return n;
}

NumberFit NumberAnswer::fit(std::uint8_t min, std::uint8_t max) const
{
    if (stage_ == Stage::empty)
        return NumberFit::empty;
    const bool number = any_digit_ && (stage_ == Stage::digits || stage_ == Stage::trailing);
    if (!number)
        return NumberFit::not_a_number;
    if ((negative_ && whole_ != 0) || whole_ < min || whole_ > max)
        return NumberFit::out_of_range;
    return NumberFit::in_range;
}

void DialTextAnswer::take(std::string_view piece)
{
    any_ = any_ || !piece.empty();
    for (std::size_t i = 0; i < piece.size() && !cut_; ++i) {
        if (!is_dial_char(byte_of(piece[i])))
            continue;
        if (kept_ == dial_.size())
            cut_ = true;
        else
            dial_[kept_++] = byte_of(piece[i]);
    }
}

DialTextField DialTextAnswer::value(const DialTextField& current) const
{
    if (!any_)
        return current;
    DialTextField field = current;
    std::copy(dial_.begin(), dial_.end(), field.begin());  // zero after the kept ones
    return field;
}

void LetterAnswer::take(std::string_view piece)
{
    if (!any_ && !piece.empty()) {
        any_ = true;
        first_ = byte_of(piece[0]);
    }
}

std::uint8_t LetterAnswer::value(std::uint8_t current) const
{
    if (!any_)
        return current;
    return first_ >= 'a' && first_ <= 'z' ? static_cast<std::uint8_t>(first_ - 'a' + 'A') : first_;
}

void AnswerExcerpt::take(std::string_view piece)
{
    const std::size_t room = shown - kept_.size();
    kept_.append(piece.substr(0, room));
    more_ = more_ || piece.size() > room;
}

std::string AnswerExcerpt::text() const
{
    std::string text = kept_;
    // A note goes to the terminal: no byte of it may act as a control.
    for (char& c : text)
        if (byte_of(c) < 0x20 || byte_of(c) == 0x7F)
            c = '?';
    return more_ ? text + "..." : text;
}

std::uint8_t parse_number(std::string_view answer, std::uint8_t current, std::uint8_t min, std::uint8_t max)
{
    NumberAnswer a;
    a.take(answer);
    return a.value(current, min, max);
}

DialTextField parse_dial_text(std::string_view answer, const DialTextField& current)
{
    DialTextAnswer a;
    a.take(answer);
    return a.value(current);
}

std::uint8_t parse_letter(std::string_view answer, std::uint8_t current)
{
    LetterAnswer a;
    a.take(answer);
    return a.value(current);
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
