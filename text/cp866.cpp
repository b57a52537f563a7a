// Code page 866 against Unicode: the conversion of a text into UTF-8.
#include "text/cp866.h"

#include "text/text.h"

namespace kadrix {

// The range of c picks the length, and each byte after the lead carries six bits, highest first.
// U+0416 is below 0x800, so it becomes the two bytes D0 96.
void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cp866_to_utf8(std::string_view text)
{
    std::string out;
    // A lower bound only: bytes from 0x80 up grow to two or three each, so out may still
    // reallocate.
    out.reserve(text.size());
    for (char c : text)
        append_utf8(out, cp866_to_unicode(byte_of(c)));
    return out;
}

}  // namespace kadrix
