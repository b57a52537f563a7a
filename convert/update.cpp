// Updating a directory from a newer list: what the user and Telix keep in
// each board of the old directory is carried into the new one.
#include "convert/update.h"

#include "convert/directory_reader.h"
#include "settings/settings_fields.h"
#include "text/little_endian.h"
#include "text/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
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

std::uint8_t stored_value(const SettingsBlock& s, const LineField& f)
{
    return settings_to_bytes(s)[f.setting->block_at] & f.mask;
}

using Entry = std::span<const std::uint8_t, entry_size>;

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

/// The old directory's default of each line field: what its headings agree
/// on (a heading carries the settings of the run that wrote it), else the
/// most common value among its phone entries, and on a tie the value stored.
LineValues old_defaults(std::span<const std::uint8_t> entries, const std::vector<EntryKind>& kinds,
                        const SettingsBlock& stored)
{
    LineValues defaults{};
    for (std::size_t f = 0; f < line_fields.size(); ++f) {
        const LineField& field = line_fields[f];
        std::optional<std::uint8_t> heading_value;
        bool headings_agree = true;
        std::array<std::uint32_t, 256> counts{};
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const std::uint8_t v = entry_at_index(entries, i)[field.at()] & field.mask;
            if (kinds[i] == EntryKind::heading) {
                if (heading_value && *heading_value != v)
                    headings_agree = false;
                heading_value = v;
            } else if (kinds[i] == EntryKind::phone) {
                ++counts[v];
            }
        }
        if (heading_value && headings_agree) {
            defaults[f] = *heading_value;
            continue;
        }
        const auto most = std::max_element(counts.begin(), counts.end());
        const bool tie = *most == 0 || std::count(counts.begin(), counts.end(), *most) > 1;
        defaults[f] = tie ? stored_value(stored, field) : static_cast<std::uint8_t>(most - counts.begin());
    }
    return defaults;
}

/// Puts into the new entry what the user and Telix keep in the old one.
void carry_over(Entry old, std::span<std::uint8_t, entry_size> entry, const LineValues& defaults)
{
    // The script, the date of the last call and the number of calls.
    std::copy(old.begin() + entry_at::script, old.begin() + entry_at::total_calls + total_calls_width,
              entry.begin() + entry_at::script);
    for (std::size_t f = 0; f < line_fields.size(); ++f) {
        const LineField& field = line_fields[f];
        if (field.at() == toggles_at && (field.mask & unasked_toggles) != 0)
            continue;
        const std::uint8_t v = old[field.at()] & field.mask;
        if (v != defaults[f])
            entry[field.at()] = static_cast<std::uint8_t>((entry[field.at()] & ~field.mask) | v);
    }
    entry[toggles_at] =
        static_cast<std::uint8_t>((entry[toggles_at] & ~unasked_toggles) | (old[toggles_at] & unasked_toggles));
    // Hours hold a comma; a text without one that the list does not give for
    // this board is a password the user typed.
    const std::string_view info = info_of(old);
    if (!info.empty() && info.find(',') == std::string_view::npos && info != info_of(Entry(entry)))
        std::copy_n(old.begin() + entry_at::info, info_width, entry.begin() + entry_at::info);
}

/// True when an old entry holds exactly what a conversion writes for a board
/// of an older list: nothing of the user's, and hours in its info field.
bool from_older_list(Entry old, const LineValues& defaults)
{
    static constexpr char no_call[last_call_width + 1] = "      ";
    if (!text_of(old, entry_at::script, script_width).empty() ||
        std::memcmp(old.data() + entry_at::last_call, no_call, last_call_width) != 0 ||
        le16(old, entry_at::total_calls) != 0)
        return false;
    for (std::size_t f = 0; f < line_fields.size(); ++f)
        if ((old[line_fields[f].at()] & line_fields[f].mask) != defaults[f])
            return false;
    return info_of(old).find(',') != std::string_view::npos;
}

}  // namespace

