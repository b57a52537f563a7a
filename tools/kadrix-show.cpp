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

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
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
    "       kadrix-show [--raw] --settings [kadrix_executable]\n";

constexpr std::string_view help_text =
    "Prints a readable summary of a Telix dialing directory, or with --settings\n"
    "the settings stored in a kadrix executable (by default the first kadrix on\n"
    "PATH), named as kadrix /C asks for them. Values outside the format's range\n"
    "are flagged where they are shown.\n"
    "\n"
    "  --settings  show the settings stored in a kadrix executable\n"
    "  --raw       print names and numbers as their code page 866 bytes\n"
    "  --help, -h  print this help and exit\n"
    "\n"
    "Names and numbers are printed in UTF-8 when the locale's character set is\n"
    "UTF-8, and as their code page 866 bytes otherwise.\n"
    "Exit status: 0 when all was shown and is sound, 1 when the file cannot be\n"
    "read or is damaged, 2 for a wrong command line.\n";

/// How the texts of a directory or a settings block, code page 866 bytes,
/// reach the user: as they are, or in UTF-8.
struct Output {
    bool utf8 = false;

    /// The bytes of a field, control bytes (which would upset the terminal)
    /// as \xNN, padded with spaces to width characters, in the output's
    /// character set. Each code page 866 byte is one character, so padding
    /// the bytes before the conversion keeps the columns aligned.
    std::string text(std::string_view field, std::size_t width = 0) const
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string out;
        for (char c : field) {
            std::uint8_t b = kadrix::byte_of(c);
            if (b < 0x20 || b == 0x7F) {
                out += "\\x";
                out += hex[b >> 4];
                out += hex[b & 0xF];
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
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty())
            out += ' ';
        out += hex[b >> 4];
        out += hex[b & 0xF];
    }
    return out;
}

/// " (outside low-high)" for a value outside the format's range, else nothing.
std::string range_flag(unsigned value, unsigned low, unsigned high)
{
    if (value >= low && value <= high)
        return {};
    return " (outside " + std::to_string(low) + "-" + std::to_string(high) + ")";
}

std::string number_in_range(unsigned value, unsigned low, unsigned high)
{
    return std::to_string(value) + range_flag(value, low, high);
}

constexpr auto& baud_rates = kadrix::baud_names;
constexpr auto& parities = kadrix::parity_names;
constexpr auto& terminals = kadrix::terminal_names;
constexpr unsigned max_baud_index = std::size(baud_rates) - 1;
constexpr unsigned max_parity = std::size(parities) - 1;
constexpr unsigned max_terminal = std::size(terminals) - 1;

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
constexpr std::uint8_t toggle_bits = kadrix::toggle::local_echo | kadrix::toggle::add_line_feed |
                                     kadrix::toggle::received_bs | kadrix::toggle::bs_sends_del |
                                     kadrix::toggle::strip_high_bits;

/// The dialogue's answer to a toggle's question: Y or N.
char answer_of(std::uint8_t toggles_byte, const Toggle& t)
{
    return (((toggles_byte & t.bit) != 0) != t.inverted) ? 'Y' : 'N';
}

/// The bits of toggles that no question sets, with their flag; nothing when clear.
std::string other_toggle_bits(std::uint8_t toggles_byte)
{
    unsigned other = toggles_byte & ~toggle_bits & 0xFFu;
    if (other == 0)
        return {};
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", other);
    return std::string(hex) + " (outside bits 0-4)";
}

/// The summary's two lines of line settings.
std::string line_settings_text(const LineSettings& l, const Output& output)
{
    std::string baud = l.baud_index <= max_baud_index
                           ? std::string(baud_rates[l.baud_index]) + " baud"
                           : "baud index " + number_in_range(l.baud_index, 0, max_baud_index);
    std::string parity = l.parity <= max_parity ? parities[l.parity] : number_in_range(l.parity, 0, max_parity);
    std::string terminal =
        l.terminal <= max_terminal ? terminals[l.terminal] : "terminal " + number_in_range(l.terminal, 0, max_terminal);
    std::string out = "Line settings: " + baud + ", parity " + parity + ", " + std::to_string(l.data_bits) +
                      " data bits" + range_flag(l.data_bits, 7, 8) + ", stop bits " +
                      number_in_range(l.stop_bits, 1, 2) + ", " + terminal + ", protocol " +
                      output.text(std::string(1, static_cast<char>(l.protocol))) + "\n";
    out += "Toggles:";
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

/// The summary: the entry count, the line settings of the first phone
/// entry, then one line per entry.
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
    Output ascii;
    out += "   #  Kind       " + ascii.text("Name", kadrix::name_width) + "  " +
           ascii.text("Number", kadrix::number_width) + "  Dial  Info\n";
    for (std::size_t i = 0; i < d.entries.size(); ++i) {
        const DecodedEntry& e = d.entries[i];
        char number[24];
        std::snprintf(number, sizeof number, "%4zu  ", i + 1);
        std::string line = number;
        switch (kinds[i]) {
        case EntryKind::separator:
            line += "separator";
            break;
        case EntryKind::blank:
            line += "blank";
            break;
        case EntryKind::heading:
            line += "heading    " + output.text(e.name, kadrix::name_width) + "  " + output.text(e.number);
            break;
        case EntryKind::phone: {
            std::string dial = number_in_range(e.dial_prefix_no, 1, 4);
            if (dial.size() < 4)
                dial.append(4 - dial.size(), ' ');
            line += "phone      " + output.text(e.name, kadrix::name_width) + "  " +
                    output.text(e.number, kadrix::number_width) + "  " + dial + "  " + output.text(e.info);
            break;
        }
        }
        out += trimmed_right(line) + "\n";
    }
    return out;
}

