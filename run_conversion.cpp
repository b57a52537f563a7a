// A conversion or an update with its files: from the names on the command
// line to the directory kept, its messages and its exit status.
#include "run_conversion.h"

#include "convert/conversion.h"
#include "convert/directory_reader.h"
#include "convert/update.h"
#include "convert/update_report.h"
#include "messages.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/process.h"
#include "platform/signal_cleanup.h"
#include "platform/user_file.h"
#include "replacement_step.h"
#include "text/cp866.h"
#include "user_files.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kadrix {

bool refuse_out_as_standard_stream(const std::string& out, Console& console)
{
    const SharedStream shared = standard_streams_at(out);
    // Said on the stream that is not the file.
    if (shared == SharedStream::output)
        print_error_line(reason_line(Say::out_is_stdout, {.out = out}));
    if (shared == SharedStream::error) {
        console.print(reason_line(Say::out_is_stderr, {.out = out}) + "\n");
        console.flush();
    }
    return shared != SharedStream::none;
}

namespace {

/// True when bytes begin as every directory does.
bool starts_as_directory(std::span<const std::uint8_t> bytes)
{
    return bytes.size() >= directory_magic.size() &&
           std::equal(directory_magic.begin(), directory_magic.end(), bytes.begin());
}

class ConversionRun {
public:
    ConversionRun(const ConversionRequest& request, const SettingsBlock& settings, Console& console)
        : request_(request), settings_(settings), console_(console),
          list_name_(request.list == "-" ? "standard input" : request.list)
    {
    }

    int run()
    {
        int status = convert();
        return finish(status);
    }

private:
    SayArgs args(long long n = 0, long long k = 0) const { return {list_name_, request_.out, {}, backup_shown_, n, k}; }

    /// Prints what the console shows for what (blanking the progress line on
    /// a terminal first), and after its first line the reason on standard
    /// error. Returns 1, the status of every such ending.
    int say(Say what, SayArgs a)
    {
        if (progress_)
            progress_->clear_for_message();
        const std::string_view text = console_text(what);
        const std::string reason = reason_line(what, a);
        const std::size_t first_end = text.find('\n');
        console_.print(text.substr(0, first_end == std::string_view::npos ? text.size() : first_end + 1));
        if (!text.empty() && first_end == std::string_view::npos)
            console_.print("\n");
        console_.flush();  // the message is on the screen before its reason
        if (!reason.empty())
            print_error_line(reason);
        if (first_end != std::string_view::npos)
            console_.print(std::string(text.substr(first_end + 1)) + "\n");
        return 1;
    }

    int say(Say what, int error) { return say(what, with_reason(args(), error)); }

    static SayArgs with_reason(SayArgs a, int error)
    {
        static thread_local std::string text;
        text = error_text(error != 0 ? error : EIO);
        a.reason = text;
        return a;
    }

    /// A line for standard error once the run's last line is on the console.
    void tell_after(Say what, SayArgs a) { after_.push_back(reason_line(what, a)); }

