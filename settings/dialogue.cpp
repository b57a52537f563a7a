// The configuration dialogue: asks for every setting and stores the block.
#include "settings/dialogue.h"

#include "text/text.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kadrix {

namespace {

constexpr std::string_view speed_menu =
    "Your modem speed :\n"
    "0 - 300    baud\n"
    "1 - 1200   baud\n"
    "2 - 2400   baud\n"
    "3 - 4800\t baud\n"
    "4 - 9600   baud\n"
    "5 - 19200  baud\n"
    "6 - 38400  baud\n"
    "7 - 57600  baud\n"
    "8 - 115200 baud\n";

constexpr std::string_view parity_menu =
    "Parity :\n"
    "0 - None\n"
    "1 - Even\n"
    "2 - Odd\n"
    "3 - Mark\n"
    "4 - Space\n";

constexpr std::string_view terminal_menu =
    "Terminal emulation:\n"
    "0 - TTY\n"
    "1 - ANSI-BBS\n"
    "2 - VT102\n"
    "3 - VT52\n"
    "4 - AVATAR\n"
    "5 - ANSI\n";

struct ToggleQuestion {
    std::string_view prompt;  // up to the shown default letter
    std::uint8_t bit;
    bool inverted;  // the bit is set by the answer N
};

constexpr ToggleQuestion toggle_questions[] = {
    {"Local echo (Y/N) [", toggle::local_echo, false},
    {"\nAdd line feed (Y/N) [", toggle::add_line_feed, false},
    {"\nReceived BS (Y/N) [", toggle::received_bs, true},
    {"\nOn BS send BS (Y) or DEL (N) [", toggle::bs_sends_del, true},
    {"\nStrip high bits (Y/N) [", toggle::strip_high_bits, false},
};

std::string number_prompt(std::string_view text, std::uint8_t value, std::string_view end)
{
    std::string p(text);
    p += '[';
    p += std::to_string(value);
    p += ']';
    p += end;
    return p;
}

std::string text_prompt(std::string_view text, const DialTextField& field)
{
    std::string p(text);
    p += '[';
    p += field_text(field);
    p += "] : ";
    return p;
}

Asked ask_menu(Console& console, std::string_view menu, std::string_view select, std::uint8_t& field, std::uint8_t max)
{
    console.print(menu);
    console.print("\n");
    console.print(number_prompt(select, field, " : "));
    return ask_number(console, field, 0, max);
}

// Waits for an answer line and hands its pieces to take. A prompt that did
// not reach the screen, or a line that could not be read, stops the dialogue.
Asked read_answer(Console& console, const std::function<void(std::string_view)>& take)
{
    if (console.output_error() != 0)
        return Asked::prompt_not_written;
    switch (console.read_line(take)) {
    case InputStatus::ok:
    case InputStatus::ended:  // no answer: the field keeps its value
        return Asked::answered;
    case InputStatus::failed:
        break;
    }
    return console.output_error() != 0 ? Asked::prompt_not_written : Asked::line_not_read;
}

}  // namespace

Asked ask_number(Console& console, std::uint8_t& field, std::uint8_t min, std::uint8_t max)
{
    NumberAnswer answer;
    Asked asked = read_answer(console, [&answer](std::string_view piece) { answer.take(piece); });
    if (asked == Asked::answered)
        field = answer.value(field, min, max);
    return asked;
}

Asked ask_dial_text(Console& console, DialTextField& field)
{
    DialTextAnswer answer;
    Asked asked = read_answer(console, [&answer](std::string_view piece) { answer.take(piece); });
    if (asked == Asked::answered)
        field = answer.value(field);
    return asked;
}

Asked ask_letter(Console& console, std::uint8_t& field)
{
    LetterAnswer answer;
    Asked asked = read_answer(console, [&answer](std::string_view piece) { answer.take(piece); });
    if (asked == Asked::answered)
        field = answer.value(field);
    return asked;
}

Asked ask_yes_no(Console& console, bool default_answer, bool& answer)
{
    std::string key;
    for (;;) {
        if (console.output_error() != 0)
            return Asked::prompt_not_written;
        switch (console.read_key(key)) {
        case InputStatus::ok:
            break;
        case InputStatus::ended:
            answer = default_answer;
            return Asked::answered;
        case InputStatus::failed:
            return console.output_error() != 0 ? Asked::prompt_not_written : Asked::key_not_read;
        }
        // A burst of bytes may hold several keys; the first that answers counts.
        auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
        while (!bytes.empty()) {
            DecodedKey d = decode_key(bytes);
            switch (d.answer) {
            case KeyAnswer::take_default:
                answer = default_answer;
                return Asked::answered;
            case KeyAnswer::yes:
                answer = true;
                return Asked::answered;
            case KeyAnswer::no:
                answer = false;
                return Asked::answered;
            case KeyAnswer::ignored:
                break;
            }
            bytes = bytes.subspan(std::max<std::size_t>(d.length, 1));
        }
    }
}

