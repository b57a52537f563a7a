// Reading a dialing directory back: its entries and what kind each one is.
#include "convert/directory_reader.h"

#include "text/little_endian.h"
#include "text/text.h"

#include <algorithm>
#include <string>

namespace kadrix {

// Lenient on purpose of its result type: only a short header gives nothing. Magic, version and
// entry_total are reported as found, not checked, and the entries come from the length of the
// bytes, not from entry_total; directory_fault does the checking.
std::optional<DecodedDirectory> decode_directory(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < header_size)
        return std::nullopt;
    DecodedDirectory d;
    // Two little-endian halves make the 32-bit value: 1A 29 2B 2E gives 0x291A and 0x2E2B,
    // together 0x2E2B291A. Both are held in 32 bits so that the shift by 16 keeps the high half.
    const std::uint32_t magic_low = le16(bytes, header_at::magic), magic_high = le16(bytes, header_at::magic + 2);
    d.magic = magic_low | magic_high << 16;
    d.version = le16(bytes, header_at::version);
    d.entry_total = le16(bytes, header_at::entry_total);

    std::span<const std::uint8_t> rest = bytes.subspan(header_size);
    // Each round cuts one entry off the front, so what is left at the end is the incomplete tail.
    // 246 bytes are a header, two entries (172) and 10 trailing bytes.
    for (; rest.size() >= entry_size; rest = rest.subspan(entry_size)) {
        DecodedEntry e;
        std::copy_n(rest.begin(), entry_size, e.raw.begin());
        std::span<const std::uint8_t> raw(e.raw);
        e.name = field_text(raw.subspan(entry_at::name, name_width));
        e.number = field_text(raw.subspan(entry_at::number, number_width));
        e.info = field_text(raw.subspan(entry_at::info, info_width));
        e.script = field_text(raw.subspan(entry_at::script, script_width));
        e.last_call.assign(raw.begin() + entry_at::last_call, raw.begin() + entry_at::last_call + last_call_width);
        e.total_calls = le16(raw, entry_at::total_calls);
        e.baud_index = raw[setting::baud_index.entry_at];
        e.parity = raw[setting::parity.entry_at];
        e.data_bits = raw[setting::data_bits.entry_at];
        e.stop_bits = raw[setting::stop_bits.entry_at];
        e.terminal = raw[setting::terminal.entry_at];
        e.protocol = raw[setting::protocol.entry_at];
        e.toggles = raw[setting::toggles.entry_at];
        e.dial_prefix_no = raw[entry_at::dial_prefix_no];
        d.entries.push_back(std::move(e));
    }
    d.trailing_bytes = rest.size();
    return d;
}

bool starts_as_directory(std::span<const std::uint8_t> bytes)
{
    // The length is tested first, since std::equal would read four bytes whatever the span holds.
    return bytes.size() >= header_at::magic + directory_magic.size() &&
           std::equal(directory_magic.begin(), directory_magic.end(), bytes.begin() + header_at::magic);
}

// The order of the tests matters: the header is read only once its 64 bytes are known to be there,
// and the entries are counted only after that. The first fault found is the one told. The
// encrypted mark is not looked at here; directory_encrypted answers that separately.
std::optional<std::string> directory_fault(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() > max_directory_size)
        return "longer than " + std::to_string(max_directory_size) + " bytes, the most a directory can be";
    if (bytes.size() < header_size)
        return std::to_string(bytes.size()) + " bytes, shorter than the " + std::to_string(header_size) +
               "-byte header";
    if (!starts_as_directory(bytes))
        return std::string("it does not start with the bytes 1A 29 2B 2E");
    if (std::uint16_t version = le16(bytes, header_at::version); version != directory_version)
        return "format version " + std::to_string(version) + ", not " + std::to_string(directory_version);
    // The size is at least 64 here, so the subtraction cannot wrap. The upper limit tested above
    // keeps whole within 65535, the most the 16-bit entry_total can match.
    const std::size_t whole = (bytes.size() - header_size) / entry_size;
    if (std::size_t rest = (bytes.size() - header_size) % entry_size; rest != 0)
        return std::to_string(rest) + " bytes after the last whole entry";
    if (std::uint16_t total = le16(bytes, header_at::entry_total); total != whole)
        return "the header counts " + std::to_string(total) + " entries, the file holds " + std::to_string(whole);
    return std::nullopt;
}

bool directory_encrypted(std::span<const std::uint8_t> bytes)
{
    return bytes.size() > header_encrypted_at && bytes[header_encrypted_at] != 0;
}

