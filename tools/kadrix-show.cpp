// kadrix-show: prints a readable summary of a dialing directory file, or the
// settings stored in a kadrix executable.
#include "convert/directory_reader.h"
#include "convert/phone.h"
#include "platform/executable.h"
#include "platform/files.h"
#include "platform/locale.h"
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
    "                   json (an object with an array \"entries\"); see kadrix-show(1)\n"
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
        std::string out;
        for (char c : field) {
            std::uint8_t b = kadrix::byte_of(c);
            if (kadrix::is_control(b)) {
                out += "\\x" + kadrix::show::hex_byte(b);
            } else {
                out += c;
            }
        }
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
        out += kadrix::show::hex_byte(b);
    }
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

LineSettings line_settings_of(const DecodedEntry& e)
{
    return {e.baud_index, e.parity, e.data_bits, e.stop_bits, e.terminal, e.protocol, e.toggles};
}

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
    return "0x" + kadrix::show::hex_byte(static_cast<std::uint8_t>(other)) + " (outside bits 0-4)";
}

/// The summary's two lines of line settings.
std::string line_settings_text(const LineSettings& l, const Output& output)
{
    const char* baud_name = menu_name_of(l.baud_index, setting::baud_index);
    std::string baud = baud_name ? baud_name + std::string(baud_unit)
                                 : "baud index " + number_in_range(l.baud_index, setting::baud_index);
    const char* parity_name = menu_name_of(l.parity, setting::parity);
    std::string parity = parity_name ? parity_name : number_in_range(l.parity, setting::parity);
    const char* terminal_name = menu_name_of(l.terminal, setting::terminal);
    std::string terminal = terminal_name ? terminal_name : "terminal " + number_in_range(l.terminal, setting::terminal);
    std::string out = "Line settings: " + baud + ", parity " + parity + ", " + std::to_string(l.data_bits) +
                      " data bits" + range_flag(l.data_bits, setting::data_bits) + ", stop bits " +
                      number_in_range(l.stop_bits, setting::stop_bits) + ", " + terminal + ", protocol " +
                      output.text(std::string(1, static_cast<char>(l.protocol))) + "\n";
    out += setting::toggles.name;
    out += ':';
    const char* between = " ";
    for (const Toggle& t : toggles) {
        out += between;
        out += t.name;
        out += ": ";
        out += answer_of(l.toggles, t);
        between = ", ";
    }
    if (std::string other = other_toggle_bits(l.toggles); !other.empty())
        out += ", other bits " + other;
    return out + "\n";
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

/// The kind as the summary and the other formats name it.
const char* kind_name(EntryKind kind)
{
    switch (kind) {
    case EntryKind::separator:
        return "separator";
    case EntryKind::heading:
        return "heading";
    case EntryKind::blank:
        return "blank";
    case EntryKind::phone:
        break;
    }
    return "phone";
}

constexpr std::size_t kind_width = 9;  // "separator"
constexpr std::size_t dial_width = 4;
constexpr std::size_t calls_width = 5;  // 65535

/// The summary's line for an entry; with user_columns, the script, calls
/// and last call after the info, for every phone entry and any other that
/// holds them.
std::string entry_line(std::size_t index, const DecodedEntry& e, EntryKind kind, bool user_columns,
                       const Output& output)
{
    char number[24];
    std::snprintf(number, sizeof number, "%4zu  ", index + 1);
    std::string line = number;
    line += Output{}.text(kind_name(kind), kind_width);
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
    if (user_columns && (kind == EntryKind::phone || has_user_data(e))) {
        std::string calls = std::to_string(e.total_calls);
        line += "  " + output.text(e.script, kadrix::script_width) + "  " +
                std::string(calls_width - calls.size(), ' ') + calls + "  " + output.text(e.last_call);
        if (!last_call_is_sound(e.last_call))
            line += " (not six digits or six spaces)";
    }
    return trimmed_right(line) + "\n";
}

/// The summary: the entry count, the line settings of the first phone
/// entry, then one line per entry, with the columns of the user's data
/// when any entry holds some.
std::string summary(const DecodedDirectory& d, const Output& output)
{
    std::string out = "Entries: " + std::to_string(d.entry_total);
    if (d.entry_total > kadrix::telix_entry_limit)
        out += " (over " + std::to_string(kadrix::telix_entry_limit) + ": Telix reads the first " +
               std::to_string(kadrix::telix_entry_limit) + ")";
    out += "\n";
    const std::vector<EntryKind> kinds = kadrix::classify_entries(d.entries);
    auto first_phone = std::find(kinds.begin(), kinds.end(), EntryKind::phone);
    if (first_phone != kinds.end())
        out += line_settings_text(line_settings_of(d.entries[first_phone - kinds.begin()]), output);
    const bool user_columns = std::any_of(d.entries.begin(), d.entries.end(), has_user_data);
    Output ascii;
    std::string heading = "   #  " + ascii.text("Kind", kind_width) + "  " + ascii.text("Name", kadrix::name_width) +
                          "  " + ascii.text("Number", kadrix::number_width) + "  " + ascii.text("Dial", dial_width) +
                          "  " + ascii.text("Info", kadrix::info_width);
    if (user_columns)
        heading += "  " + ascii.text("Script", kadrix::script_width) + "  Calls  Last call";
    out += trimmed_right(heading) + "\n";
    for (std::size_t i = 0; i < d.entries.size(); ++i)
        out += entry_line(i, d.entries[i], kinds[i], user_columns, output);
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
        {"kind", std::string(kind_name(kind))},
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

/// The header's values and every entry in JSON, one entry to a line.
std::string json_text(const DecodedDirectory& d)
{
    const std::vector<EntryKind> kinds = kadrix::classify_entries(d.entries);
    std::string out = "{\n  \"schema\": " + std::to_string(json_schema) +
                      ",\n  \"header_version\": " + std::to_string(d.version) +
                      ",\n  \"entry_total\": " + std::to_string(d.entry_total) +
                      ",\n  \"trailing_bytes\": " + std::to_string(d.trailing_bytes) + ",\n  \"entries\": [";
    for (std::size_t i = 0; i < d.entries.size(); ++i)
        out += (i == 0 ? "\n    " : ",\n    ") + kadrix::show::json_object(entry_record(i, d.entries[i], kinds[i]));
    return out + (d.entries.empty() ? "]\n}\n" : "\n  ]\n}\n");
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

// The header counts entries in 16 bits, so no directory is longer than this.
constexpr std::size_t longest_directory = kadrix::header_size + 65535 * kadrix::entry_size;

/// The file's bytes, at most one more than longest_directory (so that an
/// endless file such as /dev/zero ends too); nothing on a read error.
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
        return complain(path, "can not open the file");
    auto bytes = read_file(*in);
    if (!bytes)
        return complain(path, "can not read the file");
    if (bytes->size() > longest_directory)
        return complain(path,
                        "too long for a dialing directory (more than " + std::to_string(longest_directory) + " bytes)");
    auto d = kadrix::decode_directory(*bytes);
    if (!d)
        return complain(path, "too short for a dialing directory (" + std::to_string(bytes->size()) +
                                  " bytes, a header is " + std::to_string(kadrix::header_size) + ")");
    if (!std::equal(kadrix::directory_magic.begin(), kadrix::directory_magic.end(),
                    bytes->begin() + kadrix::header_at::magic))
        return complain(path, "not a dialing directory (no " + hex_bytes(kadrix::directory_magic) + " at its start)");

    const std::string shown = format == Format::csv    ? csv_text(*d)
                              : format == Format::json ? json_text(*d)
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
        return complain(path, "can not open the file");
    std::optional<std::vector<std::uint8_t>> image = kadrix::read_executable(path);
    std::optional<std::uint64_t> offset = image ? kadrix::settings_offset_in(*image) : std::nullopt;
    if (!offset) {
        // Not an executable of kadrix, unless it could not even be read.
        std::uint8_t probe[1];
        if (in->read(probe, sizeof probe) < 0)
            return complain(path, "can not read the file");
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