/// A dial text of the settings block, with flags for what the dialogue
/// would never store: bytes that are no dial characters, a tenth byte.
std::string dial_text(const std::array<std::uint8_t, kadrix::dial_text_width>& field, const Output& output)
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
template <std::size_t n>
std::string menu_answer(std::uint8_t value, const char* const (&names)[n], const char* unit = "")
{
    if (value >= n)
        return number_in_range(value, 0, n - 1);
    return std::to_string(value) + " - " + names[value] + unit;
}

/// The stored settings, one line for each question of kadrix /C, named by it.
std::string settings_text(const kadrix::SettingsBlock& s, const Output& output)
{
    std::string out;
    auto line = [&out](const char* name, const std::string& value) {
        out += name;
        out += ": ";
        out += value;
        out += '\n';
    };
    line("Telix prefix for local calls", number_in_range(s.local_prefix_no, 1, 4));
    line("Telix prefix for long calls", number_in_range(s.long_prefix_no, 1, 4));
    line("Your local code", dial_text(s.local_code, output));
    std::string long_text = dial_text(s.long_dial_prefix, output);
    // A conversion puts nothing before long-distance numbers then.
    if (!kadrix::dials_long_dial_prefix(s) && !kadrix::field_text(s.long_dial_prefix).empty())
        long_text += " (not dialled: the two Telix prefixes differ)";
    line("Phone prefix for long calls", long_text);
    line("Your modem speed", menu_answer(s.baud_index, baud_rates, " baud"));
    line("Parity", menu_answer(s.parity, parities));
    line("Data bits", number_in_range(s.data_bits, 7, 8));
    line("Stop bits", number_in_range(s.stop_bits, 1, 2));
    line("Terminal emulation", menu_answer(s.terminal, terminals));
    line("Default protocol", output.text(std::string(1, static_cast<char>(s.protocol))));
    for (const Toggle& t : toggles)
        line(t.name, std::string(1, answer_of(s.toggles, t)));
    if (std::string other = other_toggle_bits(s.toggles); !other.empty())
        line("Other toggle bits", other);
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

int show_directory(const std::string& path, const Output& output)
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

    if (!put(summary(*d, output)))
        return status_bad_file;

    // A directory whose header disagrees with its length is shown as far as
    // it goes, and the run says it is damaged.
    int status = status_ok;
    if (d->entries.size() != d->entry_total)
        status = complain(path, "the header counts " + std::to_string(d->entry_total) + " entries, the file holds " +
                                    std::to_string(d->entries.size()));
    if (d->trailing_bytes != 0)
        status = complain(path, std::to_string(d->trailing_bytes) + " bytes after the last whole entry");
    return status;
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
    return put("Executable: " + path + "\n" + settings_text(kadrix::settings_from_bytes(block), output))
               ? status_ok
               : status_bad_file;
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
int kadrix::program_main(std::span<const std::string_view> args)
{
    bool raw = false;
    bool settings = false;
    bool help = false;
    std::vector<std::string> operands;
    std::string unknown;
    bool options_over = false;
    for (std::string_view arg : args) {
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
        else if (unknown.empty())
            unknown = arg;
    }
    if (help)
        return put(std::string(usage_text) + std::string(help_text)) ? status_ok : status_bad_file;
    if (!unknown.empty())
        return usage_error("unknown option " + unknown);
    if (settings ? operands.size() > 1 : operands.size() != 1)
        return usage_error("");

    Output output;
    output.utf8 = !raw && kadrix::output_is_utf8();
    if (settings)
        return show_settings(operands.empty() ? std::nullopt : std::optional(operands[0]), output);
    return show_directory(operands[0], output);
}
