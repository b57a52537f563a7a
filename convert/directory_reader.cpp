// Reading a dialing directory back: its entries and what kind each one is.
#include "convert/directory_reader.h"

#include "text/little_endian.h"
#include "text/text.h"

#include <algorithm>

namespace kadrix {

std::optional<DecodedDirectory> decode_directory(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < header_size)
        return std::nullopt;
    DecodedDirectory d;
    const std::uint32_t magic_low = le16(bytes, header_at::magic), magic_high = le16(bytes, header_at::magic + 2);
    d.magic = magic_low | magic_high << 16;
    d.version = le16(bytes, header_at::version);
    d.entry_total = le16(bytes, header_at::entry_total);

    std::span<const std::uint8_t> rest = bytes.subspan(header_size);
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

namespace {

bool is_separator(const DecodedEntry& e)
{
    return std::all_of(e.raw.begin(), e.raw.begin() + entry_at::number + number_width,
                       [](std::uint8_t b) { return b == '*'; });
}

}  // namespace

std::vector<EntryKind> classify_entries(std::span<const DecodedEntry> entries)
{
    std::vector<EntryKind> kinds(entries.size(), EntryKind::phone);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (is_separator(entries[i]))
            kinds[i] = EntryKind::separator;
        else if (entries[i].name.empty() && entries[i].number.empty() && entries[i].info.empty())
            kinds[i] = EntryKind::blank;
    }
    // A heading is framed by separators on both sides, whatever it holds.
    for (std::size_t i = 1; i + 1 < entries.size(); ++i)
        if (kinds[i] != EntryKind::separator && kinds[i - 1] == EntryKind::separator &&
            kinds[i + 1] == EntryKind::separator)
            kinds[i] = EntryKind::heading;
    return kinds;
}

}  // namespace kadrix
