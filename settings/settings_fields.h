// The settings' fields: where each is stored, what it may hold, and how the
// dialogue asks for it and the viewer names it.
//
// One table, in the order of the stored block and of the dialogue's
// questions. The dialogue, the settings block, the directory's entries and
// kadrix-show all read it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>

namespace kadrix {

constexpr std::size_t settings_size = 29;
constexpr std::size_t dial_text_width = 10;  // local_code, long_dial_prefix
constexpr std::size_t dial_text_max = 9;     // the tenth byte always stays zero

/// toggles bits; bits 2 and 3 are stored inverted against their yes/no answer.
namespace toggle {
constexpr std::uint8_t local_echo = 1u << 0;
constexpr std::uint8_t add_line_feed = 1u << 1;
constexpr std::uint8_t received_bs = 1u << 2;   // set when the answer is N
constexpr std::uint8_t bs_sends_del = 1u << 3;  // set when the answer is N
constexpr std::uint8_t strip_high_bits = 1u << 4;
}  // namespace toggle

/// One of the five yes/no settings: a bit of the toggles byte.
struct Toggle {
    const char* name;  // as the dialogue asks for it and kadrix-show shows it
    std::uint8_t bit;
    bool inverted;            // the bit is set by the answer N
    std::string_view prompt;  // the question's bytes before the shown Y or N
};

inline constexpr Toggle toggle_settings[] = {
    {"Local echo", toggle::local_echo, false, "Local echo (Y/N) ["},
    {"Add line feed", toggle::add_line_feed, false, "\nAdd line feed (Y/N) ["},
    {"Received BS", toggle::received_bs, true, "\nReceived BS (Y/N) ["},
    {"On BS send BS (Y) or DEL (N)", toggle::bs_sends_del, true, "\nOn BS send BS (Y) or DEL (N) ["},
    {"Strip high bits", toggle::strip_high_bits, false, "\nStrip high bits (Y/N) ["},
};

/// The answer, Y (true) or N, that a toggles byte gives to t's question.
constexpr bool answers_yes(std::uint8_t toggles_byte, const Toggle& t)
{
    return ((toggles_byte & t.bit) != 0) != t.inverted;
}

/// The toggles byte with t's bit as the answer Y (yes) or N stores it.
constexpr std::uint8_t with_answer(std::uint8_t toggles_byte, const Toggle& t, bool yes)
{
    return static_cast<std::uint8_t>(yes != t.inverted ? toggles_byte | t.bit : toggles_byte & ~t.bit);
}

/// The bits of the toggles byte that a question sets; the others are
/// Telix's own, which no setting gives.
inline constexpr std::uint8_t asked_toggle_bits = [] {
    unsigned bits = 0;
    for (const Toggle& t : toggle_settings)
        bits |= t.bit;
    return static_cast<std::uint8_t>(bits);
}();

/// The names of the menu fields' values, by value, as kadrix-show shows them.
inline constexpr const char* baud_names[] = {"300",   "1200",  "2400",  "4800",  "9600",
                                             "19200", "38400", "57600", "115200"};
inline constexpr const char* parity_names[] = {"None", "Even", "Odd", "Mark", "Space"};
inline constexpr const char* terminal_names[] = {"TTY", "ANSI-BBS", "VT102", "VT52", "AVATAR", "ANSI"};

/// A menu printed before a number question: one line per value, "N - name".
struct Menu {
    std::string_view text;  // its bytes as printed, the empty line after it included
    std::span<const char* const> names;
};

inline constexpr Menu speed_menu = {
    "Your modem speed :\n"
    "0 - 300    baud\n"
    "1 - 1200   baud\n"
    "2 - 2400   baud\n"
    "3 - 4800\t baud\n"
    "4 - 9600   baud\n"
    "5 - 19200  baud\n"
    "6 - 38400  baud\n"
    "7 - 57600  baud\n"
    "8 - 115200 baud\n"
    "\n",
    baud_names};
inline constexpr Menu parity_menu = {
    "Parity :\n"
    "0 - None\n"
    "1 - Even\n"
    "2 - Odd\n"
    "3 - Mark\n"
    "4 - Space\n"
    "\n",
    parity_names};
inline constexpr Menu terminal_menu = {
    "Terminal emulation:\n"
    "0 - TTY\n"
    "1 - ANSI-BBS\n"
    "2 - VT102\n"
    "3 - VT52\n"
    "4 - AVATAR\n"
    "5 - ANSI\n"
    "\n",
    terminal_names};

/// How the dialogue reads a field's answer.
enum class AnswerKind : std::uint8_t {
    number,     // a line: a decimal number, brought into min-max
    dial_text,  // a line: its dial characters, dial_text_max at most
    letter,     // a line: its first byte, upper-cased
    toggles,    // one key for each of toggle_settings: Y or N
};

/// No place in a directory entry: the field is not copied there.
constexpr std::size_t not_in_entry = static_cast<std::size_t>(-1);

/// A field of the settings block and its question. The question prints
/// menu's text (when there is a menu), then prompt, the field's value, and
/// prompt_end; a toggles field asks one question per toggle, its prompt
/// followed by Y or N and prompt_end.
struct SettingField {
    const char* name;      // as kadrix-show shows it: the question's words, without range or menu
    std::size_t block_at;  // offset in the settings block
    std::size_t width;
    std::size_t entry_at;  // offset in a directory's phone entries and headings, or not_in_entry
    AnswerKind kind;
    std::string_view prompt;
    std::string_view prompt_end;
    std::uint8_t min, max;  // a number's range
    const Menu* menu;
};

/// The fields, each by name, two lines to a field. Columns: name, block_at,
/// width, entry_at, kind; prompt, prompt_end, min, max, menu.
namespace setting {
// clang-format off
inline constexpr SettingField local_prefix_no = {
    "Telix prefix for local calls", 0, 1, not_in_entry, AnswerKind::number,
    "Telix prefix for local calls (1-4) [", "]: ", 1, 4, nullptr};
inline constexpr SettingField long_prefix_no = {
    "Telix prefix for long calls", 1, 1, not_in_entry, AnswerKind::number,
    "Telix prefix for long calls (1-4) [", "]: ", 1, 4, nullptr};
inline constexpr SettingField local_code = {
    "Your local code", 2, dial_text_width, not_in_entry, AnswerKind::dial_text,
    "Your local code [", "] : ", 0, 0, nullptr};
inline constexpr SettingField long_dial_prefix = {
    "Phone prefix for long calls", 12, dial_text_width, not_in_entry, AnswerKind::dial_text,
    "Phone prefix for long calls [", "] : ", 0, 0, nullptr};
inline constexpr SettingField baud_index = {
    "Your modem speed", 22, 1, 42, AnswerKind::number,
    "Select (0-8) [", "] : ", 0, std::size(baud_names) - 1, &speed_menu};
inline constexpr SettingField parity = {
    "Parity", 23, 1, 43, AnswerKind::number,
    "Select (0-4) [", "] : ", 0, std::size(parity_names) - 1, &parity_menu};
inline constexpr SettingField data_bits = {
    "Data bits", 24, 1, 44, AnswerKind::number,
    "Data bits (7,8) [", "] : ", 7, 8, nullptr};
// The directory's stop_bits is the number of stop bits. An older copy
// offered 0 and 1: its stored 0 is shown, and an empty answer keeps it.
inline constexpr SettingField stop_bits = {
    "Stop bits", 25, 1, 45, AnswerKind::number,
    "Stop bits (1,2) [", "] : ", 1, 2, nullptr};
inline constexpr SettingField terminal = {
    "Terminal emulation", 26, 1, 66, AnswerKind::number,
    "Select (0-5) [", "] : ", 0, std::size(terminal_names) - 1, &terminal_menu};
inline constexpr SettingField protocol = {
    "Default protocol", 27, 1, 67, AnswerKind::letter,
    "Default protocol [", "] : ", 0, 0, nullptr};
// One question per toggle, each with its own prompt and name.
inline constexpr SettingField toggles = {
    "Toggles", 28, 1, 68, AnswerKind::toggles,
    "", "] : ", 0, 0, nullptr};
// clang-format on
}  // namespace setting

/// Every field, in the order of the block and of the dialogue.
inline constexpr SettingField setting_fields[] = {
    setting::local_prefix_no, setting::long_prefix_no, setting::local_code, setting::long_dial_prefix,
    setting::baud_index,      setting::parity,         setting::data_bits,  setting::stop_bits,
    setting::terminal,        setting::protocol,       setting::toggles,
};

namespace detail {
constexpr bool fields_fill_the_block()
{
    std::size_t at = 0;
    for (const SettingField& f : setting_fields) {
        if (f.block_at != at)
            return false;
        at += f.width;
    }
    return at == settings_size;
}
}  // namespace detail
// The fields fill the block in order, without gaps.
static_assert(detail::fields_fill_the_block());

}  // namespace kadrix
