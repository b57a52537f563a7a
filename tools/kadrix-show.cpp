// kadrix-show: prints a readable summary of a dialing directory file, or the
// settings stored in a kadrix executable.
#include "convert/directory_reader.h"
#include "convert/phone.h"
#include "platform/executable.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/process.h"
#include "platform/program_main.h"
#include "platform/program_path.h"
#include "settings/settings_block.h"
#include "settings/settings_fields.h"
#include "text/cp866.h"
#include "text/text.h"
#include "kadrix_version.h"
#include "tools/show_formats.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kadrix::DecodedDirectory;
using kadrix::DecodedEntry;
using kadrix::EntryKind;

constexpr int status_ok = 0;
constexpr int status_bad_file = 1;
constexpr int status_usage = 2;

constexpr std::string_view usage_text =
    "Usage: kadrix-show [--raw] directory_file\n"
    "       kadrix-show [--raw] --settings [kadrix_executable]\n"
    "       kadrix-show --format=csv|json directory_file\n";

constexpr std::string_view help_text =
    "Prints a readable summary of a Telix dialing directory, or with --settings\n"
    "the settings stored in a kadrix executable (by default the first kadrix on\n"
    "PATH), named as kadrix /C asks for them. Values outside the format's range\n"
    "are flagged where they are shown.\n"
    "\n"
    "  --settings       show the settings stored in a kadrix executable\n"
    "  --raw            print names and numbers as their code page 866 bytes\n"
    "  --format=FORMAT  text (the summary, by default), or every field of every\n"
    "                   entry as csv (a header row, then one row per entry) or\n"
    "                   json (an object with an array \"entries\"), each entry's\n"
    "                   bytes in hex beside its fields (json: the header's and\n"
    "                   the trailing bytes too); see kadrix-show(1)\n"
    "  --help, -h       print this help and exit\n"
    "  --version        print the version and exit\n"
    "\n"
    "Names and numbers are printed in UTF-8 when the locale's character set is\n"
    "UTF-8, and as their code page 866 bytes otherwise; csv and json are always\n"
    "UTF-8.\n"
    "Exit status: 0 when all was shown and is sound, 1 when the file cannot be\n"
    "read or is damaged, 2 for a wrong command line.\n";

/// How the texts of a directory or a settings block, code page 866 bytes,
/// reach the user: as they are, or in UTF-8.
struct Output {
    bool utf8 = false;

    /// The bytes of a field in UTF-8, whatever the output's character set
    /// (for the csv and json formats): every byte one character of code page
    /// 866, a control byte the control character of the same number.
    static std::string unicode(std::string_view field) { return kadrix::cp866_to_utf8(field); }

    /// The bytes of a field, control bytes (which would upset the terminal)
    /// as \xNN, padded with spaces to width characters, in the output's
    /// character set. Each code page 866 byte is one character, so padding
    /// the bytes before the conversion keeps the columns aligned.
    std::string text(std::string_view field, std::size_t width = 0) const
    {
        std::string out = kadrix::shown_bytes(field);
        if (out.size() < width)
            out.append(width - out.size(), ' ');
        return utf8 ? kadrix::cp866_to_utf8(out) : out;
    }
};

/// The bytes in hexadecimal, separated by spaces: "1A 29".
template <std::size_t n> std::string hex_bytes(const std::array<std::uint8_t, n>& bytes)
{
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += kadrix::hex_byte(b);
    }
    return out;
}

/// The bytes in hexadecimal, two digits each, nothing between: "1A292B2E".
std::string hex_digits(std::span<const std::uint8_t> bytes)
{
    std::string out;
    out.reserve(2 * bytes.size());
    for (std::uint8_t b : bytes)
        out += kadrix::hex_byte(b);
    return out;
}

using kadrix::SettingField;
namespace setting = kadrix::setting;

/// " (outside min-max)" for a value outside the field's range, else nothing.
std::string range_flag(unsigned value, const SettingField& f)
{
    if (value >= f.min && value <= f.max)
        return {};
    return " (outside " + std::to_string(f.min) + "-" + std::to_string(f.max) + ")";
}

