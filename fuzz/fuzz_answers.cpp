// Fuzz target: the dialogue's answer parsing and keystroke decoding.
//
// The first byte picks the function; the next bytes give its current value
// (and range); the rest is the answer. Each result is checked against what
// the dialogue promises about it.
#include "settings/answers.h"
#include "text/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

namespace {

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

std::string_view as_text(std::span<const std::uint8_t> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

void fuzz_number(std::span<const std::uint8_t> in)
{
    if (in.size() < 3)
        return;
    std::uint8_t current = in[0];
    auto [min, max] = std::minmax(in[1], in[2]);
    std::string_view answer = as_text(in.subspan(3));
    std::uint8_t n = kadrix::parse_number(answer, current, min, max);
    if (answer.empty()) {
        check(n == current, "an empty answer keeps the number");
        return;
    }
    check(n >= min && n <= max, "a number answer lands inside its range");
    // Plain digits: the value modulo 256, clamped.
    if (std::all_of(answer.begin(), answer.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        unsigned v = 0;
        for (char c : answer)
            v = (v * 10 + static_cast<unsigned>(c - '0')) % 256;
        check(n == std::clamp<unsigned>(v, min, max), "digits give their value modulo 256, clamped");
    }
}

void fuzz_dial_text(std::span<const std::uint8_t> in)
{
    if (in.size() < kadrix::dial_text_width)
        return;
    kadrix::DialTextField current;
    std::copy_n(in.begin(), current.size(), current.begin());
    std::string_view answer = as_text(in.subspan(current.size()));
    kadrix::DialTextField field = kadrix::parse_dial_text(answer, current);
    if (answer.empty()) {
        check(field == current, "an empty answer keeps the dial text");
        return;
    }
    check(field[kadrix::dial_text_max] == current[kadrix::dial_text_max], "the tenth byte is never touched");
    std::string expected;
    for (char c : answer)
        if (kadrix::is_dial_char(kadrix::byte_of(c)) && expected.size() < kadrix::dial_text_max)
            expected.push_back(c);
    for (std::size_t i = 0; i < kadrix::dial_text_max; ++i) {
        std::uint8_t want = i < expected.size() ? kadrix::byte_of(expected[i]) : 0;
        check(field[i] == want, "the first 9 dial characters of the answer, then zero bytes");
    }
}

void fuzz_letter(std::span<const std::uint8_t> in)
{
    if (in.empty())
        return;
    std::uint8_t current = in[0];
    std::string_view answer = as_text(in.subspan(1));
    std::uint8_t letter = kadrix::parse_letter(answer, current);
    if (answer.empty()) {
        check(letter == current, "an empty answer keeps the letter");
        return;
    }
    std::uint8_t first = kadrix::byte_of(answer[0]);
    check(letter == (first >= 'a' && first <= 'z' ? first - 'a' + 'A' : first), "the first byte, upper-cased");
}

void fuzz_keys(std::span<const std::uint8_t> keys)
{
    // Decoding key after key consumes every byte, a keystroke at a time.
    while (!keys.empty()) {
        kadrix::DecodedKey key = kadrix::decode_key(keys);
        check(key.length >= 1 && key.length <= keys.size(), "a keystroke takes 1 to all of the bytes left");
        switch (keys[0]) {
        case 'Y':
        case 'y':
            check(key.answer == kadrix::KeyAnswer::yes && key.length == 1, "Y is yes");
            break;
        case 'N':
        case 'n':
            check(key.answer == kadrix::KeyAnswer::no && key.length == 1, "N is no");
            break;
        case 13:
            check(key.answer == kadrix::KeyAnswer::take_default && key.length == 1, "Enter takes the default");
            break;
        case 27:
            check(keys.size() == 1 ? key.answer == kadrix::KeyAnswer::take_default
                                   : key.answer == kadrix::KeyAnswer::ignored,
                  "a lone Esc takes the default; an Esc sequence is ignored");
            break;
        default:
            check(key.answer == kadrix::KeyAnswer::ignored && key.length == 1, "any other byte is ignored");
            break;
        }
        keys = keys.subspan(key.length);
    }
    check(kadrix::decode_key(keys).length == 0, "no keys decode to nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        fuzz_number(rest);
        break;
    case 1:
        fuzz_dial_text(rest);
        break;
    case 2:
        fuzz_letter(rest);
        break;
    default:
        fuzz_keys(rest);
        break;
    }
    return 0;
}