    int convert()
    {
        auto input = request_.list == "-" ? InputFile::standard_input() : InputFile::open(request_.list);
        if (!input)
            return say(Say::list_not_opened, input.error());
        input_ = std::move(*input);
        Result<FileLook> look = look_at(request_.out);
        if (!look)
            return say(Say::out_not_opened, look.error());
        look_ = *look;
        const std::string& out = request_.out;
        backup_path_ = backup_name(look_.final_path);
        backup_shown_ = look_.final_path == out ? backup_name(out) : backup_path_;

        const std::optional<FileId> list_id = input_->id();
        if (request_.update) {
            if (int status = look_at_old_directory(list_id); status != 0)
                return status;
        } else if (look_.kind == FileKind::regular) {
            // A directory in use that a conversion replaces is kept as a
            // backup first.
            if (auto file = OpenFile::for_reading(out))
                if (auto bytes = file->read_all(max_directory_size); bytes && starts_as_directory(*bytes))
                    old_ = std::move(*bytes);
        }
        if (list_id && list_id == look_.id)
            return say(Say::same_file, args());
        if (look_.kind == FileKind::missing && look_.create_error != 0)
            return say(Say::out_not_opened, look_.create_error);
        if (look_.kind == FileKind::folder)
            return say(Say::out_not_opened, EISDIR);
        if (look_.kind != FileKind::missing) {
            auto file = OpenFile::for_writing(out);
            if (!file)
                return say(Say::out_not_opened, file.error());
            out_file_ = std::move(*file);
            if (out_file_->is_terminal())
                return say(Say::out_is_terminal, args());
        }
        // A plain conversion streams into the new file beside the directory;
        // the rest is held until it is whole: an update, a stream, a file
        // whose folder takes no new one.
        if (!request_.update && (look_.kind == FileKind::missing || look_.kind == FileKind::regular) &&
            look_.create_error == 0) {
            auto temp = TempFile::create(look_.final_path, look_.kind != FileKind::missing);
            if (!temp)
                return say(Say::out_not_opened, temp.error());
            temp_ = std::move(*temp);
        }
        ByteSink& sink = temp_ ? static_cast<ByteSink&>(*temp_) : held_;
        Directory& directory = directory_.emplace(sink);
        ProgressLine& progress = progress_.emplace(console_, input_->may_wait());
        const TableOutcome outcome = convert_table(*input_, directory, settings_, progress);
        switch (outcome.end) {
        case TableEnd::complete:
            keep_ = true;
            return request_.update && old_ ? merge() : 0;
        case TableEnd::read_failed:
            return say(Say::list_not_read, input_->error());
        case TableEnd::write_failed:
            return say(Say::out_not_written, temp_ ? temp_->error() : EIO);
        case TableEnd::no_table:
            return say(outcome.utf16 ? Say::no_table_utf16 : Say::no_table, args());
        case TableEnd::cut:
            if (request_.update)
                return say(Say::cut_update, args());
            keep_ = true;  // what was converted is kept
            return say(Say::cut, args(directory.entry_count()));
        case TableEnd::too_many_entries:
            if (request_.update)
                return say(Say::too_many_list_update, args());
            keep_ = true;
            return say(Say::too_many, args(directory.entry_count()));
        }
        return 1;
    }

    /// Reads the directory to update whole, before anything is written, and
    /// refuses one that is no sound directory. A missing one makes the run a
    /// plain conversion.
    int look_at_old_directory(const std::optional<FileId>& list_id)
    {
        // "-" is standard input elsewhere: reading it would consume it.
        if (request_.out == "-")
            return say(Say::out_is_stdin, args());
        if (look_.kind == FileKind::missing)
            return 0;
        if (look_.kind != FileKind::regular)
            return say(Say::out_not_regular, args());
        auto file = OpenFile::for_reading(request_.out);
        if (!file)
            return say(Say::out_not_opened, file.error());
        auto bytes = file->read_all(max_directory_size);
        if (!bytes)
            return say(Say::out_not_opened, bytes.error());
        if (list_id && list_id == look_.id)
            return say(Say::same_file, args());
        if (starts_as_directory(*bytes) && directory_encrypted(*bytes))
            return say(Say::out_encrypted, args());
        if (std::optional<std::string> fault = directory_fault(*bytes)) {
            SayArgs a = args();
            a.reason = *fault;
            Result<FileLook> backup = look_at(backup_path_);
            return say(backup && backup->kind == FileKind::regular ? Say::out_unsound_backup : Say::out_unsound, a);
        }
        old_ = std::move(*bytes);
        return 0;
    }

    /// Carries the user's data of the old directory into the new one.
    int merge()
    {
        std::span<std::uint8_t> entries = std::span(held_.bytes).subspan(header_size);
        update_ = update_directory(*old_, entries, *directory_, settings_);
        if (update_->result == Directory::Result::too_many_entries) {
            keep_ = false;
            return say(Say::too_many_update, args(update_->entries_from_list, update_->kept_at_end));
        }
        return 0;
    }