std::string number_in_range(unsigned value, const SettingField& f)
{
    return std::to_string(value) + range_flag(value, f);
}

/// The name a menu field's value has in its menu; null when it has none.
const char* menu_name_of(std::uint8_t value, const SettingField& f)
{
    return value < f.menu->names.size() ? f.menu->names[value] : nullptr;
}

// The summary and the settings give a speed with its unit.
constexpr std::string_view baud_unit = " baud";

/// The line settings of an entry.
struct LineSettings {
    std::uint8_t baud_index, parity, data_bits, stop_bits, terminal, protocol, toggles;
};

/// The five toggles, named as the dialogue asks for them.
using kadrix::Toggle;
constexpr auto& toggles = kadrix::toggle_settings;
// Named by other_toggle_bits' flag.
static_assert(kadrix::asked_toggle_bits == 0x1F, "the toggles are bits 0-4");

/// The dialogue's answer to a toggle's question: Y or N.
char answer_of(std::uint8_t toggles_byte, const Toggle& t) { return kadrix::answers_yes(toggles_byte, t) ? 'Y' : 'N'; }

/// The bits of toggles that no question sets, with their flag; nothing when clear.
std::string other_toggle_bits(std::uint8_t toggles_byte)
{
    unsigned other = toggles_byte & ~kadrix::asked_toggle_bits & 0xFFu;
    if (other == 0)
        return {};
    return "0x" + kadrix::hex_byte(static_cast<std::uint8_t>(other)) + " (outside bits 0-4)";
}

/// One of the six whole-byte line settings (the first six of line_fields)
/// as the summary names it: "2400 baud", "parity None", "VT52".
std::string byte_setting_text(const kadrix::SettingField& f, std::uint8_t value, const Output& output)
{
    if (&f == &setting::baud_index) {
        const char* name = menu_name_of(value, f);
        return name ? name + std::string(baud_unit) : "baud index " + number_in_range(value, f);
    }
    if (&f == &setting::parity) {
        const char* name = menu_name_of(value, f);
        return "parity " + (name ? std::string(name) : number_in_range(value, f));
    }
    if (&f == &setting::data_bits)
        return std::to_string(value) + " data bits" + range_flag(value, f);
    if (&f == &setting::stop_bits)
        return "stop bits " + number_in_range(value, f);
    if (&f == &setting::terminal) {
        const char* name = menu_name_of(value, f);
        return name ? std::string(name) : "terminal " + number_in_range(value, f);
    }
    return "protocol " + output.text(std::string(1, static_cast<char>(value)));
}

/// The toggle a bit of the toggles byte answers; null for bits 5-7.
const Toggle* toggle_of_bit(std::uint8_t bit)
{
    auto t = std::find_if(std::begin(toggles), std::end(toggles), [bit](const Toggle& t) { return t.bit == bit; });
    return t == std::end(toggles) ? nullptr : &*t;
}

/// "Local echo: N", the toggle and its answer.
std::string toggle_text(const Toggle& t, std::uint8_t toggles_byte)
{
    return t.name + std::string(": ") + answer_of(toggles_byte, t);
}

/// The summary's two lines of line settings.
std::string line_settings_text(const LineSettings& l, const Output& output)
{
    const std::uint8_t bytes[] = {l.baud_index, l.parity, l.data_bits, l.stop_bits, l.terminal, l.protocol};
    std::string out = "Line settings: ";
    for (std::size_t f = 0; f < std::size(bytes); ++f)
        out += (f == 0 ? "" : ", ") + byte_setting_text(*kadrix::line_fields[f].setting, bytes[f], output);
    out += "\n";
    out += setting::toggles.name;
    out += ':';
    const char* between = " ";
    for (const Toggle& t : toggles) {
        out += between + toggle_text(t, l.toggles);
        between = ", ";
    }
    if (std::string other = other_toggle_bits(l.toggles); !other.empty())
        out += ", other bits " + other;
    return out + "\n";
}

