// UTF-8 text turned into code page 866: the reverse of the code page's table
// and a streaming decoder.
#include "text/utf8_to_cp866.h"

#include "text/cp866.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kadrix {

namespace {

// The upper half of code page 866 ordered by code point, built once from the
// table of the code page itself.
using ReverseTable = std::array<std::pair<char32_t, std::uint8_t>, 128>;

const ReverseTable& reverse_table()
{
    static const ReverseTable table = [] {
        ReverseTable t{};
        for (std::size_t i = 0; i < t.size(); ++i) {
            auto b = static_cast<std::uint8_t>(0x80 + i);
            t[i] = {cp866_to_unicode(b), b};
        }
        std::sort(t.begin(), t.end());
        return t;
    }();
    return table;
}

}  // namespace

std::uint8_t unicode_to_cp866(char32_t code_point)
{
    if (code_point < 0x80)
        return static_cast<std::uint8_t>(code_point);
    const ReverseTable& t = reverse_table();
    auto it = std::lower_bound(t.begin(), t.end(), code_point,
                               [](const std::pair<char32_t, std::uint8_t>& e, char32_t c) { return e.first < c; });
    return it != t.end() && it->first == code_point ? it->second : unknown_character;
}

std::size_t Utf8ToCp866::decode(std::span<const std::uint8_t> in, std::uint8_t* out)
{
    std::uint8_t* o = out;
    std::size_t i = 0;
    while (i < in.size()) {
        const std::uint8_t b = in[i];
        if (needed_ == 0) {
            ++i;
            if (b < 0x80) {
                *o++ = b;
                continue;
            }
            // The ranges of the second byte leave out the overlong forms
            // (E0 80-9F, F0 80-8F), the surrogates (ED A0-BF) and what lies
            // past U+10FFFF (F4 90-BF).
            lower_ = 0x80;
            upper_ = 0xBF;
            if (b >= 0xC2 && b <= 0xDF) {
                needed_ = 1;
                code_point_ = b & 0x1F;
            } else if (b >= 0xE0 && b <= 0xEF) {
                needed_ = 2;
                code_point_ = b & 0x0F;
                lower_ = b == 0xE0 ? 0xA0 : 0x80;
                upper_ = b == 0xED ? 0x9F : 0xBF;
            } else if (b >= 0xF0 && b <= 0xF4) {
                needed_ = 3;
                code_point_ = b & 0x07;
                lower_ = b == 0xF0 ? 0x90 : 0x80;
                upper_ = b == 0xF4 ? 0x8F : 0xBF;
            } else {
                *o++ = unknown_character;
                ill_formed_ = true;
            }
            continue;
        }
        if (b < lower_ || b > upper_) {
            // The sequence ends before its time; b is looked at again as
            // the start of what follows.
            needed_ = 0;
            *o++ = unknown_character;
            ill_formed_ = true;
            continue;
        }
        ++i;
        lower_ = 0x80;
        upper_ = 0xBF;
        code_point_ = (code_point_ << 6) | (b & 0x3F);
        if (--needed_ == 0)
            *o++ = unicode_to_cp866(code_point_);
    }
    return static_cast<std::size_t>(o - out);
}

std::size_t Utf8ToCp866::finish(std::uint8_t* out)
{
    if (needed_ == 0)
        return 0;
    needed_ = 0;
    ill_formed_ = true;
    *out = unknown_character;
    return 1;
}

}  // namespace kadrix