    /// Ends the progress line, and keeps the directory when the run ended
    /// with one: the backup first, when it needs one.
    int finish(int status)
    {
        if (keep_)
            status = keep_directory(status);
        if (temp_)
            temp_->discard();
        console_.print("\n");
        console_.flush();
        for (const std::string& line : after_)
            print_error_line(line);
        held_signals_.reset();
        return status;
    }

    bool needs_backup() const
    {
        if (request_.no_backup || !old_)
            return false;
        if (request_.update)
            return true;
        // A directory that holds only what a conversion writes has nothing
        // of the user's to lose.
        return directory_fault(*old_) || !holds_only_converted_entries(*old_, settings_);
    }

    /// Keeps the finished directory: the one written when the list gave no
    /// reason to fail, or what was converted before it did.
    int keep_directory(int status)
    {
        const FinishedDirectory end = directory_->finish();
        const std::uint64_t length = end.length;
        if (temp_) {
            if (Result<void> r = temp_->write_at(0, end.header); !r)
                return say(Say::out_not_written, r.error());
        } else {
            std::copy(end.header.begin(), end.header.end(), held_.bytes.begin());
            held_.bytes.resize(static_cast<std::size_t>(length));
        }
        // Writing what the directory holds already would replace the only
        // way back, the backup, with a copy of the same.
        const bool same = request_.update && old_ && held_.bytes == *old_;
        const bool backup = !same && needs_backup();
        if (!request_.dry_run) {
            if (!before_replacing(request_.out))
                return say(Say::out_not_written, EIO);
            if (int refused = check_unchanged(); refused != 0)
                return refused;
        }
        // A dry run ends as the update would where the backup cannot be made.
        if (backup)
            if (int refused = check_backup_name(); refused != 0)
                return refused;
        if (same || request_.dry_run) {
            tell_results(end, backup, request_.dry_run);
            if (same)
                tell_after(Say::up_to_date, args());
            return status;
        }
        if (backup)
            if (int refused = write_backup(); refused != 0)
                return refused;
        // From here to the report, a signal waits: the directory replaced is
        // then told of before the signal ends the run.
        held_signals_.emplace();
        if (Result<void> r = replace(length); !r)
            return say(Say::out_not_written, r.error());
        tell_results(end, backup, false);
        return status;
    }

    /// Locks the directory file, and refuses to go on when it is no longer
    /// what the run read at its start.
    int check_unchanged()
    {
        if (!out_file_) {
            // Missing at the start: still missing.
            Result<FileLook> now = look_at(request_.out);
            if (now && now->kind == FileKind::missing)
                return 0;
            tell_after(Say::out_changed, args());
            return 1;
        }
        if (look_.kind != FileKind::regular)
            return 0;
        if (Result<void> locked = out_file_->lock(); !locked)
            return say(Say::out_not_written, locked.error());
        if (!old_)
            return 0;
        Result<FileLook> now = look_at(request_.out);
        Result<std::vector<std::uint8_t>> bytes = out_file_->read_all(max_directory_size);
        if (now && now->id == look_.id && out_file_->id() == look_.id && bytes && *bytes == *old_)
            return 0;
        tell_after(Say::out_changed, args());
        return 1;
    }

    /// Refuses a backup's name that holds anything but a directory file (an
    /// earlier run's backup, which the new one replaces): the user's.
    int check_backup_name()
    {
        Result<FileLook> there = look_at(backup_path_);
        if (!there)
            return backup_failed(there.error());
        if (there->kind != FileKind::missing) {
            std::optional<std::vector<std::uint8_t>> start;
            if (there->kind == FileKind::regular)
                if (auto file = OpenFile::for_reading(backup_path_))
                    if (auto bytes = file->read_all(directory_magic.size()))
                        start = std::move(*bytes);
            if (!start || !starts_as_directory(*start)) {
                tell_after(Say::backup_blocked, args());
                return 1;
            }
        }
        backup_final_path_ = there->final_path;
        return 0;
    }

    /// Writes the old directory's bytes to the backup beside it.
    int write_backup()
    {
        auto temp = TempFile::create(backup_final_path_, true);
        if (!temp)
            return backup_failed(temp.error());
        if (!temp->write(*old_))
            return backup_failed(temp->error());
        if (Result<void> kept = temp->keep(&look_); !kept)
            return backup_failed(kept.error());
        return 0;
    }

