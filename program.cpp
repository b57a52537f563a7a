// The program: the banner, the command line, and what each command ends with.
#include "program.h"

#include "messages.h"
#include "platform/executable.h"
#include "platform/process.h"
#include "settings/dialogue.h"
#include "settings/own_copy.h"
#include "settings/setting_names.h"
#include "settings/settings_block.h"
#include "run_conversion.h"
#include "text/text.h"

#include "kadrix_version.h"

#include <cerrno>
#include <optional>
#include <string>

namespace kadrix {

namespace {

constexpr std::string_view usage =
    "Usage: KADRIX orvane_file  output_file \n"
    "Or: KADRIX /C for configure\n";

// Asked for, the usage message goes on with the update.
constexpr std::string_view update_help =
    "Or: KADRIX --update orvane_file output_file   (also /U or -U)\n"
    "    to bring the directory output_file up to date with a newer list,\n"
    "    keeping the scripts, last calls, call counts, passwords and line\n"
    "    settings it holds\n"
    "Options of --update, before the two names:\n"
    "    --dry-run     read both files and say what would be done; write nothing\n"
    "    --no-backup   keep no copy of the old directory (TELIX.FON's is TELIX.BAK)\n"
    "    (--no-backup also keeps a plain conversion from keeping one)\n";

std::string upper(std::string_view arg)
{
    std::string text(arg);
    upper_ascii(text);
    return text;
}

bool is_configure_switch(std::string_view arg) { return upper(arg) == "/C" || upper(arg) == "-C"; }

bool is_help_switch(std::string_view arg) { return arg == "--help" || arg == "-h" || arg == "/?"; }

bool is_update_switch(std::string_view arg)
{
    return upper(arg) == "/U" || upper(arg) == "-U" || upper(arg) == "--UPDATE";
}

/// A word that looks like an option rather than a file name: "--word", or
/// "-" or "/" and one more byte.
bool looks_like_option(std::string_view arg)
{
    return arg.starts_with("--") || (arg.size() == 2 && (arg[0] == '-' || arg[0] == '/'));
}

/// What the command line asks for.
struct Command {
    enum class Kind { usage, help, version, configure, convert } kind = Kind::usage;
    ConversionRequest conversion;
    std::string why;  // for the usage message: what was wrong, for standard error
};

Command usage_because(std::string why)
{
    Command c;
    c.why = std::move(why);
    return c;
}

/// The single words first, then the update's options before the two names,
/// each at most once; two names alone are a conversion.
Command parse_command_line(std::span<const std::string_view> args)
{
    Command c;
    if (args.empty())
        return c;
    if (is_help_switch(args[0]) || args[0] == "--version") {
        if (args.size() > 1)
            return usage_because(std::string(args[0]) + " takes no other word");
        c.kind = is_help_switch(args[0]) ? Command::Kind::help : Command::Kind::version;
        return c;
    }
    if (args.size() == 1 && is_configure_switch(args[0])) {
        c.kind = Command::Kind::configure;
        return c;
    }
    ConversionRequest& r = c.conversion;
    std::size_t at = 0;
    for (; at < args.size(); ++at) {
        bool* option = is_update_switch(args[at])  ? &r.update
                       : args[at] == "--dry-run"   ? &r.dry_run
                       : args[at] == "--no-backup" ? &r.no_backup
                                                   : nullptr;
        if (!option)
            break;
        if (*option)
            return usage_because(std::string(args[at]) + ": given twice");
        *option = true;
    }
    if (r.dry_run && !r.update)
        return usage_because("--dry-run: only with --update");
    const std::span<const std::string_view> names = args.subspan(at);
    auto is_option = [](std::string_view arg) {
        return is_update_switch(arg) || arg == "--dry-run" || arg == "--no-backup";
    };
    if (names.size() > 2 && looks_like_option(names[0]) && !is_configure_switch(names[0]))
        return usage_because(std::string(names[0]) + ": unknown option");
    if (names.size() > 2)
        return usage_because(std::string(names[2]) +
                             (is_option(names[2]) ? ": options come before the two names" : ": one name too many"));
    if (names.size() < 2)
        return usage_because(names.empty()                 ? std::string("a list and a directory file are needed")
                             : looks_like_option(names[0]) ? std::string(names[0]) + ": unknown option"
                                                           : std::string(names[0]) + ": the directory file is missing");
    // File names are used as given: this file system tells upper from lower case.
    r.list = names[0];
    r.out = names[1];
    c.kind = Command::Kind::convert;
    return c;
}

/// The dialogue of /C on the executable at path: its outcome's messages and
/// exit status. Standard output gets the dialogue's own texts; standard
/// error the reasons, the way out, and what was stored.
int run_configuration(Console& console, const std::string& path)
{
    if (path.empty()) {
        console.print("Can not open : \n");
        console.flush();  // before the reason, which goes out at once
        print_error_line("kadrix: the program's own file could not be found; the settings are not changed");
        return 1;
    }
    const DialogueResult<Answers> outcome = configure(console, path, stored_settings());
    if (outcome.ok()) {
        console.print("\nChanges is permanently written to ");
        console.print_path(path);
        console.print("\n");
        console.flush();  // before the notes, which go out at once
        const Answers& answers = outcome.value();
        for (const AnswerNote& note : answers.notes)
            print_error_line("kadrix: " + answer_note_text(note, answers.settings));
        print_error_line("kadrix: stored: " + settings_summary(answers.settings));
        return 0;
    }
    const DialogueFailure& failure = outcome.failure();
    // The reason of a failure to store goes to standard error after the
    // message's line that names the file, as a conversion's does.
    auto reason = [&console, &path](const std::string& why) {
        console.print("\n");
        console.flush();
        print_error_line("kadrix: " + path + ": " + why);
    };
    switch (failure.what) {
    case DialogueError::cannot_open:
        console.print("Can not open : ");
        console.print_path(path);
        console.print("\n");
        console.flush();  // before the advice, which goes out at once
        // An installed program is not the user's to change: the way out.
        for (const std::string& line : own_copy_advice(path))
            print_error_line("kadrix: " + line);
        return 1;
    case DialogueError::cannot_write:
        console.print("\nCan not write : ");
        console.print_path(path);
        reason(error_text(failure.error != 0 ? failure.error : EIO));
        console.print("The settings are not changed.\n");
        return 1;
    case DialogueError::cannot_replace:
    case DialogueError::changed:
        console.print("\nCan not replace : ");
        console.print_path(path);
        reason(failure.what == DialogueError::changed ? "changed while the settings were asked"
                                                      : error_text(failure.error != 0 ? failure.error : EIO));
        console.print("The settings are not changed.\n");
        return 1;
    case DialogueError::prompt_not_written:
        // run() reports the failed standard output once the run ends.
        return 1;
    case DialogueError::line_not_read:
    case DialogueError::key_not_read:
        console.print("\nThe settings are not changed.\n");
        console.flush();  // before the reason, which goes out at once
        print_error_line(std::string("kadrix: ") +
                         (failure.what == DialogueError::line_not_read ? "standard input: " : "terminal: ") +
                         error_text(failure.error));
        return 1;
    }
    return 1;
}

int dispatch(std::string_view invoked_as, std::span<const std::string_view> args, Console& console)
{
    const Command command = parse_command_line(args);
    // Nothing may reach the directory file before it is known not to be
    // standard output or standard error.
    if (command.kind == Command::Kind::convert && refuse_out_as_standard_stream(command.conversion.out, console))
        return 1;
    console.print(banner);
    // On the screen before any file is opened: opening an output FIFO waits
    // for its reader.
    console.flush();
    switch (command.kind) {
    case Command::Kind::configure: {
        int status = run_configuration(console, own_path(invoked_as));
        console.flush();
        return status;
    }
    case Command::Kind::help:
        // Asked for, the usage message is an answer, not a failure.
        console.print(usage);
        console.print(update_help);
        return 0;
    case Command::Kind::version:
        // The banner as it always was, then the version as the packages name it.
        console.print("kadrix " KADRIX_VERSION "\n");
        return 0;
    case Command::Kind::convert:
        return run_conversion(command.conversion, stored_settings(), console);
    case Command::Kind::usage:
        break;
    }
    console.print(usage);
    console.flush();
    if (!command.why.empty())
        print_error_line("kadrix: " + command.why);
    return 1;
}

}  // namespace

int run(std::string_view invoked_as, std::span<const std::string_view> args, Console& console)
{
    int status = dispatch(invoked_as, args, console);
    // Text that never reached standard output is a failure of its own: a
    // script reading it would otherwise take a cut message for the whole.
    console.flush();
    if (int error = console.output_error(); error != 0) {
        print_error_line("kadrix: standard output: " + error_text(error));
        status = 1;
    }
    return status;
}

}  // namespace kadrix
