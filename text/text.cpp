// Byte-text helpers shared by the converter and the dialogue.
#include "text/text.h"

#include <algorithm>
#include <cstring>

namespace kadrix {

void trim_blanks(std::string& text)
{
    std::size_t end = text.size();
    while (end > 0 && is_blank(byte_of(text[end - 1])))
        --end;
    std::size_t begin = 0;
    // Stopping at end matters for blanks only: end is then already 0 and nothing is left to scan.
    while (begin < end && is_blank(byte_of(text[begin])))
        ++begin;
    // The tail goes first, because erasing the front would shift the text and make end wrong. For
    // two spaces, "ab" and a space, end is 4 and begin 2.
    text.erase(end);
    text.erase(0, begin);
}

void keep_dial_chars(std::string& text)
{
    std::erase_if(text, [](char c) { return !is_dial_char(byte_of(c)); });
}

bool has_dial_char(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return is_dial_char(byte_of(c)); });
}

void upper_ascii(std::string& text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

void copy_field(std::span<std::uint8_t> field, std::string_view text)
{
    // memcpy, as a copy from char to std::uint8_t goes byte by byte.
    const std::size_t n = std::min(field.size(), text.size());
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (n != 0)
        std::memcpy(field.data(), text.data(), n);
    std::memset(field.data() + n, 0, field.size() - n);
}

std::string_view field_text(std::span<const std::uint8_t> field)
{
    // Without a zero byte the search stops at the field's end and the whole field is the text. The
    // view points into the field, which must outlive it.
    auto zero = std::find(field.begin(), field.end(), std::uint8_t{0});
    return {reinterpret_cast<const char*>(field.data()), static_cast<std::size_t>(zero - field.begin())};
}

std::string hex_byte(std::uint8_t byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // The high four bits pick the first digit: 0x1A gives 1 and 10, so "1A".
    return {digits[byte >> 4], digits[byte & 0xF]};
}

std::string json_string(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (is_control(byte_of(c))) {
            out += "\\u00" + hex_byte(byte_of(c));
        } else {
            out += c;
        }
    }
    return out + '"';
}

}  // namespace kadrix
