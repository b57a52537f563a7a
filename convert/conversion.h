// One conversion of a list's table into a directory, on bytes alone.
#pragma once

#include "convert/directory.h"
#include "convert/progress_line.h"
#include "settings/settings_block.h"
#include "text/byte_stream.h"

namespace kadrix {

/// How the reading of a list ended.
enum class TableEnd {
    complete,          // the table's end marker was reached
    no_table,          // the list ended before any line that starts a table
    cut,               // the list ended inside the table, before its end marker
    read_failed,       // a read of the list failed
    write_failed,      // a write of the directory failed
    too_many_entries,  // the directory would pass max_entries
};

/// What convert_table found.
struct TableOutcome {
    TableEnd end = TableEnd::complete;
    bool utf16 = false;  // no_table: the list starts with a byte-order mark of UTF-16
};

/// Converts the list that list gives (code page 866 or UTF-8) into
/// directory, with the settings of the run: writes the header and applies
/// the settings, passes over everything up to the line that starts the
/// table, and converts each table line until the end marker. The progress
/// line is printed after each line that wrote entries. On an end other than
/// complete, what was written so far stays in the directory; whether it is
/// kept is the caller's to decide. Never prints a message.
[[nodiscard]] TableOutcome convert_table(ByteSource& list, Directory& directory, const SettingsBlock& settings,
                                         ProgressLine& progress);

}  // namespace kadrix
