// Updating a directory from a newer list: what the user and Telix keep in
// each board of the old directory is carried into the new one.
#pragma once

#include "convert/directory.h"
#include "settings/settings_block.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <string>
#include <vector>

namespace kadrix {

/// The heading of the group of old boards that the list no longer holds.
constexpr std::string_view not_in_list_title = "Not in the list";

/// What an update did.
struct UpdateOutcome {
    Directory::Result result = Directory::Result::ok;
    int found_again = 0;       // new phone entries matched to an old one
    int kept_user_data = 0;    // of those, the ones that took something from the old entry
    int kept_at_end = 0;       // old phone entries copied whole after the list's entries
    int dropped = 0;           // old phone entries of an older list, left out
    int past_telix_limit = 0;  // entries with the user's data that lie past telix_entry_limit
    int from_list = 0;         // entries the list gave
};

/// Carries the user's data of the directory old (the bytes of a sound
/// directory, see directory_fault; only its first entry_total entries count)
/// into the new directory that `directory` is writing for a list, whose
/// entries so far are new_entries (86 bytes each, back to back; changed in
/// place). The new phone entries are matched to old ones, first by number,
/// then by a name that only one of the old entries left has; a matched entry
/// takes the old one's script, last call and calls, each line setting the
/// user changed from the old directory's default and a password typed in the
/// info field. Old phone entries matched by nothing are written after the
/// list's, as a heading group titled not_in_list_title, unless they hold
/// exactly what a conversion writes for a board of an older list. stored is
/// the settings now in force, which break a tie between old defaults.
/// new_entries are done with before the directory writes again (a write may
/// move the bytes they are part of).
/// On a result other than ok the directory is to be dropped.
[[nodiscard]] UpdateOutcome update_directory(std::span<const std::uint8_t> old, std::span<std::uint8_t> new_entries,
                                             Directory& directory, const SettingsBlock& stored);

/// True when the bytes of a directory hold nothing but entries exactly as a
/// conversion with the settings in force writes them.
bool holds_only_converted_entries(std::span<const std::uint8_t> directory, const SettingsBlock& in_force);

/// The lines for standard error that tell what an update of the directory
/// called out did.
std::vector<std::string> update_report(const UpdateOutcome& outcome, std::string_view out);

}  // namespace kadrix
