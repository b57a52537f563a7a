// The program's texts for the ways a conversion or an update ends: what the
// console shows and the reason line on standard error, in one table that
// both the program and the web page print from.
#pragma once

#include <string>
#include <string_view>

namespace kadrix {

/// What every run prints first.
inline constexpr std::string_view banner =
    "Orvane to Telix Directory Convertor v1.0\n"
    "Copyright (c) 2026 the KADRIX authors\n"
    "\n"
    "\n";

/// Each thing a run may have to say.
enum class Say {
    list_not_opened,       // the list cannot be opened
    list_not_read,         // reading the list failed
    out_not_opened,        // the directory file cannot be opened or made
    out_not_written,       // writing, flushing or renaming it failed
    same_file,             // the list and the directory are one file
    out_is_terminal,       // the directory file is a terminal
    out_is_stdout,         // standard output is the directory file
    out_is_stderr,         // standard error is the directory file
    no_table,              // no line starts the table
    no_table_utf16,        // the same, in a list saved in UTF-16
    cut,                   // the list ends inside its table; what was converted is kept
    cut_update,            // the same in an update, which writes nothing
    too_many,              // the directory would pass 32767 entries; what was converted is kept
    too_many_update,       // the list's entries and the old ones kept would pass it
    too_many_list_update,  // the list's own entries would pass it, in an update
    out_unsound,           // the directory to update is no sound directory
    out_unsound_backup,    // the same, with a backup from an earlier run at hand
    out_not_regular,       // the directory to update is no regular file
    out_is_stdin,          // the directory to update is named "-"
    out_encrypted,         // the directory to update is encrypted
    out_changed,           // the directory changed while the list was read
    backup_blocked,        // the backup's name holds something that is no directory
    backup_is_out,         // the backup's name leads to the directory itself
    backup_failed,         // the backup could not be written
    up_to_date,            // the update changes nothing
    made_new,              // an update of a directory that did not exist made one
    dry_run,               // a dry run of an update that keeps a backup
    dry_run_no_backup,     // a dry run of an update that keeps none
    dry_run_new,           // a dry run of an update of a directory that does not exist
    backup_kept,           // an update kept the old directory as a backup
    backup_kept_plain,     // a conversion did, over a directory in use
    past_telix_limit,      // more entries than Telix reads
};

/// The words that fill a message: the names as the command line gave them,
/// the system's reason, the backup's name, and numbers.
struct SayArgs {
    std::string_view list = {};
    std::string_view out = {};
    std::string_view reason = {};
    std::string_view backup = {};
    long long n = 0;
    long long k = 0;
};

/// What the console shows for what, followed by a line end; empty when only
/// standard error says it.
std::string_view console_text(Say what);

/// The line for standard error (without its line end), "kadrix: ..."; empty
/// when there is none.
std::string reason_line(Say what, const SayArgs& args);

}  // namespace kadrix