    int backup_failed(int error)
    {
        tell_after(Say::backup_failed, with_reason(args(), error));
        return 1;
    }

    /// Puts the finished directory of length bytes in place of the old one.
    Result<void> replace(std::uint64_t length)
    {
        const FileLook* like = look_.id ? &look_ : nullptr;
        if (look_.kind == FileKind::stream)
            return out_file_->write(held_.bytes);
        if (!temp_ && look_.replaceable) {
            auto temp = TempFile::create(look_.final_path, look_.kind != FileKind::missing);
            if (temp && temp->write(held_.bytes))
                temp_ = std::move(*temp);
            else if (look_.kind == FileKind::missing)
                return Failure{temp ? temp->error() : temp.error()};
        }
        if (temp_ && look_.replaceable) {
            Result<void> kept = temp_->keep(like);
            // A rename the system refuses for this name leaves the file to
            // be written where it is.
            if (kept || !out_file_ || (kept.error() != EPERM && kept.error() != EBUSY && kept.error() != EXDEV))
                return kept;
        }
        if (temp_) {
            TempFile& from = *temp_;
            return copy_in_place(*out_file_, length, [&from](std::uint64_t at, std::span<std::uint8_t> buf) {
                return from.read_at(at, buf);
            });
        }
        const std::vector<std::uint8_t>& bytes = held_.bytes;
        return copy_in_place(*out_file_, length, [&bytes](std::uint64_t at, std::span<std::uint8_t> buf) {
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), buf.size(), buf.begin());
            return Result<void>();
        });
    }

    /// What the run did, for standard error once the console's last line is
    /// out.
    void tell_results(const FinishedDirectory& end, bool backup, bool dry_run)
    {
        const long long entries = static_cast<long long>((end.length - header_size) / entry_size);
        if (look_.kind == FileKind::missing && request_.update)
            tell_after(dry_run ? Say::dry_run_new : Say::made_new, args());
        if (update_) {
            const bool utf8 = error_output_is_utf8();
            const FieldText shown = [utf8](std::string_view field) {
                return utf8 ? cp866_to_utf8(shown_bytes(field)) : shown_bytes(field);
            };
            for (std::string& line : update_report_lines(*update_, *old_, held_.bytes, request_.out, shown))
                after_.push_back(std::move(line));
        }
        if (backup) {
            SayArgs a = args();
            a.list = request_.list;
            tell_after(dry_run ? Say::dry_run : request_.update ? Say::backup_kept : Say::backup_kept_plain, a);
        } else if (dry_run && look_.kind != FileKind::missing) {
            tell_after(Say::dry_run_no_backup, args());
        }
        if (entries > telix_entry_limit)
            tell_after(Say::past_telix_limit, args(entries));
    }

    const ConversionRequest& request_;
    const SettingsBlock settings_;
    Console& console_;
    const std::string list_name_;  // the list as messages name it
    std::unique_ptr<InputFile> input_;
    FileLook look_;                                 // the directory file at the start
    std::string backup_path_, backup_shown_;        // its backup, and the backup as messages name it
    std::string backup_final_path_;                 // the name the backup's links lead to
    std::optional<std::vector<std::uint8_t>> old_;  // the old directory, as read at the start
    std::optional<OpenFile> out_file_;              // the directory file, when it existed
    std::optional<TempFile> temp_;                  // the new directory of a plain conversion
    ByteBuffer held_;                               // or the new directory held whole
    std::optional<Directory> directory_;
    std::optional<ProgressLine> progress_;
    std::optional<UpdateOutcome> update_;
    bool keep_ = false;  // the run ended with a directory to keep
    std::vector<std::string> after_;
    std::optional<SignalsHeld> held_signals_;
};

}  // namespace

int run_conversion(const ConversionRequest& request, const SettingsBlock& settings, Console& console)
{
    ConversionRun run(request, settings, console);
    return run.run();
}

}  // namespace kadrix