Asked ask_settings(Console& console, SettingsBlock& s)
{
    // The first question not answered ends the dialogue.
    Asked a = Asked::answered;
    console.print(number_prompt("Telix prefix for local calls (1-4) ", s.local_prefix_no, ": "));
    if ((a = ask_number(console, s.local_prefix_no, 1, 4)) != Asked::answered)
        return a;
    console.print(number_prompt("Telix prefix for long calls (1-4) ", s.long_prefix_no, ": "));
    if ((a = ask_number(console, s.long_prefix_no, 1, 4)) != Asked::answered)
        return a;
    console.print(text_prompt("Your local code ", s.local_code));
    if ((a = ask_dial_text(console, s.local_code)) != Asked::answered)
        return a;
    console.print(text_prompt("Phone prefix for long calls ", s.long_dial_prefix));
    if ((a = ask_dial_text(console, s.long_dial_prefix)) != Asked::answered)
        return a;
    if ((a = ask_menu(console, speed_menu, "Select (0-8) ", s.baud_index, 8)) != Asked::answered)
        return a;
    if ((a = ask_menu(console, parity_menu, "Select (0-4) ", s.parity, 4)) != Asked::answered)
        return a;
    console.print(number_prompt("Data bits (7,8) ", s.data_bits, " : "));
    if ((a = ask_number(console, s.data_bits, 7, 8)) != Asked::answered)
        return a;
    // The directory's stop_bits is the number of stop bits. An older copy
    // offered 0 and 1: its stored 0 is shown, and an empty answer keeps it.
    console.print(number_prompt("Stop bits (1,2) ", s.stop_bits, " : "));
    if ((a = ask_number(console, s.stop_bits, 1, 2)) != Asked::answered)
        return a;
    if ((a = ask_menu(console, terminal_menu, "Select (0-5) ", s.terminal, 5)) != Asked::answered)
        return a;
    std::string protocol_prompt = "Default protocol [";
    protocol_prompt += static_cast<char>(s.protocol);
    protocol_prompt += "] : ";
    console.print(protocol_prompt);
    if ((a = ask_letter(console, s.protocol)) != Asked::answered)
        return a;

    for (const ToggleQuestion& q : toggle_questions) {
        bool yes = ((s.toggles & q.bit) != 0) != q.inverted;
        std::string prompt(q.prompt);
        prompt += yes ? 'Y' : 'N';
        prompt += "] : ";
        console.print(prompt);
        bool answer = yes;
        if ((a = ask_yes_no(console, yes, answer)) != Asked::answered)
            return a;
        bool set = answer != q.inverted;
        s.toggles = static_cast<std::uint8_t>(set ? s.toggles | q.bit : s.toggles & ~q.bit);
    }
    return Asked::answered;
}

Configured configure(Console& console, const std::string& exe_path, SettingsBlock& settings,
                     const ReplacementStep& before_rename, int* error)
{
    // The new executable is made beside the old one before any question, so
    // that a place where it cannot be made is known at once.
    std::unique_ptr<FileReplacement> replacement = FileReplacement::open(exe_path);
    // The block is found in the bytes read for the replacement: the file is
    // read once, and the block found lies within them.
    std::optional<std::uint64_t> offset = replacement ? settings_offset_in(replacement->original()) : std::nullopt;
    if (!replacement || !offset)
        return Configured::cannot_open;

    switch (ask_settings(console, settings)) {
    case Asked::answered:
        break;
    case Asked::prompt_not_written:
        return Configured::prompt_not_written;
    case Asked::line_not_read:
        return Configured::line_not_read;
    case Asked::key_not_read:
        return Configured::key_not_read;
    }

    std::vector<std::uint8_t> contents = replacement->original();
    SettingsBytes block = settings_to_bytes(settings);
    std::copy(block.begin(), block.end(), contents.begin() + static_cast<std::ptrdiff_t>(*offset));
    const FileReplacement::Status status = replacement->commit(contents, before_rename);
    if (error)
        *error = replacement->error();
    switch (status) {
    case FileReplacement::Status::ok:
        return Configured::stored;
    case FileReplacement::Status::write_failed:
        return Configured::cannot_write;
    case FileReplacement::Status::rename_failed:
        return Configured::cannot_replace;
    case FileReplacement::Status::changed:
        return Configured::changed;
    }
    return Configured::cannot_write;
}

}  // namespace kadrix