// The line_fields that are whole bytes come first, the toggle bits after them.
constexpr std::size_t byte_line_fields = 6;
static_assert(kadrix::line_fields[byte_line_fields - 1].setting == &setting::protocol &&
              kadrix::line_fields[byte_line_fields].setting == &setting::toggles);

/// The directory's own default: the line settings that all its headings
/// agree on (a heading carries the settings of the run that wrote it);
/// nothing when it has no heading or its headings disagree on any of them.
std::optional<kadrix::LineValues> directory_default(const DecodedDirectory& d, std::span<const EntryKind> kinds)
{
    std::vector<std::uint8_t> entries;
    entries.reserve(d.entries.size() * kadrix::entry_size);
    for (const DecodedEntry& e : d.entries)
        entries.insert(entries.end(), e.raw.begin(), e.raw.end());
    const auto agreed = kadrix::heading_defaults(entries, kinds);
    kadrix::LineValues values{};
    for (std::size_t f = 0; f < agreed.size(); ++f) {
        if (!agreed[f])
            return std::nullopt;
        values[f] = *agreed[f];
    }
    return values;
}

LineSettings line_settings_of(const kadrix::LineValues& v)
{
    std::uint8_t toggles_byte = 0;
    for (std::size_t f = byte_line_fields; f < v.size(); ++f)
        toggles_byte |= v[f];
    return {v[0], v[1], v[2], v[3], v[4], v[5], toggles_byte};
}

/// A board's own line settings, those that differ from the directory's
/// default, as the summary's line names them; with no default, all of
/// them. Empty when the board has the default's.
std::string board_settings_text(const DecodedEntry& e, const std::optional<kadrix::LineValues>& defaults,
                                const Output& output)
{
    std::string out;
    auto add = [&out](const std::string& piece) { out += (out.empty() ? "" : ", ") + piece; };
    bool other_bits_differ = false;
    for (std::size_t f = 0; f < kadrix::line_fields.size(); ++f) {
        const kadrix::LineField& field = kadrix::line_fields[f];
        const std::uint8_t value = e.raw[field.at()] & field.mask;
        if (defaults ? (*defaults)[f] == value : f >= byte_line_fields && !toggle_of_bit(field.mask) && value == 0)
            continue;
        if (f < byte_line_fields)
            add(byte_setting_text(*field.setting, value, output));
        else if (const Toggle* t = toggle_of_bit(field.mask))
            add(toggle_text(*t, e.toggles));
        else
            other_bits_differ = true;
    }
    // Bits 5-7 are shown together, as the summary's line shows them.
    if (other_bits_differ) {
        const auto other = static_cast<std::uint8_t>(e.toggles & ~kadrix::asked_toggle_bits & 0xFFu);
        add("other bits 0x" + kadrix::hex_byte(other) + (other != 0 ? " (outside bits 0-4)" : ""));
    }
    return out;
}