namespace {

bool is_separator(std::span<const std::uint8_t> raw)
{
    // Name and number are tested as one run of 42 bytes, as make_separator_entry fills them; info
    // and the line settings have no say. raw must hold at least those 42 bytes.
    return std::all_of(raw.begin(), raw.begin() + entry_at::number + number_width,
                       [](std::uint8_t b) { return b == '*'; });
}

// What an entry is from its own fields alone; the heading is told later,
// from its neighbours.
EntryKind kind_of(bool separator, std::string_view name, std::string_view number, std::string_view info)
{
    if (separator)
        return EntryKind::separator;
    return name.empty() && number.empty() && info.empty() ? EntryKind::blank : EntryKind::phone;
}

// A heading is framed by separators on both sides, whatever it holds.
void mark_headings(std::vector<EntryKind>& kinds)
{
    // Writing i + 1 < size, not i < size - 1, keeps an empty list from wrapping round. The first
    // and last entries are never headings, having one neighbour at most. Changing kinds in place
    // does not disturb later rounds, as no separator is ever changed. One separator can serve two
    // headings: in separator, phone, separator, blank, separator both middle entries become
    // headings.
    for (std::size_t i = 1; i + 1 < kinds.size(); ++i)
        if (kinds[i] != EntryKind::separator && kinds[i - 1] == EntryKind::separator &&
            kinds[i + 1] == EntryKind::separator)
            kinds[i] = EntryKind::heading;
}

}  // namespace

const char* entry_kind_name(EntryKind kind)
{
    switch (kind) {
    case EntryKind::separator:
        return "separator";
    case EntryKind::heading:
        return "heading";
    case EntryKind::blank:
        return "blank";
    case EntryKind::phone:
        // Phone leaves the switch for the return at the end, so a value outside the enum still
        // gets a string and not a null pointer.
        break;
    }
    return "phone";
}

std::vector<EntryKind> classify_entries(std::span<const DecodedEntry> entries)
{
    std::vector<EntryKind> kinds;
    kinds.reserve(entries.size());
    for (const DecodedEntry& e : entries)
        kinds.push_back(kind_of(is_separator(e.raw), e.name, e.number, e.info));
    // Runs only once every kind is known, because a heading depends on the entry after it as well
    // as the one before.
    mark_headings(kinds);
    return kinds;
}

std::vector<EntryKind> classify_entry_bytes(std::span<const std::uint8_t> entries)
{
    std::vector<EntryKind> kinds;
    kinds.reserve(entries.size() / entry_size);
    // An incomplete tail is passed over: of 200 bytes, the entries at 0 and 86 are classified and
    // the last 28 are ignored.
    for (std::size_t at = 0; at + entry_size <= entries.size(); at += entry_size) {
        const auto raw = entries.subspan(at, entry_size);
        kinds.push_back(kind_of(is_separator(raw), field_text(raw.subspan(entry_at::name, name_width)),
                                field_text(raw.subspan(entry_at::number, number_width)),
                                field_text(raw.subspan(entry_at::info, info_width))));
    }
    mark_headings(kinds);
    return kinds;
}

std::array<std::optional<std::uint8_t>, line_fields.size()> heading_defaults(std::span<const std::uint8_t> entries,
                                                                             std::span<const EntryKind> kinds)
{
    std::array<std::optional<std::uint8_t>, line_fields.size()> defaults{};
    // Disagreement is remembered apart from the value. Were the value cleared at once, headings
    // holding 3, 5, 5 would end with 5, the third looking like the first one seen.
    std::array<bool, line_fields.size()> disagree{};
    // Stops at the shorter of the two spans, so a kind without a whole entry behind it is not
    // read.
    for (std::size_t i = 0; i < kinds.size() && (i + 1) * entry_size <= entries.size(); ++i) {
        if (kinds[i] != EntryKind::heading)
            continue;
        const std::span<const std::uint8_t> raw = entries.subspan(i * entry_size, entry_size);
        for (std::size_t f = 0; f < line_fields.size(); ++f) {
            // A toggle bit keeps its place and is not shifted down: toggles 0x05 under mask 0x04
            // gives 0x04. Headings with toggles 0x05 and 0x04 thus disagree on bit 0x01 alone, and
            // the other seven bits keep their defaults.
            const std::uint8_t v = raw[line_fields[f].at()] & line_fields[f].mask;
            if (defaults[f] && *defaults[f] != v)
                disagree[f] = true;
            defaults[f] = v;
        }
    }
    for (std::size_t f = 0; f < line_fields.size(); ++f)
        if (disagree[f])
            defaults[f].reset();
    return defaults;
}

}  // namespace kadrix
