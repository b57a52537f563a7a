// One whole conversion, and the update of a directory from a newer list:
// from opening the list to the directory kept or abandoned, with their
// messages.
#include "convert/conversion.h"

#include "convert/directory.h"
#include "convert/directory_reader.h"
#include "convert/dos_text_reader.h"
#include "convert/list_decoding.h"
#include "convert/list_line.h"
#include "convert/progress_line.h"
#include "convert/row_skip.h"
#include "convert/update.h"
#include "platform/files.h"
#include "platform/output_file.h"
#include "platform/process.h"
#include "platform/signal_cleanup.h"
#include "platform/whole_file.h"
#include "text/text.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <string>

namespace kadrix {

namespace {

/// One conversion: the two files, the directory and the run's settings,
/// from opening the list to finish_output.
class Conversion {
public:
    /// updating: the list updates the directory at the output's path, which
    /// is read whole first (see update_from_list).
    Conversion(const SettingsBlock& settings, Console& console, RowSkipping skipping, bool updating = false)
        : settings_(settings), console_(console), skipping_(skipping), updating_(updating)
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

    int refuse_old(const std::string& why)
    {
        console_.flush();  // the banner is on the screen before the reason
        print_error_line("kadrix: " + out_path_ + ": not a Telix dialing directory: " + why);
        return 1;
    }

    /// Reads the directory to update whole, before anything is written, so
    /// that writing it in place never reads back its own output; refuses one
    /// that is no sound directory. A missing one makes the run a plain
    /// conversion.
    int read_old_directory(const std::optional<FileId>& list_id)
    {
        // "-" is standard input elsewhere: reading it would consume it.
        if (out_path_ == "-")
            return refuse_old("\"-\" is standard input, which cannot be updated (a file named - is ./-)");
        old_ = read_regular_file(out_path_, max_directory_size);
        switch (old_.status) {
        case WholeFile::Status::missing:
            updating_ = false;
            console_.flush();
            print_error_line("kadrix: " + out_path_ + ": no such directory, nothing to update: a new one is made");
            return 0;
        case WholeFile::Status::not_regular:
            return refuse_old("not a regular file");
        case WholeFile::Status::failed:
            return fail_with_reason("Can not open output file.\n", out_path_, old_.error);
        case WholeFile::Status::ok:
            break;
        }
        if (list_id && list_id == old_.id)
            return fail("Input and output are the same file.");
        if (std::optional<std::string> fault = directory_fault(old_.bytes))
            return refuse_old(*fault);
        return 0;
    }

    /// Carries the user's data of the old directory into the new one, once
    /// the list is converted whole; nothing is written when that fails.
    int finish_update()
    {
        std::span<std::uint8_t> entries = std::span(held_.bytes).subspan(header_size);
        update_ = update_directory(old_.bytes, entries, *directory_, settings_);
        if (update_->result == Directory::Result::too_many_entries) {
            keep_ = false;
            return fail("Too many entries.");
        }
        return update_->result == Directory::Result::ok ? 0 : write_failed();
    }

    /// Writes the held directory of an update to the output in one piece.
    bool write_held(const FinishedDirectory& end)
    {
        std::copy(end.header.begin(), end.header.end(), held_.bytes.begin());
        held_.bytes.resize(static_cast<std::size_t>(end.length));
        const bool ok = write_whole(*output_, held_.bytes, end.header);
        held_.bytes = {};
        return ok;
    }

    /// Writes a whole directory to out in one piece, its header start: a
    /// file written in place holds either what it held or all of it, as
    /// signals are held back while the bytes reach it.
    static bool write_whole(OutputFile& out, std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> start)
    {
        bool ok = out.write(bytes);
        out.mark_whole(start);
        if (ok) {
            SignalsHeld held;
            ok = out.flush();
        }
        return ok;
    }

    /// After a failed write of an update, makes the directory what it was
    /// again, should the failure have left it otherwise (a file written in
    /// place whose write broke off): the old bytes are still at hand.
    void put_back_old_directory()
    {
        WholeFile now = read_regular_file(out_path_, max_directory_size);
        if (now.status == WholeFile::Status::ok && now.bytes == old_.bytes)
            return;
        bool ok = false;
        if (auto out = OutputFile::open(out_path_)) {
            const std::span<const std::uint8_t> start(old_.bytes.data(), header_size);
            ok = write_whole(*out, old_.bytes, start);
            ok = out->commit(start, old_.bytes.size()) == OutputFile::Status::ok && ok;
        }
        print_error_line("kadrix: " + out_path_ +
                         (ok ? ": the old directory is put back" : ": the old directory could not be put back"));
    }

