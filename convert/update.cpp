// Updating a directory from a newer list: what the user and Telix keep in
// each board of the old directory is carried into the new one.
#include "convert/update.h"

#include "convert/directory_reader.h"
#include "settings/settings_fields.h"
#include "text/little_endian.h"
#include "text/text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kadrix {

namespace {

constexpr std::uint32_t unmatched = ~std::uint32_t{0};

// Telix's own toggle bits, which the settings block has no question for:
// a matched entry keeps them as they were.
constexpr std::uint8_t unasked_toggles = static_cast<std::uint8_t>(~asked_toggle_bits);
constexpr std::size_t toggles_at = setting::toggles.entry_at;

// Two bytes of Telix's between the toggles and the dial prefix, which a
// conversion writes as zero.
constexpr std::size_t spare_at = 69;
constexpr std::size_t spare_width = 2;
static_assert(toggles_at + 1 == spare_at && spare_at + spare_width == entry_at::dial_prefix_no);

// How a conversion joins the hour columns in the info field; a password
// typed there holds no such pair.
constexpr std::string_view hours_joint = ", ";

using Entry = std::span<const std::uint8_t, entry_size>;
using NewEntry = std::span<std::uint8_t, entry_size>;

Entry entry_at_index(std::span<const std::uint8_t> entries, std::size_t i)
{
    return entries.subspan(i * entry_size).first<entry_size>();
}

DirectoryEntry copy_of(Entry e)
{
    DirectoryEntry copy;
    std::copy(e.begin(), e.end(), copy.begin());
    return copy;
}

std::string_view text_of(Entry e, std::size_t at, std::size_t width) { return field_text(e.subspan(at, width)); }
std::string_view name_of(Entry e) { return text_of(e, entry_at::name, name_width); }
std::string_view number_of(Entry e) { return text_of(e, entry_at::number, number_width); }
std::string_view info_of(Entry e) { return text_of(e, entry_at::info, info_width); }

std::uint8_t field_value(Entry e, const LineField& f) { return e[f.at()] & f.mask; }

/// The directory's default of each line field: what its headings agree on
/// (a heading carries the settings of the run that wrote it), else the
/// settings in force. Without a heading nothing tells a board's value the
/// user chose from an older setting, so a board keeps what differs from now.
LineValues directory_defaults(std::span<const std::uint8_t> entries, std::span<const EntryKind> kinds,
                              const SettingsBlock& stored)
{
    const auto agreed = heading_defaults(entries, kinds);
    const SettingsBytes block = settings_to_bytes(stored);
    LineValues defaults{};
    for (std::size_t f = 0; f < line_fields.size(); ++f)
        defaults[f] = agreed[f].value_or(block[line_fields[f].setting->block_at] & line_fields[f].mask);
    return defaults;
}

/// True when the bytes of a text field after its first zero are all zero,
/// as a conversion leaves them.
bool nothing_after_text(Entry e, std::size_t at, std::size_t width)
{
    const auto field = e.subspan(at, width);
    return std::all_of(std::find(field.begin(), field.end(), std::uint8_t{0}), field.end(),
                       [](std::uint8_t b) { return b == 0; });
}

/// True when an entry of the kind given is exactly what a conversion writes:
/// nothing in it is the user's or Telix's.
bool as_converted(Entry e, EntryKind kind, const LineValues& defaults)
{
    static const DirectoryEntry separator = make_separator_entry();
    static const DirectoryEntry blank = make_blank_entry();
    if (kind == EntryKind::separator || kind == EntryKind::blank) {
        const DirectoryEntry& written = kind == EntryKind::separator ? separator : blank;
        return std::equal(e.begin(), e.end(), written.begin());
    }
    static constexpr char no_call[last_call_width + 1] = "      ";
    const auto zero = [](std::uint8_t b) { return b == 0; };
    if (!std::all_of(e.begin() + entry_at::script, e.begin() + entry_at::script + script_width, zero) ||
        std::memcmp(e.data() + entry_at::last_call, no_call, last_call_width) != 0 ||
        le16(e, entry_at::total_calls) != 0 ||
        !std::all_of(e.begin() + spare_at, e.begin() + spare_at + spare_width, zero))
        return false;
    if (e[entry_at::dial_prefix_no] < 1 || e[entry_at::dial_prefix_no] > 4)
        return false;
    for (std::size_t f = 0; f < line_fields.size(); ++f)
        if (field_value(e, line_fields[f]) != defaults[f])
            return false;
    if (!nothing_after_text(e, entry_at::name, name_width) || !nothing_after_text(e, entry_at::number, number_width) ||
        !nothing_after_text(e, entry_at::info, info_width))
        return false;
    if (kind == EntryKind::heading)
        return info_of(e).empty();
    // A conversion writes no phone entry without a name, and the list's
    // hours into its info.
    return !name_of(e).empty() && info_of(e).find(hours_joint) != std::string_view::npos;
}

/// Puts into the new entry what the user and Telix keep in the old one;
/// true when that is the old info, a password.
bool carry_over(Entry old, NewEntry entry, const LineValues& defaults)
{
    // The script, the date of the last call and the number of calls.
    std::copy(old.begin() + entry_at::script, old.begin() + entry_at::total_calls + total_calls_width,
              entry.begin() + entry_at::script);
    for (std::size_t f = 0; f < line_fields.size(); ++f) {
        const LineField& field = line_fields[f];
        if (field.at() == toggles_at && (field.mask & unasked_toggles) != 0)
            continue;
        const std::uint8_t v = field_value(old, field);
        if (v != defaults[f])
            entry[field.at()] = static_cast<std::uint8_t>((entry[field.at()] & ~field.mask) | v);
    }
    entry[toggles_at] =
        static_cast<std::uint8_t>((entry[toggles_at] & ~unasked_toggles) | (old[toggles_at] & unasked_toggles));
    std::copy_n(old.begin() + spare_at, spare_width, entry.begin() + spare_at);
    // Hours are joined with ", "; any other text the list does not give for
    // this board now is a password the user typed. An hour column of 13
    // bytes or more leaves no joint within the field and is taken for one.
    const std::string_view info = info_of(old);
    if (info.empty() || info.find(hours_joint) != std::string_view::npos || info == info_of(Entry(entry)))
        return false;
    std::copy_n(old.begin() + entry_at::info, info_width, entry.begin() + entry_at::info);
    return true;
}

/// The old phone entries of each key, in file order, and how many of the
/// first are matched already (an entry matched by another pass is skipped
/// when it comes next).
struct Candidates {
    std::vector<std::uint32_t> entries;
    std::size_t next = 0;
};

/// The first old entry among candidates that is not yet matched, or unmatched.
std::uint32_t first_free(Candidates& c, const std::vector<bool>& taken)
{
    while (c.next < c.entries.size() && taken[c.entries[c.next]])
        ++c.next;
    return c.next < c.entries.size() ? c.entries[c.next] : unmatched;
}

/// How each matched new entry was found.
enum class Pass { none, number_and_name, name, number };

}  // namespace

