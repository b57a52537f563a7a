// Run control: the banner, the command line, and one whole conversion.
#include "convert/run.h"

#include "convert/directory.h"
#include "convert/dos_text_reader.h"
#include "convert/list_decoding.h"
#include "convert/list_line.h"
#include "convert/progress_line.h"
#include "convert/row_skip.h"
#include "platform/executable.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/process.h"
#include "settings/dialogue.h"
#include "text/text.h"

#include <cerrno>
#include <memory>
#include <optional>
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

/// One conversion: the two files, the directory and the run's settings,
/// from opening the list to finish_output.
class Conversion {
public:
    Conversion(const SettingsBlock& settings, Console& console, RowSkipping skipping)
        : settings_(settings), console_(console), skipping_(skipping)
    {
    }

    int run(const std::string& list_path, const std::string& out_path)
    {
        int status = convert(list_path, out_path);
        return finish_output(status);
    }

private:
    void clear_progress()
    {
        if (progress_)
            progress_->clear_for_message();
    }

    int fail(std::string_view message)
    {
        clear_progress();
        console_.print(message);
        console_.print("\n");
        return 1;
    }

    /// Prints the message as fail() does, and after its first line the
    /// system's reason for it, on standard error in the usual form
    /// "kadrix: PATH: reason". Standard output gets the same bytes as from
    /// fail().
    int fail_with_reason(std::string_view message, const std::string& path, int error)
    {
        clear_progress();
        console_.print(message);
        const bool ends_line = !message.empty() && message.back() == '\n';
        if (!ends_line)
            console_.print("\n");
        console_.flush();  // the message is on the screen before its reason
        print_error_line("kadrix: " + path + ": " + error_text(error != 0 ? error : EIO));
        if (ends_line)
            console_.print("\n");
        return 1;
    }

    int read_failed() { return fail_with_reason("Can not read input file.", list_name_, input_->error()); }

    int write_failed()
    {
        if (write_reported_)
            return 1;
        write_reported_ = true;
        return fail_with_reason("Can not write output file.", out_path_, output_->error());
    }

    int entry_failed(Directory::Result r)
    {
        if (r == Directory::Result::too_many_entries) {
            keep_ = true;  // what was converted is kept
            return fail("Too many entries.");
        }
        return write_failed();
    }

    int convert(const std::string& list_path, const std::string& out_path)
    {
        // "-" is standard input, as for most Unix tools; an output named "-"
        // stays a file, since standard output carries the messages.
        list_name_ = list_path == "-" ? "standard input" : list_path;
        out_path_ = out_path;
        int error = 0;
        input_ = list_path == "-" ? InputFile::standard_input(&error) : InputFile::open(list_path, &error);
        if (!input_)
            return fail_with_reason("Can not open input file.\n", list_name_, error);
        output_ = OutputFile::open(out_path, &error);
        if (!output_)
            return fail_with_reason("Can not open output file.\n", out_path_, error);
        // Writing over the list would destroy it before it is read.
        auto in_id = input_->id();
        if (in_id && in_id == output_->target_id())
            return fail("Input and output are the same file.");
        // The messages would be written into the directory, or the directory
        // over the messages.
        switch (output_->shared_standard_stream()) {
        case 1:
            return fail("Output file is the standard output.");
        case 2:
            return fail("Output file is the standard error.");
        default:
            break;
        }

        directory_.emplace(*output_);
        if (directory_->write_header() != Directory::Result::ok)
            return write_failed();
        directory_->apply_settings(settings_);
        // When local and long-distance calls use different dial prefixes,
        // nothing is dialled before long-distance numbers.
        if (settings_.local_prefix_no != settings_.long_prefix_no)
            settings_.long_dial_prefix.fill(0);

        ListDecoding decoded(*input_, skipping_ == RowSkipping::on);  // a list in UTF-8 becomes code page 866
        DosTextReader reader(decoded);
        ProgressLine& progress = progress_.emplace(console_, input_->may_wait());
        if (int status = seek_list_start(reader, progress, decoded); status != 0)
            return status;
        return convert_table(reader, progress);
    }

    // Lines are looked at in place, trimmed, without being copied.
    int seek_list_start(DosTextReader& reader, ProgressLine& progress, const ListDecoding& decoded)
    {
        std::string_view line;
        for (;;) {
            progress.before_read_of(reader);
            if (reader.read_line_text(line) == DosTextReader::Status::failed)
                return read_failed();
            // Here the end of the input is tested before the marker.
            if (reader.at_end()) {
                int status = fail("Can not find BBS phones information\n");
                if (decoded.starts_with_utf16_mark()) {
                    console_.flush();
                    print_error_line("kadrix: " + list_name_ +
                                     ": the list is in UTF-16; save it as UTF-8 or code page 866");
                }
                return status;
            }
            if (const std::string_view text = trimmed(line);
                !text.empty() && list_format::starts_table(byte_of(text[0])))
                return 0;
        }
    }