    /// What the update did, on standard error once the run is over.
    void report_update(int kept_entries) const
    {
        const UpdateOutcome& u = *update_;
        auto boards = [](int n) { return std::to_string(n) + (n == 1 ? " board" : " boards"); };
        print_error_line("kadrix: " + out_path_ + ": " + boards(u.found_again) + " found again, " +
                         std::to_string(u.kept_user_data) + " kept your scripts, calls or settings; " +
                         std::to_string(u.kept_at_end) + " not in the list kept at the end, " +
                         std::to_string(u.dropped) + " dropped");
        if (u.past_telix_limit > 0)
            print_error_line("kadrix: warning: " + out_path_ + ": " + boards(u.past_telix_limit) +
                             (u.past_telix_limit == 1 ? " with your data lies" : " with your data lie") +
                             " past entry " + std::to_string(telix_entry_limit) + " of " +
                             std::to_string(kept_entries) + ", which Telix does not read");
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
        auto in_id = input_->id();
        if (updating_)
            if (int status = read_old_directory(in_id); status != 0)
                return status;
        output_ = OutputFile::open(out_path, &error);
        if (!output_)
            return fail_with_reason("Can not open output file.\n", out_path_, error);
        // Writing over the list would destroy it before it is read.
        if (in_id && in_id == output_->target_id())
            return fail("Input and output are the same file.");
        // What was read must be what is replaced.
        if (updating_ && output_->target_id() != old_.id)
            return refuse_old("it changed while it was read");
        // The messages would be written into the directory, or the directory
        // over the messages.
        switch (output_->shared_standard_stream()) {
        case 1:
            return fail("Output file is the standard output.");
        case 2:
            return fail("Output file is the standard error.");
        case 3:
            return fail("Output file is a terminal.");
        default:
            break;
        }

        // An update is written only once it is whole: until then the new
        // directory is held in memory.
        if (updating_)
            directory_.emplace(held_);
        else
            directory_.emplace(*output_);
        if (directory_->write_header() != Directory::Result::ok)
            return write_failed();
        directory_->apply_settings(settings_);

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
        // An update from part of a list would drop or move the boards it did
        // not reach: it is written whole or not at all.
        if (updating_ && status != 0)
            keep_ = false;
        if (updating_ && keep_)
            status = finish_update();
        if (directory_) {
            FinishedDirectory end = directory_->finish();
            if (!end.complete)
                status = write_failed();
            if (keep_ && end.complete) {
                if (updating_ && !write_held(end)) {
                    status = write_failed();
                    put_back_ = true;
                } else if (output_->commit(end.header, end.length) != OutputFile::Status::ok) {
                    status = write_failed();
                    put_back_ = updating_;
                } else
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
        if (put_back_)
            put_back_old_directory();
        // After the last line of standard output, so that on a terminal the
        // warning is not printed over the progress line.
        if (update_ && kept_entries > 0)
            report_update(kept_entries);
        if (kept_entries > telix_entry_limit)
            print_error_line("kadrix: warning: " + out_path_ + " holds " + std::to_string(kept_entries) +
                             " entries; Telix reads only the first " + std::to_string(telix_entry_limit));
        return status;
    }

    SettingsBlock settings_;
    Console& console_;
    RowSkipping skipping_;
    bool updating_;
    WholeFile old_;                        // the directory updated, as it was read
    HeldDirectory held_;                   // an update's new directory until it is whole
    std::optional<UpdateOutcome> update_;  // once the update is done
    bool put_back_ = false;                // an update's write failed: the old directory is put back
    std::string list_name_;                // the list as messages name it
    std::string out_path_;
    std::unique_ptr<InputFile> input_;
    std::unique_ptr<OutputFile> output_;
    std::optional<Directory> directory_;
    std::optional<LineConverter> converter_;  // once the table is reached
    std::optional<ProgressLine> progress_;    // once both files are open
    bool keep_ = false;                       // the run ended with a directory to keep
    bool write_reported_ = false;
};

}  // namespace

int convert_list(const std::string& list_path, const std::string& out_path, const SettingsBlock& settings,
                 Console& console, RowSkipping skipping)
{
    Conversion conversion(settings, console, skipping);
    return conversion.run(list_path, out_path);
}

int update_from_list(const std::string& list_path, const std::string& out_path, const SettingsBlock& settings,
                     Console& console)
{
    Conversion conversion(settings, console, RowSkipping::on, true);
    return conversion.run(list_path, out_path);
}

}  // namespace kadrix
