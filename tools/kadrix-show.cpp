// kadrix-show: prints a readable summary of a dialing directory file.
#include "convert/directory_reader.h"
#include "platform/files.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kadrix::DecodedDirectory;
using kadrix::DecodedEntry;

constexpr int status_ok = 0;
constexpr int status_bad_file = 1;
constexpr int status_usage = 2;

enum class Kind { phone, heading, separator, blank };

Kind kind_of(const DecodedEntry& e)
{
    // The separator entry is 42 asterisks over name and number.
    auto star = [](std::uint8_t b) { return b == '*'; };
    if (std::all_of(e.raw.begin(), e.raw.begin() + kadrix::entry_at::baud_index, star))
        return Kind::separator;
    if (e.name.empty() && e.number.empty() && e.info.empty())
        return Kind::blank;
    // A heading keeps the list's phone column, which holds an X, and has no info.
    if (e.info.empty() && e.number.find_first_of("Xx") != std::string::npos)
        return Kind::heading;
    return Kind::phone;
}

/// The bytes of a field as they are, except control bytes, which would upset
/// the terminal: those are shown as \xNN.
std::string shown(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        auto b = static_cast<std::uint8_t>(c);
        if (b < 0x20 || b == 0x7F) {
            out += "\\x";
            out += hex[b >> 4];
            out += hex[b & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string padded(std::string text, std::size_t width)
{
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text;
}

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

constexpr const char* baud_rates[] = {"300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
constexpr const char* parities[] = {"None", "Even", "Odd", "Mark", "Space"};
constexpr const char* terminals[] = {"TTY", "ANSI-BBS", "VT102", "VT52", "AVATAR", "ANSI"};

/// The name of a setting's value, or fallback and the number for a value
/// that has no name.
template <std::size_t n>
std::string named(std::uint8_t value, const char* const (&names)[n], const std::string& fallback)
{
    return value < n ? std::string(names[value]) : fallback + std::to_string(value);
}

std::string line_settings(const DecodedEntry& e)
{
    std::string baud = e.baud_index < std::size(baud_rates) ? std::string(baud_rates[e.baud_index]) + " baud"
                                                            : "baud index " + std::to_string(e.baud_index);
    char toggles[8];
    std::snprintf(toggles, sizeof toggles, "0x%02X", e.toggles);
    return baud + ", parity " + named(e.parity, parities, "") + ", " + std::to_string(e.data_bits) +
           " data bits, stop bits " + std::to_string(e.stop_bits) + ", " + named(e.terminal, terminals, "terminal ") +
           ", protocol " + shown(std::string(1, static_cast<char>(e.protocol))) + ", toggles " + toggles;
}

std::string trimmed_right(std::string line)
{
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

/// The summary: the entry count, the line settings of the first phone
/// entry, then one line per entry.
std::string summary(const DecodedDirectory& d)
{
    std::string out = "Entries: " + std::to_string(d.entry_total) + "\n";
    auto first_phone = std::find_if(d.entries.begin(), d.entries.end(),
                                    [](const DecodedEntry& e) { return kind_of(e) == Kind::phone; });
    if (first_phone != d.entries.end())
        out += "Line settings: " + line_settings(*first_phone) + "\n";
    out += "   #  Kind       " + padded("Name", kadrix::name_width) + "  " + padded("Number", kadrix::number_width) +
           "  Dial  Info\n";
    int index = 0;
    for (const DecodedEntry& e : d.entries) {
        char number[16];
        std::snprintf(number, sizeof number, "%4d  ", ++index);
        std::string line = number;
        switch (kind_of(e)) {
        case Kind::separator:
            line += "separator";
            break;
        case Kind::blank:
            line += "blank";
            break;
        case Kind::heading:
            line += "heading    " + padded(shown(e.name), kadrix::name_width) + "  " + shown(e.number);
            break;
        case Kind::phone:
            line += "phone      " + padded(shown(e.name), kadrix::name_width) + "  " +
                    padded(shown(e.number), kadrix::number_width) + "  " + padded(std::to_string(e.dial_prefix_no), 4) +
                    "  " + shown(e.info);
            break;
        }
        out += trimmed_right(line) + "\n";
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("Usage: kadrix-show directory_file\n", stderr);
        return status_usage;
    }
    const std::string path = argv[1];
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

    std::string out = summary(*d);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fputs("kadrix-show: can not write the summary\n", stderr);
        return status_bad_file;
    }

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