std::string trimmed_right(std::string line)
{
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

/// True when the last call is a date as Telix writes it (six digits) or
/// none (six spaces, as a conversion writes it).
bool last_call_is_sound(std::string_view last_call)
{
    auto all = [last_call](auto pred) {
        return last_call.size() == kadrix::last_call_width && std::all_of(last_call.begin(), last_call.end(), pred);
    };
    return all([](char c) { return c >= '0' && c <= '9'; }) || all([](char c) { return c == ' '; });
}

/// True when the entry holds something that Telix or the user put there: a
/// script, a last call, calls. A conversion writes none of them.
bool has_user_data(const DecodedEntry& e)
{
    return !e.script.empty() || e.last_call != std::string(kadrix::last_call_width, ' ') || e.total_calls != 0;
}

constexpr std::size_t kind_width = 9;  // "separator"
constexpr std::size_t dial_width = 4;
constexpr std::size_t calls_width = 5;  // 65535
constexpr std::string_view last_call_heading = "Last call";

/// Which columns the summary's table has beyond the info.
struct Columns {
    bool user = false;      // script, calls and last call
    bool settings = false;  // a board's own line settings
};

/// The summary's line for an entry; with the user columns, the script,
/// calls and last call after the info, for every phone entry and any other
/// that holds them; then a board's own line settings, when it has any.
std::string entry_line(std::size_t index, const DecodedEntry& e, EntryKind kind, Columns columns,
                       const std::string& settings, const Output& output)
{
    char number[24];
    std::snprintf(number, sizeof number, "%4zu  ", index + 1);
    std::string line = number;
    line += Output{}.text(kadrix::entry_kind_name(kind), kind_width);
    if (kind == EntryKind::heading || kind == EntryKind::phone)
        line += "  " + output.text(e.name, kadrix::name_width) + "  " + output.text(e.number, kadrix::number_width);
    else
        line += std::string(2 + kadrix::name_width + 2 + kadrix::number_width, ' ');
    if (kind == EntryKind::phone) {
        // The entry's dial prefix number is one of those the settings choose from.
        std::string dial = number_in_range(e.dial_prefix_no, setting::local_prefix_no);
        if (dial.size() < dial_width)
            dial.append(dial_width - dial.size(), ' ');
        line += "  " + dial + "  " + output.text(e.info, kadrix::info_width);
    } else {
        line += std::string(2 + dial_width + 2 + kadrix::info_width, ' ');
    }
    if (columns.user && (kind == EntryKind::phone || has_user_data(e))) {
        std::string calls = std::to_string(e.total_calls);
        std::string last_call = output.text(e.last_call);
        if (!last_call_is_sound(e.last_call))
            last_call += " (not six digits or six spaces)";
        // Padded only for the column that may follow.
        if (last_call.size() < last_call_heading.size())
            last_call.append(last_call_heading.size() - last_call.size(), ' ');
        line += "  " + output.text(e.script, kadrix::script_width) + "  " +
                std::string(calls_width - calls.size(), ' ') + calls + "  " + last_call;
    }
    if (!settings.empty())
        line += "  " + settings;
    return trimmed_right(line) + "\n";
}

/// The summary: the entry count, the directory's own line settings (those
/// all its headings agree on), then one line per entry, with the columns of
/// the user's data when any entry holds some, and a board's own line
/// settings where they differ from the directory's (all of them when it
/// has none).
std::string summary(const DecodedDirectory& d, const Output& output)
{
    std::string out = "Entries: " + std::to_string(d.entry_total);
    if (d.entry_total > kadrix::telix_entry_limit)
        out += " (over " + std::to_string(kadrix::telix_entry_limit) + ": Telix reads the first " +
               std::to_string(kadrix::telix_entry_limit) + ")";
    out += "\n";
    const std::vector<EntryKind> kinds = kadrix::classify_entries(d.entries);
    const std::optional<kadrix::LineValues> defaults = directory_default(d, kinds);
    if (defaults)
        out += line_settings_text(line_settings_of(*defaults), output);
    else
        out += "Line settings: (none: headings absent or disagree)\n";
    std::vector<std::string> settings(d.entries.size());
    for (std::size_t i = 0; i < d.entries.size(); ++i)
        if (kinds[i] == EntryKind::phone)
            settings[i] = board_settings_text(d.entries[i], defaults, output);
    Columns columns;
    columns.user = std::any_of(d.entries.begin(), d.entries.end(), has_user_data);
    columns.settings = std::any_of(settings.begin(), settings.end(), [](const std::string& s) { return !s.empty(); });
    Output ascii;
    std::string heading = "   #  " + ascii.text("Kind", kind_width) + "  " + ascii.text("Name", kadrix::name_width) +
                          "  " + ascii.text("Number", kadrix::number_width) + "  " + ascii.text("Dial", dial_width) +
                          "  " + ascii.text("Info", kadrix::info_width);
    if (columns.user)
        heading += "  " + ascii.text("Script", kadrix::script_width) + "  Calls  " + std::string(last_call_heading);
    if (columns.settings)
        heading += "  Settings";
    out += trimmed_right(heading) + "\n";
    for (std::size_t i = 0; i < d.entries.size(); ++i)
        out += entry_line(i, d.entries[i], kinds[i], columns, settings[i], output);
    return out;
}

/// The number a menu name holds ("2400"), nothing when value has no name.
kadrix::show::Value menu_number(std::uint8_t value, const SettingField& f)
{
    const char* name = menu_name_of(value, f);
    if (!name)
        return {};
    return static_cast<std::int64_t>(std::stol(name));
}

/// A menu name, nothing when value has no name.
kadrix::show::Value menu_name(std::uint8_t value, const SettingField& f)
{
    const char* name = menu_name_of(value, f);
    if (!name)
        return {};
    return std::string(name);
}

/// The names of the toggles in the csv and json formats, by bit: each
/// field tells whether the dialogue's answer is Y. Named apart from the
/// dialogue's questions so that the formats stay as documented whatever
/// the questions' wording.
struct ToggleKey {
    std::uint8_t bit;
    std::string_view key;
};
constexpr ToggleKey toggle_keys[] = {
    {kadrix::toggle::local_echo, "local_echo"},           {kadrix::toggle::add_line_feed, "add_line_feed"},
    {kadrix::toggle::received_bs, "received_bs"},         {kadrix::toggle::bs_sends_del, "on_bs_send_bs"},
    {kadrix::toggle::strip_high_bits, "strip_high_bits"},
};
static_assert(std::size(toggle_keys) == std::size(toggles));

/// Every field of an entry, in the order and with the names of the csv
/// and json formats (documented in kadrix-show(1)); index counts from 1.
kadrix::show::Record entry_record(std::size_t index, const DecodedEntry& e, EntryKind kind)
{
    using kadrix::show::Value;
    auto number = [](unsigned n) { return Value(static_cast<std::int64_t>(n)); };
    kadrix::show::Record r = {
        {"index", number(static_cast<unsigned>(index + 1))},
        {"kind", std::string(kadrix::entry_kind_name(kind))},
        {"name", Output::unicode(e.name)},
        {"number", Output::unicode(e.number)},
        {"baud_index", number(e.baud_index)},
        {"baud", menu_number(e.baud_index, setting::baud_index)},
        {"parity", number(e.parity)},
        {"parity_name", menu_name(e.parity, setting::parity)},
        {"data_bits", number(e.data_bits)},
        {"stop_bits", number(e.stop_bits)},
        {"script", Output::unicode(e.script)},
        {"last_call", Output::unicode(e.last_call)},
        {"last_call_valid", last_call_is_sound(e.last_call)},
        {"total_calls", number(e.total_calls)},
        {"terminal", number(e.terminal)},
        {"terminal_name", menu_name(e.terminal, setting::terminal)},
        {"protocol", Output::unicode(std::string(1, static_cast<char>(e.protocol)))},
        {"toggles", number(e.toggles)},
    };
    for (const ToggleKey& k : toggle_keys) {
        auto t = std::find_if(std::begin(toggles), std::end(toggles), [&k](const Toggle& t) { return t.bit == k.bit; });
        r.emplace_back(k.key, kadrix::answers_yes(e.toggles, *t));
    }
    r.emplace_back("dial_prefix_no", number(e.dial_prefix_no));
    r.emplace_back("info", Output::unicode(e.info));
    // All 86 bytes, those that no field above gives among them.
    r.emplace_back("raw", hex_digits(e.raw));
    return r;
}

/// The version of the fields of the csv and json formats, given in the json
/// document as "schema": it changes only when a field changes its meaning
/// or goes; new fields come after the others.
constexpr int json_schema = 1;

/// Every entry in CSV: a header row, then one row per entry.
std::string csv_text(const DecodedDirectory& d)
{
    const std::vector<EntryKind> kinds = kadrix::classify_entries(d.entries);
    // The header row's names are those of any record, even when there is none.
    std::string out = kadrix::show::csv_header(entry_record(0, DecodedEntry{}, EntryKind::blank));
    for (std::size_t i = 0; i < d.entries.size(); ++i)
        out += kadrix::show::csv_row(entry_record(i, d.entries[i], kinds[i]));
    return out;
}

/// The header's values and every entry in JSON, one entry to a line, then
/// the header's and the trailing bytes: with the entries' "raw", every byte
/// of the file.
std::string json_text(const DecodedDirectory& d, std::span<const std::uint8_t> bytes)
{
    const std::vector<EntryKind> kinds = kadrix::classify_entries(d.entries);
    std::string out = "{\n  \"schema\": " + std::to_string(json_schema) +
                      ",\n  \"header_version\": " + std::to_string(d.version) +
                      ",\n  \"entry_total\": " + std::to_string(d.entry_total) +
                      ",\n  \"trailing_bytes\": " + std::to_string(d.trailing_bytes) + ",\n  \"entries\": [";
    for (std::size_t i = 0; i < d.entries.size(); ++i)
        out += (i == 0 ? "\n    " : ",\n    ") + kadrix::show::json_object(entry_record(i, d.entries[i], kinds[i]));
    out += d.entries.empty() ? "]" : "\n  ]";
    return out + ",\n  \"header_raw\": \"" + hex_digits(bytes.first(kadrix::header_size)) +
           "\",\n  \"trailing_raw\": \"" + hex_digits(bytes.last(d.trailing_bytes)) + "\"\n}\n";
}

/// What a directory is shown as.
enum class Format { text, csv, json };

/// A dial text of the settings block, with flags for what the dialogue
/// would never store: bytes that are no dial characters, a tenth byte.
std::string dial_text(std::span<const std::uint8_t> field, const Output& output)
{
    std::string_view text = kadrix::field_text(field);
    std::string out = text.empty() ? "(empty)" : output.text(text);
    if (!std::all_of(text.begin(), text.end(), [](char c) { return kadrix::is_dial_char(kadrix::byte_of(c)); }))
        out += " (not only dial characters)";
    if (text.size() > kadrix::dial_text_max)
        out += " (longer than " + std::to_string(kadrix::dial_text_max) + ")";
    return out;
}

/// A menu answer as the menu lists it ("2 - 2400 baud"), or the number and
/// its flag when the menu has no such line.
std::string menu_answer(std::uint8_t value, const SettingField& f, std::string_view unit = "")
{
    const char* name = menu_name_of(value, f);
    if (!name)
        return number_in_range(value, f);
    return std::to_string(value) + " - " + name + std::string(unit);
}

/// A field's stored value as settings_text shows it.
std::string setting_value(const SettingField& f, const kadrix::SettingsBlock& s, const kadrix::SettingsBytes& bytes,
                          const Output& output)
{
    const std::uint8_t value = bytes[f.block_at];
    switch (f.kind) {
    case kadrix::AnswerKind::number:
        if (!f.menu)
            return number_in_range(value, f);
        return menu_answer(value, f, f.block_at == setting::baud_index.block_at ? baud_unit : "");
    case kadrix::AnswerKind::dial_text: {
        const auto field = std::span(bytes).subspan(f.block_at, f.width);
        std::string text = dial_text(field, output);
        // A conversion puts nothing before long-distance numbers then.
        if (f.block_at == setting::long_dial_prefix.block_at && !kadrix::dials_long_dial_prefix(s) &&
            !kadrix::field_text(field).empty())
            text += " (not dialled: the two Telix prefixes differ)";
        return text;
    }
    case kadrix::AnswerKind::letter:
        return output.text(std::string(1, static_cast<char>(value)));
    case kadrix::AnswerKind::toggles:
        break;
    }
    return {};
}

/// The stored settings, one line for each question of kadrix /C, named by it.
std::string settings_text(const kadrix::SettingsBytes& bytes, const Output& output)
{
    const kadrix::SettingsBlock s = kadrix::settings_from_bytes(bytes);
    std::string out;
    auto line = [&out](const char* name, const std::string& value) {
        out += name;
        out += ": ";
        out += value;
        out += '\n';
    };
    for (const SettingField& f : kadrix::setting_fields) {
        if (f.kind != kadrix::AnswerKind::toggles) {
            line(f.name, setting_value(f, s, bytes, output));
            continue;
        }
        const std::uint8_t toggles_byte = bytes[f.block_at];
        for (const Toggle& t : toggles)
            line(t.name, std::string(1, answer_of(toggles_byte, t)));
        if (std::string other = other_toggle_bits(toggles_byte); !other.empty())
            line("Other toggle bits", other);
    }
    return out;
}

constexpr std::size_t longest_directory = kadrix::max_directory_size;

/// The file's bytes, at most one more than longest_directory (so that an
/// endless file such as /dev/zero ends too); nothing on a read error, the
/// system's reason then in in.error().
std::optional<std::vector<std::uint8_t>> read_file(kadrix::InputFile& in)
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[64 * 1024];
    while (bytes.size() <= longest_directory) {
        long got = in.read(buf, std::min(sizeof buf, longest_directory + 1 - bytes.size()));
        if (got < 0)
            return std::nullopt;
        if (got == 0)
            break;
        bytes.insert(bytes.end(), buf, buf + got);
    }
    return bytes;
}

