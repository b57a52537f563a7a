// Code page 866 against Unicode: the table of its upper half, and text
// turned into UTF-8.
#include "text/cp866.h"

#include "text/byte_class.h"

#include "text/text.h"

#include <array>

namespace kadrix {

namespace {

// The characters of the bytes 0x80-0xFF, in byte order.
constexpr std::array<char32_t, 128> upper_half = {
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // 80-87 АБВГДЕЖЗ
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // 88-8F ИЙКЛМНОП
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // 90-97 РСТУФХЦЧ
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // 98-9F ШЩЪЫЬЭЮЯ
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // A0-A7 абвгдежз
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // A8-AF ийклмноп
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0-B7 ░▒▓│┤╡╢╖
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8-BF ╕╣║╗╝╜╛┐
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0-C7 └┴┬├─┼╞╟
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8-CF ╚╔╩╦╠═╬╧
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0-D7 ╨╤╥╙╘╒╓╫
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8-DF ╪┘┌█▄▌▐▀
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // E0-E7 рстуфхцч
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // E8-EF шщъыьэюя
    0x0401, 0x0451, 0x0404, 0x0454, 0x0407, 0x0457, 0x040E, 0x045E,  // F0-F7 ЁёЄєЇїЎў
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x2116, 0x00A4, 0x25A0, 0x00A0,  // F8-FF °∙·√№¤■ and no-break space
};

}  // namespace

// A byte from 0x80 up indexes the table by its distance from 0x80: 0x80 gives entry 0 (U+0410) and
// 0xFF gives entry 127, the last, so no byte value falls outside it.
char32_t cp866_to_unicode(std::uint8_t b) { return b < 0x80 ? char32_t{b} : upper_half[b - 0x80]; }

void append_utf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes carry 5 and 6 bits: U+0416 gives 0x10 and 0x16, so D0 96.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+2502 gives 0x2, 0x14 and 0x02, so E2 94 82.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // No character of the table above needs four bytes, its largest being U+25A0; this branch
        // serves other callers. U+10FFFF puts 4 in the lead byte, giving F4.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string cp866_to_utf8(std::string_view text)
{
    std::string out;
    // A lower bound, exact for pure ASCII; Cyrillic letters take two bytes and box drawing three,
    // so the string may still grow.
    out.reserve(text.size());
    for (char c : text)
        append_utf8(out, cp866_to_unicode(byte_of(c)));
    return out;
}

std::string shown_bytes(std::string_view field)
{
    std::string out;
    for (char c : field) {
        const auto b = static_cast<std::uint8_t>(c);
        // A control byte grows to four characters, 0x1A becoming \x1A, so a caller that pads to a
        // width must measure the result, not the field.
        if (is_control(b)) {
            out += "\\x" + hex_byte(b);
        } else {
            // Bytes from 0x80 up are still code page 866 here, so a caller wanting UTF-8 converts
            // the result afterwards.
            out += c;
        }
    }
    return out;
}

}  // namespace kadrix
