// Updating a directory from a newer list: what the user and Telix keep in
// each board of the old directory is carried into the new one.
#pragma once

#include "convert/directory.h"
#include "settings/settings_block.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kadrix {

/// The heading of the group of old entries that the list no longer holds.
constexpr std::string_view not_in_list_title = "Not in the list";

/// An entry of the old directory and where it stands in the new one, both
/// counted from 0 among the entries (the header not counted).
struct EntryPlace {
    std::uint32_t old_index = 0;
    std::uint32_t new_index = 0;
    friend bool operator==(const EntryPlace&, const EntryPlace&) = default;
};

/// What an update did. Each list of places is in the order the entries
/// stand in the new directory.
struct UpdateOutcome {
    Directory::Result result = Directory::Result::ok;
    int found_again = 0;       // new phone entries matched to an old one
    int kept_user_data = 0;    // of those, the ones that took something from the old entry
    int kept_at_end = 0;       // old entries of any kind copied whole after the list's entries
    int dropped = 0;           // old phone entries exactly as a conversion writes them, left out
    int past_telix_limit = 0;  // entries with the user's data that lie past telix_entry_limit
    int new_boards = 0;        // the list's phone entries that no old entry matched

    int entries_from_list = 0;    // the entries the list gave, before the update's own
    int not_in_list_entries = 0;  // of the heading group not_in_list_title: 0, 4 or 6

    std::vector<EntryPlace> kept;             // the old entries kept at the end
    std::vector<EntryPlace> found_by_name;    // boards found by their name, with a new number
    std::vector<EntryPlace> found_by_number;  // boards found by their number, with a new name
    std::vector<EntryPlace> passwords;        // boards whose old info was kept, taken for a password

    /// The entries of the new directory: L + H + K (what it would hold, when too many).
    int total_entries() const { return entries_from_list + not_in_list_entries + kept_at_end; }
};

/// Carries the user's data of the directory old (the bytes of a sound
/// directory, see directory_fault, so its count is the entries it holds)
/// into the new directory that `directory` is writing for a list, whose
/// entries so far are new_entries (86 bytes each, back to back; changed in
/// place).
///
/// The list's phone entries are matched to old phone entries in three
/// passes, each through the list in order, each taking the first old phone
/// entry in file order not yet matched: by number and name, then by a name
/// that exactly one old entry not yet matched has, then by number. A matched
/// entry takes the old one's script, last call and calls, each line setting
/// and asked toggle bit that differs from the old directory's default (for
/// each, the value its headings agree on, else the settings in force),
/// Telix's own toggle bits and its two spare bytes, and an info
/// that is no list's hours (no ", ") and not what the list gives now: a
/// password. Every old entry matched by nothing, of any kind, is written
/// after the list's, in its order, under a heading group titled
/// not_in_list_title, unless it is exactly what a conversion writes (see
/// holds_only_converted_entries). The new header keeps the old one's bytes
/// from header_at::telix_own on. stored is the settings in force.
///
/// Nothing is written or changed when the result would pass max_entries:
/// the result is then too_many_entries, and the outcome still says
/// entries_from_list and kept_at_end. new_entries are done with before the
/// directory writes again (a write may move the bytes they are part of).
/// On a result other than ok the directory is to be dropped.
[[nodiscard]] UpdateOutcome update_directory(std::span<const std::uint8_t> old, std::span<std::uint8_t> new_entries,
                                             Directory& directory, const SettingsBlock& stored);

/// True when bytes are a sound directory (see directory_fault) whose header
/// holds nothing past its count (no flag of Telix's, such as encryption) and
/// every entry of which is exactly what a conversion writes: a separator or
/// blank entry byte for byte; a heading or phone entry with no script, last
/// call or calls, spare bytes zero, a dial prefix 1-4, its line settings and
/// eight toggle bits the directory's default (what its headings agree on,
/// else stored, the settings in force), nothing after the end of its name,
/// number and info, and for a heading no info, for a phone entry a name and
/// hours (an info with ", "). Such a directory holds nothing of the user's.
[[nodiscard]] bool holds_only_converted_entries(std::span<const std::uint8_t> bytes, const SettingsBlock& stored);

}  // namespace kadrix
