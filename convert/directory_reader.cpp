// Reading a dialing directory back: for the summary tool and the tests.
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
        e.baud_index = raw[entry_at::baud_index];
        e.parity = raw[entry_at::parity];
        e.data_bits = raw[entry_at::data_bits];
        e.stop_bits = raw[entry_at::stop_bits];
        e.terminal = raw[entry_at::terminal];
        e.protocol = raw[entry_at::protocol];
        e.toggles = raw[entry_at::toggles];
        e.dial_prefix_no = raw[entry_at::dial_prefix_no];
        d.entries.push_back(std::move(e));
    }
    d.trailing_bytes = rest.size();
    return d;
}

}  // namespace kadrix