    int convert_table(DosTextReader& reader, ProgressLine& progress)
    {
        LineConverter& converter = converter_.emplace(*directory_, settings_);
        std::string_view line;  // empty before the first read
        for (;;) {
            // Most rows of a big list can give no entry: whole lines of them
            // are passed over in the read buffer, where the reader stands at
            // the start of a line.
            if (skipping_ == RowSkipping::on) {
                const auto bytes = reader.buffered();
                reader.pass_over(skippable_rows(bytes.data(), bytes.size()));
            }
            progress.before_read_of(reader);
            if (reader.read_line_text(line) == DosTextReader::Status::failed)
                return read_failed();
            const std::string_view text = trimmed(line);
            // Here the end marker is tested before the end of the input.
            if (!text.empty() && list_format::ends_table(byte_of(text[0]))) {
                keep_ = true;
                return 0;
            }
            if (reader.at_end()) {
                keep_ = true;  // what was converted is kept
                return fail("Input file is corrupt");
            }
            const LineResult r = converter.process_list_line(text);
            if (r.result != Directory::Result::ok)
                return entry_failed(r.result);
            if (r.wrote)
                progress.show(directory_->entry_count());
        }
    }

    /// Ends the line of progress and the directory, and closes both files.
    /// The directory replaces the old file only when the run ended with one
    /// to keep and every byte of it was written; a directory that cannot be
    /// completed turns the run into a failure. A directory kept with more
    /// entries than Telix reads gets a warning on standard error.
    int finish_output(int status)
    {
        // The directory is completed before the empty line, so that a write
        // failure found only now is reported like every other failure: its
        // message, then the empty line.
        int kept_entries = 0;  // the entries of the directory kept
        if (directory_) {
            FinishedDirectory end = directory_->finish();
            if (!end.complete)
                status = write_failed();
            if (keep_ && end.complete) {
                if (output_->commit(end.header, end.length) != OutputFile::Status::ok)
                    status = write_failed();
                else
                    kept_entries = static_cast<int>((end.length - header_size) / entry_size);
            } else {
                output_->abandon(end.header, end.length);
            }
        } else if (output_) {
            output_->abandon({}, 0);
        }
        console_.print("\n");
        converter_.reset();
        directory_.reset();
        output_.reset();
        input_.reset();
        console_.flush();
        // After the last line of standard output, so that on a terminal the
        // warning is not printed over the progress line.
        if (kept_entries > telix_entry_limit)
            print_error_line("kadrix: warning: " + out_path_ + " holds " + std::to_string(kept_entries) +
                             " entries; Telix reads only the first " + std::to_string(telix_entry_limit));
        return status;
    }

    SettingsBlock settings_;
    Console& console_;
    RowSkipping skipping_;
    std::string list_name_;  // the list as messages name it
    std::string out_path_;
    std::unique_ptr<InputFile> input_;
    std::unique_ptr<OutputFile> output_;
    std::optional<Directory> directory_;
    std::optional<LineConverter> converter_;  // once the table is reached
    std::optional<ProgressLine> progress_;    // once both files are open
    bool keep_ = false;                       // the run ended with a directory to keep
    bool write_reported_ = false;
};

bool is_configure_switch(std::string_view arg)
{
    std::string upper(arg);
    upper_ascii(upper);
    return upper == "/C" || upper == "-C";
}

}  // namespace

int convert_list(const std::string& list_path, const std::string& out_path, const SettingsBlock& settings,
                 Console& console, RowSkipping skipping)
{
    Conversion conversion(settings, console, skipping);
    return conversion.run(list_path, out_path);
}

namespace {

/// The dialogue of /C on the executable at path: its outcome's message and
/// exit status.
int run_configuration(Console& console, const std::string& path, const RunSteps& steps)
{
    SettingsBlock settings = stored_settings();
    const Configured outcome = configure(console, path, settings, steps.before_rename);
    switch (outcome) {
    case Configured::stored:
        console.print("\nChanges is permanently written to ");
        console.print_path(path);
        console.print("\n");
        return 0;
    case Configured::cannot_open:
        console.print("Can not open : ");
        console.print_path(path);
        console.print("\n");
        return 1;
    case Configured::cannot_write:
        console.print("\nCan not write : ");
        console.print_path(path);
        console.print("\nThe settings are not changed.\n");
        return 1;
    case Configured::cannot_replace:
        console.print("\nCan not replace : ");
        console.print_path(path);
        console.print("\nThe settings are not changed.\n");
        return 1;
    case Configured::prompt_not_written:
        // run() reports the failed standard output once the run ends.
        return 1;
    case Configured::line_not_read:
    case Configured::key_not_read:
        console.print("\nThe settings are not changed.\n");
        console.flush();  // before the reason, which goes out at once
        print_error_line(std::string("kadrix: ") +
                         (outcome == Configured::line_not_read ? "standard input: " : "terminal: ") +
                         error_text(console.input_error()));
        return 1;
    }
    return 1;
}

int dispatch(std::span<const std::string_view> args, Console& console, const RunSteps& steps)
{
    console.print(banner);
    const std::string path = own_path();

    if (args.size() == 1 && is_configure_switch(args[0])) {
        int status = run_configuration(console, path, steps);
        console.flush();
        return status;
    }
    // Asked for, the usage message is an answer, not a failure.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h" || args[0] == "/?")) {
        console.print(usage);
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version")
        return 0;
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

int run(std::span<const std::string_view> args, Console& console, const RunSteps& steps)
{
    int status = dispatch(args, console, steps);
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
