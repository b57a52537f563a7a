// The settings' fields: where each is stored, what it was shipped with, what
// it may hold, and how the dialogue asks for it and the tools name it.
//
// One table, KADRIX_SETTING_FIELDS, in the order of the stored block and of
// the dialogue's questions; a new field is one row of it. From it come the
// block's struct (SettingsBlock), each field's description (setting::NAME),
// the list of them all (setting_fields) and the shipped block
// (shipped_settings). The dialogue, the directory's entries, the update and
// kadrix-show all read it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <span>
#include <string_view>
#include <type_traits>

namespace kadrix {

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
    std::string_view unit;  // after a value's name where it is named alone: " baud"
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
    baud_names, " baud"};
inline constexpr Menu parity_menu = {
    "Parity :\n"
    "0 - None\n"
    "1 - Even\n"
    "2 - Odd\n"
    "3 - Mark\n"
    "4 - Space\n"
    "\n",
    parity_names, ""};
inline constexpr Menu terminal_menu = {
    "Terminal emulation:\n"
    "0 - TTY\n"
    "1 - ANSI-BBS\n"
    "2 - VT102\n"
    "3 - VT52\n"
    "4 - AVATAR\n"
    "5 - ANSI\n"
    "\n",
    terminal_names, ""};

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
    std::size_t block_at;  // offset in the settings block
    std::size_t width;
    const char* name;            // as kadrix-show shows it: the question's words, without range or menu
    const char* short_name;      // as the notes of /C name it: "speed"
    std::string_view stored_as;  // its words in the summary of /C, '#' standing for the value's name
    AnswerKind kind;
    std::string_view prompt;
    std::string_view prompt_end;
    std::uint8_t min = 0, max = 0;  // a number's range
    const Menu* menu = nullptr;
    std::size_t entry_at = not_in_entry;  // offset in a directory's phone entries and headings
};

/// The fields, one row each: FIELD(member, width, shipped value, then the
/// rest of its SettingField from name on, by designator). A shipped text is
/// a string literal, a shipped byte a number.
// clang-format off
#define KADRIX_SETTING_FIELDS(FIELD)                                                                                   \
    FIELD(local_prefix_no, 1, 1,                                                                                       \
          .name = "Telix prefix for local calls", .short_name = "local prefix", .stored_as = "local prefix #",         \
          .kind = AnswerKind::number, .prompt = "Telix prefix for local calls (1-4) [", .prompt_end = "]: ",           \
          .min = 1, .max = 4)                                                                                          \
    FIELD(long_prefix_no, 1, 1,                                                                                        \
          .name = "Telix prefix for long calls", .short_name = "long-distance prefix",                                 \
          .stored_as = "long-distance prefix #",                                                                       \
          .kind = AnswerKind::number, .prompt = "Telix prefix for long calls (1-4) [", .prompt_end = "]: ",            \
          .min = 1, .max = 4)                                                                                          \
    FIELD(local_code, dial_text_width, "095",                                                                          \
          .name = "Your local code", .short_name = "local code", .stored_as = "local code #",                          \
          .kind = AnswerKind::dial_text, .prompt = "Your local code [", .prompt_end = "] : ")                          \
    FIELD(long_dial_prefix, dial_text_width, "8W",                                                                     \
          .name = "Phone prefix for long calls", .short_name = "long-distance text",                                   \
          .stored_as = "long-distance text #",                                                                         \
          .kind = AnswerKind::dial_text, .prompt = "Phone prefix for long calls [", .prompt_end = "] : ")              \
    FIELD(baud_index, 1, 2,                                                                                            \
          .name = "Your modem speed", .short_name = "speed", .stored_as = "#",                                         \
          .kind = AnswerKind::number, .prompt = "Select (0-8) [", .prompt_end = "] : ",                                \
          .min = 0, .max = std::size(baud_names) - 1, .menu = &speed_menu, .entry_at = 42)                             \
    FIELD(parity, 1, 0,                                                                                                \
          .name = "Parity", .short_name = "parity", .stored_as = "parity #",                                           \
          .kind = AnswerKind::number, .prompt = "Select (0-4) [", .prompt_end = "] : ",                                \
          .min = 0, .max = std::size(parity_names) - 1, .menu = &parity_menu, .entry_at = 43)                          \
    FIELD(data_bits, 1, 8,                                                                                             \
          .name = "Data bits", .short_name = "data bits", .stored_as = "# data bits",                                  \
          .kind = AnswerKind::number, .prompt = "Data bits (7,8) [", .prompt_end = "] : ",                             \
          .min = 7, .max = 8, .entry_at = 44)                                                                          \
    /* The directory's stop_bits is the number of stop bits. An older copy                                          */ \
    /* offered 0 and 1: its stored 0 is shown, and an empty answer keeps it.                                        */ \
    FIELD(stop_bits, 1, 1,                                                                                             \
          .name = "Stop bits", .short_name = "stop bits", .stored_as = "stop bits #",                                  \
          .kind = AnswerKind::number, .prompt = "Stop bits (1,2) [", .prompt_end = "] : ",                             \
          .min = 1, .max = 2, .entry_at = 45)                                                                          \
    FIELD(terminal, 1, 1,                                                                                              \
          .name = "Terminal emulation", .short_name = "terminal", .stored_as = "#",                                    \
          .kind = AnswerKind::number, .prompt = "Select (0-5) [", .prompt_end = "] : ",                                \
          .min = 0, .max = std::size(terminal_names) - 1, .menu = &terminal_menu, .entry_at = 66)                      \
    FIELD(protocol, 1, 'Z',                                                                                            \
          .name = "Default protocol", .short_name = "protocol", .stored_as = "protocol #",                             \
          .kind = AnswerKind::letter, .prompt = "Default protocol [", .prompt_end = "] : ", .entry_at = 67)            \
    /* One question per toggle, each with its own prompt and name (toggle_settings).                                */ \
    FIELD(toggles, 1, 0,                                                                                               \
          .name = "Toggles", .short_name = "toggles", .stored_as = "#",                                                \
          .kind = AnswerKind::toggles, .prompt = "", .prompt_end = "] : ", .entry_at = 68)
