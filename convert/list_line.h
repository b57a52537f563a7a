// Row conversion: one line of the list's table into directory entries.
#pragma once

#include "convert/directory.h"
#include "convert/list_format.h"
#include "settings/settings_block.h"

#include <string>
#include <string_view>

namespace kadrix {

using list_format::column_width;

/// The next column of a row (whose leading marker byte is already gone) from
/// pos on, moving pos past it: a maximal run of bytes other than 0xB3 and '|'.
/// Separators are skipped first, so empty runs do not count; past the last
/// column the columns are empty.
std::string_view next_column(std::string_view row, std::size_t& pos);

/// Reduces each run of white space to its first byte.
void collapse_blanks(std::string& text);

/// Deletes the control bytes (below 0x20), the box-drawing block 0xB0-0xDF
/// and the bytes 0xF0-0xFF; keeps ASCII and the Cyrillic letters.
void strip_pseudographics(std::string& text);

/// Deletes the first occurrence of pattern, again and again from the start,
/// until there is none; so occurrences brought together go too.
void remove_all(std::string& text, std::string_view pattern);

/// An hour column as the directory shows it: "None" when it holds no digit,
/// with every ":00" and ".00" taken out.
void normalise_hours(std::string& text);

/// What one table line gave: the result of writing, and whether an entry
/// (a phone entry or a heading group) was written.
struct LineResult {
    Directory::Result result = Directory::Result::ok;
    bool wrote = false;
};

/// Turns table rows into entries of one directory.
class LineConverter {
public:
    /// settings are those of the run.
    LineConverter(Directory& directory, const SettingsBlock& settings);

    /// Converts one trimmed table line: a phone row gives one entry, a
    /// heading row a heading group, anything else nothing. Says what it
    /// wrote; the progress line after it is the caller's to print.
    [[nodiscard]] LineResult process_list_line(std::string_view line);

private:
    Directory& directory_;
    const SettingsBlock& settings_;
    // Kept from row to row, so that no row allocates.
    std::string name_, phone_, hours_from_, hours_to_, hours_;
};

}  // namespace kadrix