int complain(const std::string& path, const std::string& what)
{
    std::fprintf(stderr, "kadrix-show: %s: %s\n", path.c_str(), what.c_str());
    return status_bad_file;
}

/// What failed and the system's reason for it: "can not open the file: No
/// such file or directory".
std::string failed(std::string_view what, int error)
{
    return std::string(what) + ": " + kadrix::error_text(error != 0 ? error : EIO);
}

/// Writes text on standard output; false, with a message, when it could not.
bool put(std::string_view text)
{
    if (!kadrix::write_standard_output(text)) {
        std::fputs("kadrix-show: can not write on standard output\n", stderr);
        return false;
    }
    return true;
}

int show_directory(const std::string& path, const Output& output, Format format)
{
    auto in = kadrix::InputFile::open(path);
    if (!in)
        return complain(path, failed("can not open the file", in.error()));
    auto bytes = read_file(**in);
    if (!bytes)
        return complain(path, failed("can not read the file", (*in)->error()));
    if (bytes->size() > longest_directory)
        return complain(path,
                        "too long for a dialing directory (more than " + std::to_string(longest_directory) + " bytes)");
    auto d = kadrix::decode_directory(*bytes);
    if (!d)
        return complain(path, "too short for a dialing directory (" + std::to_string(bytes->size()) +
                                  " bytes, a header is " + std::to_string(kadrix::header_size) + ")");
    if (!kadrix::starts_as_directory(*bytes))
        return complain(path, "not a dialing directory (no " + hex_bytes(kadrix::directory_magic) + " at its start)");
    // Its entries are scrambled bytes, not boards: nothing in them to show.
    if (kadrix::directory_encrypted(*bytes))
        return complain(path, "encrypted by Telix (header byte " + std::to_string(kadrix::header_encrypted_at) +
                                  " is set); turn the encryption off in Telix first");

    const std::string shown = format == Format::csv    ? csv_text(*d)
                              : format == Format::json ? json_text(*d, *bytes)
                                                       : summary(*d, output);
    if (!put(shown))
        return status_bad_file;

    // A directory whose header disagrees with its length, or of another
    // version, is shown as far as it goes, and the run says it is damaged.
    int status = status_ok;
    if (d->version != kadrix::directory_version)
        status = complain(path, "header version " + std::to_string(d->version) + " (a dialing directory is version " +
                                    std::to_string(kadrix::directory_version) + ")");
    if (d->entries.size() != d->entry_total)
        status = complain(path, "the header counts " + std::to_string(d->entry_total) + " entries, the file holds " +
                                    std::to_string(d->entries.size()));
    if (d->trailing_bytes != 0)
        status = complain(path, std::to_string(d->trailing_bytes) + " bytes after the last whole entry");
    return status;
}

