// The program: the banner, the command line, and what each command ends with.
#include "program.h"

#include "convert/conversion.h"
#include "platform/executable.h"
#include "platform/process.h"
#include "settings/dialogue.h"
#include "settings/setting_names.h"
#include "settings/settings_block.h"
#include "text/text.h"

#include "kadrix_version.h"

#include <cerrno>
#include <string>

namespace kadrix {

namespace {

constexpr std::string_view banner =
    "Orvane to Telix Directory Convertor v1.0\n"
    "Copyright (c) 2026 the KADRIX authors\n"
    "\n"
    "\n";

constexpr std::string_view usage =
    "Usage: KADRIX orvane_file  output_file \n"
    "Or: KADRIX /C for configure\n";

// Asked for, the usage message goes on with the update.
constexpr std::string_view update_help =
    "Or: KADRIX --update orvane_file output_file   (also /U or -U)\n"
    "    to bring the directory output_file up to date with a newer list,\n"
    "    keeping the scripts, last calls, call counts, passwords and line\n"
    "    settings it holds\n";
bool is_configure_switch(std::string_view arg)
{
    std::string upper(arg);
    upper_ascii(upper);
    return upper == "/C" || upper == "-C";
}

bool is_update_switch(std::string_view arg)
{
    std::string upper(arg);
    upper_ascii(upper);
    return upper == "/U" || upper == "-U" || upper == "--UPDATE";
}

/// The dialogue of /C on the executable at path: its outcome's messages and
/// exit status. Standard output gets the dialogue's own texts; standard
/// error the reasons, the way out, and what was stored.
int run_configuration(Console& console, const std::string& path, const RunSteps& steps)
{
    if (path.empty()) {
        console.print("Can not open : \n");
        console.flush();  // before the reason, which goes out at once
        print_error_line("kadrix: the program's own file could not be found; the settings are not changed");
        return 1;
    }
    const DialogueResult<Answers> outcome = configure(console, path, stored_settings(), steps.before_rename);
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

int dispatch(std::string_view invoked_as, std::span<const std::string_view> args, Console& console,
             const RunSteps& steps)
{
    console.print(banner);
    // On the screen before any file is opened: opening an output FIFO waits
    // for its reader.
    console.flush();

    if (args.size() == 1 && is_configure_switch(args[0])) {
        int status = run_configuration(console, own_path(invoked_as), steps);
        console.flush();
        return status;
    }
    // Asked for, the usage message is an answer, not a failure.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?")) {
        console.print(usage);
        console.print(update_help);
        return 0;
    }
    // The banner as it always was, then the version as the packages name it.
    if (args.size() == 1 && args[0] == "--version") {
        console.print("kadrix " KADRIX_VERSION "\n");
        return 0;
    }
    // The update's switch comes first, and then exactly the two names.
    if (!args.empty() && is_update_switch(args[0])) {
        if (args.size() == 3)
            return update_from_list(std::string(args[1]), std::string(args[2]), stored_settings(), console);
        console.print(usage);
        console.flush();
        return 1;
    }
    // A third argument is most often a wildcard the shell expanded: taking
    // two of its names would convert one list over another.
    if (args.size() != 2) {
        console.print(usage);
        console.flush();
        return 1;
    }
    // File names are used as given: this file system tells upper from lower case.
    return convert_list(std::string(args[0]), std::string(args[1]), stored_settings(), console);
}

}  // namespace

int run(std::string_view invoked_as, std::span<const std::string_view> args, Console& console, const RunSteps& steps)
{
    int status = dispatch(invoked_as, args, console, steps);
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
