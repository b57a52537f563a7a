// Fuzz target: the reader of an old directory and the update built on it.
//
// The first byte says whether the header is first made sound (so that most
// inputs reach the update); the rest is the directory file. A damaged
// directory must get a reason; a sound one is updated from a list made of
// its own boards, some with a new number, and the outcome is checked against
// what the update promises. The old bytes are never changed.
#include "convert/directory.h"
#include "convert/directory_reader.h"
#include "convert/update.h"
#include "convert/update_report.h"
#include "settings/settings_block.h"
#include "text/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace kadrix;

void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

void make_sound(std::vector<std::uint8_t>& bytes)
{
    if (bytes.size() < header_size)
        bytes.resize(header_size);
    bytes.resize(header_size + (bytes.size() - header_size) / entry_size * entry_size);
    std::copy(directory_magic.begin(), directory_magic.end(), bytes.begin());
    bytes[4] = 1, bytes[5] = 0;
    // A sound directory counts every entry it holds.
    const std::size_t count = std::min<std::size_t>((bytes.size() - header_size) / entry_size, max_counted_entries);
    bytes.resize(header_size + count * entry_size);
    bytes[6] = static_cast<std::uint8_t>(count & 0xFF), bytes[7] = static_cast<std::uint8_t>(count >> 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    std::vector<std::uint8_t> old(data + 1, data + size);
    if (data[0] & 1)
        make_sound(old);
    const std::vector<std::uint8_t> as_read = old;

    const std::optional<std::string> fault = directory_fault(old);
    if (fault) {
        check(!fault->empty(), "a refusal gives its reason");
        return 0;
    }
    auto decoded = decode_directory(old);
    check(decoded.has_value(), "a sound directory decodes");
    check(decoded->entry_total == decoded->entries.size() && decoded->trailing_bytes == 0,
          "a sound directory holds its count in whole entries");
    const std::size_t count = decoded->entry_total;
    decoded->entries.resize(count);
    const std::vector<EntryKind> kinds = classify_entries(decoded->entries);
    const std::vector<EntryKind> byte_kinds =
        classify_entry_bytes(std::span(old).subspan(header_size, count * entry_size));
    check(kinds == byte_kinds, "both classifications agree");

    // A newer list of the same boards under a heading; every third one has
    // a new number and can be found by its name alone.
    const SettingsBlock settings = settings_from_bytes(shipped_settings_bytes());
    ByteBuffer held;
    Directory directory(held);
    check(directory.write_header() == Directory::Result::ok, "the header is written");
    directory.apply_settings(settings);
    check(directory.write_heading_group("Heading", "XXX-XXXX") == Directory::Result::ok, "the heading is written");
    int old_phones = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (kinds[i] != EntryKind::phone)
            continue;
        ++old_phones;
        const DecodedEntry& e = decoded->entries[i];
        const std::string number = i % 3 == 2 ? e.number + "9" : e.number;
        check(directory.write_phone_entry(e.name, number, e.info, 1) == Directory::Result::ok, "a board is written");
    }
    const int new_count = directory.entry_count();
    UpdateOutcome outcome = update_directory(old, std::span(held.bytes).subspan(header_size), directory, settings);
    check(old == as_read, "the old directory is never changed");
    check(outcome.result == Directory::Result::ok, "a small update fits");
    check(outcome.found_again <= old_phones && outcome.kept_user_data <= outcome.found_again,
          "no more boards are found than there are");
    const auto kept_phones = std::count_if(outcome.kept.begin(), outcome.kept.end(),
                                           [&](const EntryPlace& p) { return kinds[p.old_index] == EntryKind::phone; });
    check(outcome.found_again + kept_phones + outcome.dropped == old_phones,
          "every old board is found, kept or dropped");
    check(outcome.kept_at_end == static_cast<int>(outcome.kept.size()) &&
              outcome.kept_at_end <= static_cast<int>(count) - outcome.found_again,
          "each old entry kept is named once");
    check(!holds_only_converted_entries(old, settings) || outcome.kept_at_end == 0,
          "nothing is kept of a directory that holds only what a conversion writes");
    const int group = outcome.kept_at_end == 0 ? 0 : 6;
    check(directory.entry_count() == new_count + group + outcome.kept_at_end, "the kept boards follow the list's");
    FinishedDirectory end = directory.finish();
    check(end.length == held.bytes.size(), "the result is whole");
    std::copy(end.header.begin(), end.header.end(), held.bytes.begin());
    check(!directory_fault(held.bytes), "the result is a sound directory");
    check(outcome.total_entries() == directory.entry_count(), "the outcome counts the result's entries");
    const auto lines =
        update_report_lines(outcome, old, held.bytes, "OUT", [](std::string_view f) { return std::string(f); });
    check(lines.size() == 3 + outcome.kept.size() + outcome.found_by_name.size() + outcome.found_by_number.size() +
                              outcome.passwords.size(),
          "the report has a line for each entry it names");
    return 0;
}