UpdateOutcome update_directory(std::span<const std::uint8_t> old, std::span<std::uint8_t> new_entries,
                               Directory& directory, const SettingsBlock& stored)
{
    UpdateOutcome outcome;
    // Telix keeps bytes of its own in the header after the encryption flag
    // (which a directory to update never has set): the new header keeps them.
    static_assert(header_encrypted_at + 1 == header_at::telix_own);
    directory.keep_telix_header_bytes(old.first<header_size>());
    // The old directory is sound: its count is the whole entries it holds.
    const std::span<const std::uint8_t> old_entries = old.subspan(header_size);
    const std::vector<EntryKind> old_kinds = classify_entry_bytes(old_entries);
    const std::vector<EntryKind> new_kinds = classify_entry_bytes(new_entries);
    const LineValues defaults = directory_defaults(old_entries, old_kinds, stored);
    const auto old_entry = [&](std::uint32_t j) { return entry_at_index(old_entries, j); };
    const auto new_entry = [&](std::size_t i) { return new_entries.subspan(i * entry_size).first<entry_size>(); };

    // match[i]: the old entry that new entry i was matched to, and how.
    std::vector<std::uint32_t> match(new_kinds.size(), unmatched);
    std::vector<Pass> pass(new_kinds.size(), Pass::none);
    std::vector<bool> old_taken(old_kinds.size(), false);
    const auto take = [&](std::size_t i, std::uint32_t j, Pass how) {
        match[i] = j;
        pass[i] = how;
        old_taken[j] = true;
    };
    const auto each_unmatched_phone = [&](auto&& f) {
        for (std::size_t i = 0; i < new_kinds.size(); ++i)
            if (new_kinds[i] == EntryKind::phone && match[i] == unmatched)
                f(i, Entry(new_entry(i)));
    };

    // The same number and the same name. A name holds no zero byte, so the
    // zero joins the two into one key.
    const auto number_and_name = [](Entry e) {
        std::string key(number_of(e));
        key += '\0';
        key += name_of(e);
        return key;
    };
    std::unordered_map<std::string, Candidates> by_number_and_name;
    std::unordered_map<std::string_view, Candidates> by_number;
    for (std::uint32_t j = 0; j < old_kinds.size(); ++j) {
        if (old_kinds[j] != EntryKind::phone || number_of(old_entry(j)).empty())
            continue;
        by_number_and_name[number_and_name(old_entry(j))].entries.push_back(j);
        by_number[number_of(old_entry(j))].entries.push_back(j);
    }
    // A pass that takes, for each new entry with a number, the first old
    // entry not yet matched among those of its key.
    auto take_first_free = [&](auto& candidates, auto key_of, Pass pass) {
        each_unmatched_phone([&](std::size_t i, Entry e) {
            if (number_of(e).empty())
                return;
            auto found = candidates.find(key_of(e));
            if (found == candidates.end())
                return;
            if (std::uint32_t j = first_free(found->second, old_taken); j != unmatched)
                take(i, j, pass);
        });
    };
    take_first_free(by_number_and_name, number_and_name, Pass::number_and_name);

    // The same name, where exactly one old entry not yet matched has it.
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_name;
    for (std::uint32_t j = 0; j < old_kinds.size(); ++j)
        if (old_kinds[j] == EntryKind::phone && !old_taken[j] && !name_of(old_entry(j)).empty())
            by_name[name_of(old_entry(j))].push_back(j);
    each_unmatched_phone([&](std::size_t i, Entry e) {
        auto found = by_name.find(name_of(e));
        if (found == by_name.end())
            return;
        // This pass takes only a name's one entry, so a name with more than
        // one entry left after the first pass keeps them all.
        const std::vector<std::uint32_t>& same = found->second;
        if (same.size() == 1 && !old_taken[same[0]])
            take(i, same[0], Pass::name);
    });

    // The same number.
    take_first_free(by_number, number_of, Pass::number);

    // The old entries nothing matched: kept, unless a conversion wrote them.
    std::vector<std::uint32_t> kept;
    for (std::uint32_t j = 0; j < old_kinds.size(); ++j) {
        if (old_taken[j])
            continue;
        if (!as_converted(old_entry(j), old_kinds[j], defaults))
            kept.push_back(j);
        else if (old_kinds[j] == EntryKind::phone)
            ++outcome.dropped;
    }
    const int list_entries = static_cast<int>(new_kinds.size());
    outcome.entries_from_list = list_entries;
    outcome.kept_at_end = static_cast<int>(kept.size());
    outcome.not_in_list_entries = kept.empty() ? 0 : list_entries == 0 ? 4 : 6;
    // Nothing is changed for a result that no directory can count.
    if (outcome.total_entries() > max_entries) {
        outcome.result = Directory::Result::too_many_entries;
        return outcome;
    }

    for (std::size_t i = 0; i < new_kinds.size(); ++i) {
        if (new_kinds[i] == EntryKind::phone && match[i] == unmatched)
            ++outcome.new_boards;
        if (match[i] == unmatched)
            continue;
        ++outcome.found_again;
        const EntryPlace place{match[i], static_cast<std::uint32_t>(i)};
        const Entry old_one = old_entry(match[i]);
        const NewEntry entry = new_entry(i);
        if (pass[i] == Pass::name && number_of(old_one) != number_of(Entry(entry)))
            outcome.found_by_name.push_back(place);
        if (pass[i] == Pass::number && name_of(old_one) != name_of(Entry(entry)))
            outcome.found_by_number.push_back(place);
        const DirectoryEntry converted = copy_of(Entry(entry));
        if (carry_over(old_one, entry, defaults))
            outcome.passwords.push_back(place);
        if (!std::equal(entry.begin(), entry.end(), converted.begin())) {
            ++outcome.kept_user_data;
            if (i + 1 > static_cast<std::size_t>(telix_entry_limit))
                ++outcome.past_telix_limit;
        }
    }

    if (kept.empty())
        return outcome;
    outcome.result = directory.write_heading_group(not_in_list_title, {});
    for (std::uint32_t j : kept) {
        if (outcome.result != Directory::Result::ok)
            return outcome;
        outcome.kept.push_back({j, static_cast<std::uint32_t>(directory.entry_count())});
        outcome.result = directory.write_entry_copy(copy_of(old_entry(j)));
        if (directory.entry_count() > telix_entry_limit)
            ++outcome.past_telix_limit;
    }
    return outcome;
}

bool holds_only_converted_entries(std::span<const std::uint8_t> bytes, const SettingsBlock& stored)
{
    if (directory_fault(bytes))
        return false;
    // A conversion writes nothing after the count; Telix keeps its flags there.
    const auto header_rest = bytes.subspan(header_at::entry_total + 2, header_size - (header_at::entry_total + 2));
    if (std::any_of(header_rest.begin(), header_rest.end(), [](std::uint8_t b) { return b != 0; }))
        return false;
    const std::span<const std::uint8_t> entries = bytes.subspan(header_size);
    const std::vector<EntryKind> kinds = classify_entry_bytes(entries);
    const LineValues defaults = directory_defaults(entries, kinds, stored);
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (!as_converted(entry_at_index(entries, i), kinds[i], defaults))
            return false;
    return true;
}

}  // namespace kadrix
