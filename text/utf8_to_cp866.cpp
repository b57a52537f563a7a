// UTF-8 text turned into code page 866: the reverse of the code page's table
// and a streaming decoder.
#include "text/utf8_to_cp866.h"

#include "text/cp866.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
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

// The bytes of the two blocks of 256 code points that hold nearly every
// character of a list: Cyrillic (U+0400-04FF) and box drawing with its
// shades and blocks (U+2500-25FF), looked up directly.
struct BlockTables {
    std::array<std::uint8_t, 256> cyrillic, box;
};

BlockTables make_block_tables()
{
    BlockTables t;
    t.cyrillic.fill(unknown_character);
    t.box.fill(unknown_character);
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char32_t c = cp866_to_unicode(static_cast<std::uint8_t>(b));
        if (c >> 8 == 0x04)
            t.cyrillic[c & 0xFF] = static_cast<std::uint8_t>(b);
        else if (c >> 8 == 0x25)
            t.box[c & 0xFF] = static_cast<std::uint8_t>(b);
    }
    return t;
}

const BlockTables block_tables = make_block_tables();

std::uint8_t searched(char32_t code_point)
{
    const ReverseTable& t = reverse_table();
    auto it = std::lower_bound(t.begin(), t.end(), code_point,
                               [](const std::pair<char32_t, std::uint8_t>& e, char32_t c) { return e.first < c; });
    return it != t.end() && it->first == code_point ? it->second : unknown_character;
}

inline std::uint8_t to_cp866(char32_t code_point)
{
    if (code_point < 0x80)
        return static_cast<std::uint8_t>(code_point);
    if (code_point >> 8 == 0x04)
        return block_tables.cyrillic[code_point & 0xFF];
    if (code_point >> 8 == 0x25)
        return block_tables.box[code_point & 0xFF];
    return searched(code_point);
}

constexpr bool is_continuation(std::uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

std::uint8_t unicode_to_cp866(char32_t code_point) { return to_cp866(code_point); }

std::size_t Utf8ToCp866::decode(std::span<const std::uint8_t> in, std::uint8_t* out)
{
    std::uint8_t* o = out;
    std::size_t i = 0;
    const std::uint8_t* p = in.data();
    const std::size_t size = in.size();
    while (i < size) {
        if (needed_ == 0) {
            // Whole characters between sequences: ASCII a word at a time
            // (all eight bytes copied, as many kept as are ASCII), and the
            // common well-formed sequences of two and three bytes at once.
            // The rest, and a sequence cut by the end of in, take the steps
            // below.
            constexpr std::uint64_t highs = 0x8080808080808080;
            std::uint64_t word;
            if (std::endian::native == std::endian::little && i + 8 <= size) {
                std::memcpy(&word, p + i, 8);
                std::memcpy(o, &word, 8);
                const std::size_t ascii = static_cast<std::size_t>(std::countr_zero(word & highs)) / 8;
                o += ascii;
                i += ascii;
                if (ascii == 8)
                    continue;
            }
            const std::uint8_t b = p[i];
            if (b < 0x80) {
                *o++ = b;
                ++i;
                continue;
            }
            if (b >= 0xC2 && b <= 0xDF && i + 1 < size && is_continuation(p[i + 1])) {
                *o++ = to_cp866(static_cast<char32_t>(b & 0x1F) << 6 | (p[i + 1] & 0x3F));
                i += 2;
                continue;
            }
            // E0 and ED limit their second byte; the other leads of three
            // bytes take any continuation.
            if (b >= 0xE1 && b <= 0xEF && b != 0xED && i + 2 < size && is_continuation(p[i + 1]) &&
                is_continuation(p[i + 2])) {
                *o++ = to_cp866(static_cast<char32_t>(b & 0x0F) << 12 | static_cast<char32_t>(p[i + 1] & 0x3F) << 6 |
                                (p[i + 2] & 0x3F));
                i += 3;
                continue;
            }
        }
        const std::uint8_t b = p[i];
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
            *o++ = to_cp866(code_point_);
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

std::string utf8_to_cp866(std::string_view text)
{
    std::string out(text.size() + 1, '\0');
    Utf8ToCp866 decoder;
    auto* at = reinterpret_cast<std::uint8_t*>(out.data());
    std::size_t n = decoder.decode(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), at);
    n += decoder.finish(at + n);
    out.resize(n);
    return out;
}

}  // namespace kadrix