// clang-format on

/// A field's value in SettingsBlock: a byte, or a fixed-width text field.
template <std::size_t width>
using SettingValue = std::conditional_t<width == 1, std::uint8_t, std::array<std::uint8_t, width>>;

/// The settings in force, field by field in the order of the stored block:
/// its bytes, as they are stored.
struct SettingsBlock {
#define KADRIX_SETTING_MEMBER(member, width, shipped, ...) SettingValue<width> member;
    KADRIX_SETTING_FIELDS(KADRIX_SETTING_MEMBER)
#undef KADRIX_SETTING_MEMBER

    friend bool operator==(const SettingsBlock&, const SettingsBlock&) = default;
};

constexpr std::size_t settings_size = 29;
static_assert(sizeof(SettingsBlock) == settings_size, "SettingsBlock must have no padding");
static_assert(std::is_trivially_copyable_v<SettingsBlock> && std::is_standard_layout_v<SettingsBlock>,
              "SettingsBlock must be its bytes");

/// Each field by name: setting::baud_index.
namespace setting {
#define KADRIX_SETTING_DESCRIPTION(member, width_, shipped, ...)                                                       \
    inline constexpr SettingField member = {.block_at = offsetof(SettingsBlock, member), .width = width_, __VA_ARGS__};
KADRIX_SETTING_FIELDS(KADRIX_SETTING_DESCRIPTION)
#undef KADRIX_SETTING_DESCRIPTION
}  // namespace setting

/// Every field, in the order of the block and of the dialogue.
inline constexpr SettingField setting_fields[] = {
#define KADRIX_SETTING_LISTED(member, ...) setting::member,
    KADRIX_SETTING_FIELDS(KADRIX_SETTING_LISTED)
#undef KADRIX_SETTING_LISTED
};

namespace detail {

template <std::size_t width, class Shipped> constexpr SettingValue<width> shipped_value(Shipped shipped)
{
    if constexpr (width == 1) {
        return static_cast<std::uint8_t>(shipped);
    } else {
        SettingValue<width> value{};
        const std::string_view text = shipped;
        for (std::size_t i = 0; i < text.size() && i < dial_text_max; ++i)
            value[i] = static_cast<std::uint8_t>(text[i]);
        return value;
    }
}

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

/// The block as shipped: local code "095", long-distance prefix "8W", both
/// dial prefix numbers 1, 2400 baud, no parity, 8 data bits, 1 stop bit,
/// ANSI-BBS, protocol 'Z', all toggles off.
inline constexpr SettingsBlock shipped_settings = {
#define KADRIX_SETTING_SHIPPED(member, width, shipped, ...) detail::shipped_value<width>(shipped),
    KADRIX_SETTING_FIELDS(KADRIX_SETTING_SHIPPED)
#undef KADRIX_SETTING_SHIPPED
};

using SettingsBytes = std::array<std::uint8_t, settings_size>;

/// The bytes of one trivially copyable value as another of the same size:
/// std::bit_cast, or where the standard library lacks it (Emscripten's) the
/// compiler's builtin that it is made of.
template <class To, class From> constexpr To same_bytes(const From& from)
{
    static_assert(sizeof(To) == sizeof(From));
#if defined(__cpp_lib_bit_cast)
    return std::bit_cast<To>(from);
#else
    return __builtin_bit_cast(To, from);
#endif
}

// The shipped block byte for byte, as the format's offsets place it.
static_assert(same_bytes<SettingsBytes>(shipped_settings) == SettingsBytes{1, 1, '0', '9', '5', 0, 0, 0,   0, 0,
                                                                           0, 0, '8', 'W', 0,   0, 0, 0,   0, 0,
                                                                           0, 0, 2,   0,   8,   1, 1, 'Z', 0});

}  // namespace kadrix