/// True when path names a file that is neither a regular file nor a folder:
/// a pipe, a FIFO, a device or a socket. False when it cannot be told.
bool is_special_file(const std::string& path)
{
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(std::filesystem::path(std::u8string(path.begin(), path.end())), error);
    if (error || !std::filesystem::exists(status))
        return false;
    return !std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status);
}

int show_settings(std::optional<std::string> named, const Output& output)
{
    std::string path = named.value_or("");
    if (!named) {
        path = kadrix::find_on_path("kadrix");
        if (path.empty()) {
            std::fputs("kadrix-show: no kadrix on PATH; name the executable: kadrix-show --settings FILE\n", stderr);
            return status_bad_file;
        }
    }
    // Checked before opening: a FIFO would wait for a writer, and a pipe's
    // bytes would be consumed.
    if (is_special_file(path))
        return complain(path, "not a regular file (settings are read from an executable file on disk)");
    auto in = kadrix::InputFile::open(path);
    if (!in)
        return complain(path, failed("can not open the file", in.error()));
    std::optional<std::vector<std::uint8_t>> image = kadrix::read_executable(path);
    std::optional<std::uint64_t> offset = image ? kadrix::settings_offset_in(*image) : std::nullopt;
    if (!offset) {
        // Not an executable of kadrix, unless it could not even be read.
        std::uint8_t probe[1];
        if ((*in)->read(probe, sizeof probe) < 0)
            return complain(path, failed("can not read the file", (*in)->error()));
        return complain(path, "not a kadrix executable (no settings block in it)");
    }
    kadrix::SettingsBytes block{};
    std::copy_n(image->begin() + static_cast<std::ptrdiff_t>(*offset), block.size(), block.begin());
    return put("Executable: " + path + "\n" + settings_text(block, output)) ? status_ok : status_bad_file;
}

