// The program's texts for the ways a conversion or an update ends.
#include "messages.h"

#include <array>

namespace kadrix {

namespace {

// Pairs each outcome of a run with its two wordings, one row per Say value. console_text and
// reason_line use the value itself as the index into the table, so the order of rows matters and
// is checked while compiling. The console text goes out as it stands, while the reason is a
// pattern that filled completes with the caller's names and numbers. The rows view string
// literals, so what they point to lasts as long as the program.
struct Text {
    Say what;
    // A text that ends in its own "\n" is therefore followed by a blank line.
    std::string_view console;  // followed by a line end when printed
    std::string_view reason;   // "{list}", "{out}", "{reason}", "{backup}", "{n}" and "{k}" are filled in
};

// clang-format off
constexpr std::array texts = {
    Text{Say::list_not_opened, "Can not open input file.\n", "{list}: {reason}"},
    Text{Say::list_not_read, "Can not read input file.", "{list}: {reason}"},
    Text{Say::out_not_opened, "Can not open output file.\n", "{out}: {reason}"},
    Text{Say::out_not_written, "Can not write output file.", "{out}: {reason}"},
    Text{Say::same_file, "Input and output are the same file.", "{out}: is both the list and the output"},
    Text{Say::out_is_terminal, "Output file is a terminal.", "{out}: is a terminal, which shows the messages"},
    Text{Say::out_is_stdout, "", "{out}: is also the standard output; nothing is written"},
    Text{Say::out_is_stderr, "", "{out}: is also the standard error; nothing is written"},
    Text{Say::no_table, "Can not find BBS phones information\n", "{list}: no table (no line starting with byte 0xC3)"},
    Text{Say::no_table_utf16, "Can not find BBS phones information\n",
         "{list}: the list is in UTF-16; save it as UTF-8 or code page 866"},
    Text{Say::cut, "Input file is corrupt", "{list}: ends before its table does; {out} holds the {n} entries before the cut"},
    Text{Say::cut_update, "Input file is corrupt", "{list}: ends before its table does; {out} is unchanged"},
    Text{Say::too_many, "Too many entries.", "{list}: gives more than 32767 entries; {out} holds the first {n}"},
    Text{Say::too_many_update, "Too many entries.",
         "{out}: {n} entries from the list and {k} kept at the end pass 32767; {out} is unchanged"},
    Text{Say::too_many_list_update, "Too many entries.", "{list}: gives more than 32767 entries; {out} is unchanged"},
    Text{Say::out_unsound, "", "{out}: not a Telix dialing directory: {reason}"},
    Text{Say::out_unsound_backup, "",
         "{out}: not a Telix dialing directory: {reason}; {backup} holds the directory before the last run"},
    Text{Say::out_not_regular, "", "{out}: not a Telix dialing directory: not a regular file"},
    Text{Say::out_is_stdin, "",
         "{out}: not a Telix dialing directory: \"-\" is standard input, which cannot be updated (a file named - is ./-)"},
    Text{Say::out_encrypted, "", "{out}: encrypted by Telix; turn the encryption off in Telix first"},
    Text{Say::out_changed, "", "{out}: changed while the list was read; it is left as it is now"},
    Text{Say::backup_blocked, "",
         "{backup}: exists and is not a dialing directory; {out} is unchanged (--no-backup skips the backup)"},
    Text{Say::backup_is_out, "",
         "{backup}: leads to {out} itself, which the backup would replace; {out} is unchanged (--no-backup "
         "skips the backup)"},
    Text{Say::backup_failed, "", "{backup}: {reason}; {out} is unchanged"},
    Text{Say::up_to_date, "", "{out}: already up to date; nothing written"},
    Text{Say::made_new, "", "{out}: no such directory, nothing to update: a new one is made"},
    Text{Say::dry_run, "", "{out}: dry run: nothing written; the old directory would be kept as {backup}"},
    Text{Say::dry_run_no_backup, "", "{out}: dry run: nothing written"},
    Text{Say::dry_run_new, "", "{out}: no such directory: the update would make a new one"},
    Text{Say::backup_kept, "", "{out}: the old directory is kept as {backup}"},
    Text{Say::backup_kept_plain, "",
         "{out}: the old directory is kept as {backup}; kadrix --update {list} {out} keeps the scripts, calls and "
         "passwords"},
    Text{Say::past_telix_limit, "", "warning: {out} holds {n} entries; Telix reads only the first 1000"},
};
// clang-format on

constexpr bool in_order()
{
    // The enumerators of Say have no explicit values, so they count up from 0: Say::cut is 10 and
    // must be the eleventh row.
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (static_cast<std::size_t>(texts[i].what) != i)
            return false;
    return true;
}
// A row swapped with another, or left out of the middle, stops the build instead of giving a wrong
// message. Add a new enumerator and its row at the same position.
static_assert(in_order(), "one text for each thing said, in the order of Say");

// Works through the pattern once, from left to right. Inserted values go straight to the result
// and are not searched again, so a file named "{n}" is printed as it is. Each "{" in a pattern
// needs a "}" after it, since the loop moves on by the position of that brace.
std::string filled(std::string_view pattern, const SayArgs& a)
{
    std::string out;
    while (!pattern.empty()) {
        const std::size_t open = pattern.find('{');
        // Without a further "{", open is npos and substr takes the whole rest, so the tail is
        // appended before the loop is left.
        out.append(pattern.substr(0, open));
        if (open == std::string_view::npos)
            break;
        const std::size_t close = pattern.find('}', open);
        // For "{list}: {reason}", open is 0 and close is 5, so the key is the 4 characters from 1,
        // "list".
        const std::string_view key = pattern.substr(open + 1, close - open - 1);
        if (key == "list")
            out.append(a.list);
        else if (key == "out")
            out.append(a.out);
        else if (key == "reason")
            out.append(a.reason);
        else if (key == "backup")
            out.append(a.backup);
        else if (key == "n")
            out.append(std::to_string(a.n));
        else if (key == "k")
            out.append(std::to_string(a.k));
        // Drops the text and the placeholder just handled; a key that matched no branch leaves
        // nothing in the result. A pattern that ends with a placeholder is now empty, which ends
        // the loop.
        pattern.remove_prefix(close + 1);
    }
    return out;
}

}  // namespace

// The index is not checked, so what must be one of the enumerators that has a row.
std::string_view console_text(Say what) { return texts[static_cast<std::size_t>(what)].console; }

// The result owns its characters, so the views in args need to last only for the call.
std::string reason_line(Say what, const SayArgs& args)
{
    const std::string_view reason = texts[static_cast<std::size_t>(what)].reason;
    // The pattern is tested before the prefix is added; otherwise an outcome without a reason
    // would give a bare "kadrix: " instead of an empty string.
    return reason.empty() ? std::string() : "kadrix: " + filled(reason, args);
}

}  // namespace kadrix
