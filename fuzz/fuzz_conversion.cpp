// Fuzz target: the conversion of an arbitrary list, on bytes in memory.
//
// After each run the directory must be well formed whatever the list held,
// and its length and count must be what the conversion says it wrote.
#include "convert/conversion.h"
#include "convert/directory.h"
#include "settings/settings_block.h"
#include "text/little_endian.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class SilentConsole final : public kadrix::TextOut {
public:
    void print(std::string_view) override {}
    void flush() override {}
};

// The list's bytes, given a few at a time as a read of a pipe would.
class ListBytes final : public kadrix::ByteSource {
public:
    ListBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    long read(std::uint8_t* buf, std::size_t n) override
    {
        const std::size_t take = std::min({n, size_ - at_, std::size_t{4096} + at_ % 7});
        std::copy_n(data_ + at_, take, buf);
        at_ += take;
        return static_cast<long>(take);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The input's length picks the settings of the run, so that numbers meet the
// local code, an empty local code, the long-distance text with its longest
// value, and a run whose two dial prefix numbers differ.
kadrix::SettingsBlock settings_for(std::size_t size)
{
    auto bytes = kadrix::shipped_settings_bytes();
    kadrix::SettingsBlock s = kadrix::settings_from_bytes(bytes);
    switch (size % 3) {
    case 1:
        s.long_prefix_no = 2;
        break;
    case 2:
        s.local_code.fill(0);
        s.long_dial_prefix = {'1', '2', '3', '4', '5', '6', '7', '8', 'W', 0};
        break;
    default:
        break;
    }
    return s;
}

// A fixed-width text field: its text, then nothing but zero bytes.
bool is_text_field(const std::uint8_t* field, std::size_t width)
{
    std::size_t i = 0;
    while (i < width && field[i] != 0)
        ++i;
    for (; i < width; ++i)
        if (field[i] != 0)
            return false;
    return true;
}

// What every entry the program writes holds, whatever the list said.
void check_entry(const std::uint8_t* e, const kadrix::SettingsBlock& settings)
{
    namespace at = kadrix::entry_at;
    namespace line = kadrix::setting;  // where an entry holds each line setting
    for (std::size_t i = 46; i < at::blanks; ++i)
        check(e[i] == 0, "entry bytes 46-57 are zero");
    for (std::size_t i = at::blanks; i < at::blanks + 6; ++i)
        check(e[i] == ' ', "entry bytes 58-63 are spaces");
    check(e[64] == 0 && e[65] == 0 && e[69] == 0 && e[70] == 0, "entry bytes 64, 65, 69, 70 are zero");
    check(is_text_field(e + at::name, kadrix::name_width), "name is a fixed-width text field");
    check(is_text_field(e + at::number, kadrix::number_width), "number is a fixed-width text field");
    check(is_text_field(e + at::info, kadrix::info_width), "info is a fixed-width text field");
    // Separator and blank entries keep the shipped line settings; all others
    // carry the run's.
    const bool frame = e[at::name] == 0 || e[at::name] == '*';
    const bool shipped = e[line::baud_index.entry_at] == 2 && e[line::parity.entry_at] == 0 &&
                         e[line::data_bits.entry_at] == 8 && e[line::stop_bits.entry_at] == 1 &&
                         e[line::terminal.entry_at] == 1 && e[line::protocol.entry_at] == 'Z' &&
                         e[line::toggles.entry_at] == 0;
    const bool configured =
        e[line::baud_index.entry_at] == settings.baud_index && e[line::parity.entry_at] == settings.parity &&
        e[line::data_bits.entry_at] == settings.data_bits && e[line::stop_bits.entry_at] == settings.stop_bits &&
        e[line::terminal.entry_at] == settings.terminal && e[line::protocol.entry_at] == settings.protocol &&
        e[line::toggles.entry_at] == settings.toggles;
    check(frame ? shipped || configured : configured, "line settings are the run's, or shipped in frames");
    const std::uint8_t prefix = e[at::dial_prefix_no];
    check(prefix == 1 || prefix == settings.local_prefix_no || prefix == settings.long_prefix_no,
          "dial prefix is 1 or one of the settings' two");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ListBytes list(data, size);
    kadrix::ByteBuffer out;
    kadrix::Directory directory(out);
    SilentConsole console;
    kadrix::ProgressLine progress(console, false);
    const kadrix::SettingsBlock settings = settings_for(size);
    const kadrix::TableOutcome outcome = kadrix::convert_table(list, directory, settings, progress);
    check(outcome.end != kadrix::TableEnd::read_failed && outcome.end != kadrix::TableEnd::write_failed,
          "bytes in memory are read and written whole");

    const kadrix::FinishedDirectory end = directory.finish();
    check(out.bytes.size() == end.length, "directory length is 64 + entry_count * 86");
    check(out.bytes.size() >= kadrix::header_size, "directory holds a header");
    std::copy(end.header.begin(), end.header.end(), out.bytes.begin());
    const std::vector<std::uint8_t>& bytes = out.bytes;
    check(std::equal(kadrix::directory_magic.begin(), kadrix::directory_magic.end(),
                     bytes.begin() + kadrix::header_at::magic),
          "header magic");
    check(bytes[kadrix::header_at::version] == kadrix::directory_version && bytes[kadrix::header_at::version + 1] == 0,
          "header version");
    const unsigned entry_total = kadrix::le16(bytes, kadrix::header_at::entry_total);
    check(entry_total <= kadrix::max_entries, "entry_total at most 32767");
    check(bytes.size() == kadrix::header_size + std::uint64_t{entry_total} * kadrix::entry_size,
          "directory length is 64 + entry_total * 86");
    check(std::all_of(bytes.begin() + 8, bytes.begin() + kadrix::header_size, [](std::uint8_t b) { return b == 0; }),
          "header bytes 8-63 are zero");
    for (std::size_t at = kadrix::header_size; at < bytes.size(); at += kadrix::entry_size)
        check_entry(bytes.data() + at, settings);
    return 0;
}
