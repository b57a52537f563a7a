// Row conversion: one line of the list's table into directory entries.
#pragma once

#include "convert/directory.h"
#include "convert/list_format.h"
#include "platform/console.h"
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

/// Turns table rows into entries of one directory.
class LineConverter {
public:
    /// settings are those of the run (the long-distance text already emptied
    /// when the two dial prefix numbers differ).
    LineConverter(Directory& directory, const SettingsBlock& settings, Console& console);

    /// Converts one trimmed table line: a phone row gives one entry, a
    /// heading row a heading group, anything else nothing. Prints the
    /// progress line after writing.
    [[nodiscard]] Directory::Result process_list_line(std::string_view line);

    /// The length of the latest progress text printed, without its carriage
    /// return: what a message printed over it must blank out. 0 while none
    /// was printed.
    std::size_t progress_width() const { return progress_width_; }

private:
    Directory& directory_;
    const SettingsBlock& settings_;
    Console& console_;
    // Kept from row to row, so that no row allocates.
    std::string name_, phone_, hours_from_, hours_to_, hours_;
    std::size_t progress_width_ = 0;
};

}  // namespace kadrix