UpdateOutcome update_directory(std::span<const std::uint8_t> old, std::span<std::uint8_t> new_entries,
                               Directory& directory, const SettingsBlock& stored)
{
    UpdateOutcome outcome;
    outcome.from_list = static_cast<int>(new_entries.size() / entry_size);
    const std::size_t old_count = le16(old, header_at::entry_total);
    const std::span<const std::uint8_t> old_entries = old.subspan(header_size, old_count * entry_size);
    const std::vector<EntryKind> old_kinds = classify_entry_bytes(old_entries);
    const std::vector<EntryKind> new_kinds = classify_entry_bytes(new_entries);
    const auto defaults = old_defaults(old_entries, old_kinds, stored);

    // match[i]: the old entry that new entry i was matched to.
    std::vector<std::uint32_t> match(new_kinds.size(), unmatched);
    std::vector<bool> old_taken(old_kinds.size(), false);

    // First by number: each new entry takes the first old entry with its
    // number that no earlier one took.
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_number;
    for (std::uint32_t j = 0; j < old_kinds.size(); ++j)
        if (old_kinds[j] == EntryKind::phone && !number_of(entry_at_index(old_entries, j)).empty())
            by_number[number_of(entry_at_index(old_entries, j))].push_back(j);
    std::unordered_map<std::string_view, std::size_t> next_of_number;
    for (std::size_t i = 0; i < new_kinds.size(); ++i) {
        if (new_kinds[i] != EntryKind::phone)
            continue;
        const std::string_view number = number_of(entry_at_index(new_entries, i));
        auto found = by_number.find(number);
        if (number.empty() || found == by_number.end())
            continue;
        std::size_t& next = next_of_number[number];
        if (next < found->second.size()) {
            match[i] = found->second[next++];
            old_taken[match[i]] = true;
        }
    }
    // Then by name, where exactly one old entry left has it.
    std::unordered_map<std::string_view, std::vector<std::uint32_t>> by_name;
    for (std::uint32_t j = 0; j < old_kinds.size(); ++j)
        if (old_kinds[j] == EntryKind::phone && !old_taken[j] && !name_of(entry_at_index(old_entries, j)).empty())
            by_name[name_of(entry_at_index(old_entries, j))].push_back(j);
    for (std::size_t i = 0; i < new_kinds.size(); ++i) {
        if (new_kinds[i] != EntryKind::phone || match[i] != unmatched)
            continue;
        auto found = by_name.find(name_of(entry_at_index(new_entries, i)));
        if (found == by_name.end() || found->second.size() != 1 || old_taken[found->second[0]])
            continue;
        match[i] = found->second[0];
        old_taken[match[i]] = true;
    }

    for (std::size_t i = 0; i < new_kinds.size(); ++i) {
        if (match[i] == unmatched)
            continue;
        ++outcome.found_again;
        std::span<std::uint8_t, entry_size> entry = new_entries.subspan(i * entry_size).first<entry_size>();
        const DirectoryEntry converted = copy_of(entry);
        carry_over(entry_at_index(old_entries, match[i]), entry, defaults);
        if (!std::equal(entry.begin(), entry.end(), converted.begin())) {
            ++outcome.kept_user_data;
            if (i + 1 > static_cast<std::size_t>(telix_entry_limit))
                ++outcome.past_telix_limit;
        }
    }

    // The old boards the list no longer holds, in their order.
    std::vector<std::uint32_t> kept;
    for (std::uint32_t j = 0; j < old_kinds.size(); ++j) {
        if (old_kinds[j] != EntryKind::phone || old_taken[j])
            continue;
        if (from_older_list(entry_at_index(old_entries, j), defaults))
            ++outcome.dropped;
        else
            kept.push_back(j);
    }
    if (kept.empty())
        return outcome;
    outcome.result = directory.write_heading_group(not_in_list_title, {});
    for (std::uint32_t j : kept) {
        if (outcome.result != Directory::Result::ok)
            return outcome;
        outcome.result = directory.write_entry_copy(copy_of(entry_at_index(old_entries, j)));
        ++outcome.kept_at_end;
        if (directory.entry_count() > telix_entry_limit)
            ++outcome.past_telix_limit;
    }
    return outcome;
}

bool holds_only_converted_entries(std::span<const std::uint8_t> directory, const SettingsBlock& in_force)
{
    const std::span<const std::uint8_t> entries = directory.subspan(header_size);
    const std::vector<EntryKind> kinds = classify_entry_bytes(entries);
    const auto defaults = old_defaults(entries, kinds, in_force);
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (kinds[i] == EntryKind::phone && !from_older_list(entry_at_index(entries, i), defaults))
            return false;
    return true;
}

std::vector<std::string> update_report(const UpdateOutcome& u, std::string_view out)
{
    auto boards = [](int n) { return std::to_string(n) + (n == 1 ? " board" : " boards"); };
    std::vector<std::string> lines;
    lines.push_back("kadrix: " + std::string(out) + ": " + boards(u.found_again) + " found again, " +
                    std::to_string(u.kept_user_data) + " kept your scripts, calls or settings; " +
                    std::to_string(u.kept_at_end) + " not in the list kept at the end, " + std::to_string(u.dropped) +
                    " dropped");
    return lines;
}

}  // namespace kadrix