int usage_error(const std::string& what)
{
    if (!what.empty())
        std::fprintf(stderr, "kadrix-show: %s\n", what.c_str());
    std::fwrite(usage_text.data(), 1, usage_text.size(), stderr);
    return status_usage;
}

}  // namespace

// Called by the system's entry point (platform/entry_*.cpp): on Windows
// wmain, so that names in any script reach it.
int kadrix::program_main(std::string_view /*invoked_as*/, std::span<const std::string_view> args)
{
    bool raw = false;
    bool settings = false;
    bool help = false;
    bool version = false;
    std::optional<std::string_view> format_name;
    std::vector<std::string> operands;
    std::string error;  // the first thing wrong on the command line
    bool options_over = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (options_over || arg == "-" || arg.empty() || arg[0] != '-')
            operands.emplace_back(arg);
        else if (arg == "--")
            options_over = true;
        else if (arg == "--raw")
            raw = true;
        else if (arg == "--settings")
            settings = true;
        else if (arg == "--help" || arg == "-h")
            help = true;
        else if (arg == "--version")
            version = true;
        else if (arg.starts_with("--format="))
            format_name = arg.substr(arg.find('=') + 1);
        else if (arg == "--format" && i + 1 < args.size())
            format_name = args[++i];
        else if (error.empty())
            error =
                arg == "--format" ? "--format needs a format: text, csv or json" : "unknown option " + std::string(arg);
    }
    if (help)
        return put(std::string(usage_text) + std::string(help_text)) ? status_ok : status_bad_file;
    if (version)
        return put("kadrix-show " KADRIX_VERSION "\n") ? status_ok : status_bad_file;
    Format format = Format::text;
    if (format_name == "csv")
        format = Format::csv;
    else if (format_name == "json")
        format = Format::json;
    else if (format_name && format_name != "text" && error.empty())
        error = "unknown format " + std::string(*format_name) + " (text, csv or json)";
    if (error.empty() && format != Format::text && raw)
        error = "--raw is for the summary: csv and json are always in UTF-8";
    if (error.empty() && format != Format::text && settings)
        error = "--format=" + std::string(*format_name) + " shows directories, not --settings";
    if (!error.empty())
        return usage_error(error);
    if (settings ? operands.size() > 1 : operands.size() != 1)
        return usage_error("");

    Output output;
    output.utf8 = !raw && kadrix::output_is_utf8();
    if (settings)
        return show_settings(operands.empty() ? std::nullopt : std::optional(operands[0]), output);
    return show_directory(operands[0], output, format);
}
