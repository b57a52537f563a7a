// A conversion or an update with its files: from the names on the command
// line to the directory kept, its messages and its exit status.
#include "run_conversion.h"

#include "conversion_core.h"
#include "convert/directory_reader.h"
#include "platform/files.h"
#include "platform/locale.h"
#include "platform/process.h"
#include "platform/signal_cleanup.h"
#include "platform/user_file.h"
#include "text/cp866.h"
#include "user_files.h"

#include <algorithm>
#include <cstring>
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

/// What a file held, to tell whether it changed: its length and a 64-bit
/// hash of its bytes, taken eight at a time (the multiply and xor of
/// FNV-1a over words).
struct Digest {
    std::uint64_t length = 0;
    std::uint64_t hash = 0xcbf29ce484222325u;
    friend bool operator==(const Digest&, const Digest&) = default;

    /// Takes more bytes; all but the last piece a multiple of 8 long.
    void add(std::span<const std::uint8_t> bytes)
    {
        std::size_t at = 0;
        for (; at + 8 <= bytes.size(); at += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + at, 8);
            hash = (hash ^ word) * 0x100000001b3u;
            hash ^= hash >> 29;
        }
        for (; at < bytes.size(); ++at)
            hash = (hash ^ bytes[at]) * 0x100000001b3u;
        length += bytes.size();
    }

    static Digest of(std::span<const std::uint8_t> bytes)
    {
        Digest d;
        d.add(bytes);
        return d;
    }
};

/// True when the file holds exactly the bytes given, or (without them) the
/// bytes of the digest; read a piece at a time.
bool holds(OpenFile& file, const std::vector<std::uint8_t>* bytes, const Digest& digest)
{
    std::uint8_t piece[64 * 1024];
    Digest seen;
    for (std::uint64_t at = 0;;) {
        Result<std::size_t> got = file.read_at(at, piece);
        if (!got)
            return false;
        const std::span<const std::uint8_t> read(piece, *got);
        if (bytes && (at + read.size() > bytes->size() || !std::equal(read.begin(), read.end(), bytes->begin() + at)))
            return false;
        if (!bytes)
            seen.add(read);
        at += read.size();
        if (read.empty())
            return bytes ? at == bytes->size() : seen == digest;
    }
}

/// A field's bytes as standard error shows them.
std::string shown_on_error(std::string_view field)
{
    static const bool utf8 = error_output_is_utf8();
    return utf8 ? cp866_to_utf8(shown_bytes(field)) : shown_bytes(field);
}

class ConversionRun {
public:
    ConversionRun(const ConversionRequest& request, const SettingsBlock& settings, Console& console)
        : request_(request), core_(request.list == "-" ? "standard input" : request.list, request.out, request.update,
                                   settings, console, print_error_line)
    {
    }

    int run()
    {
        int status = convert();
        if (core_.keep())
            status = keep_directory(status);
        if (temp_)
            temp_->discard();
        core_.end();
        held_signals_.reset();
        return status;
    }

private:
    int convert()
    {
        auto input = request_.list == "-" ? InputFile::standard_input() : InputFile::open(request_.list);
        if (!input)
            return core_.say(Say::list_not_opened, input.error());
        input_ = std::move(*input);
        Result<FileLook> look = look_at(request_.out);
        if (!look)
            return core_.say(Say::out_not_opened, look.error());
        look_ = *look;
        const std::string& out = request_.out;
        backup_path_ = backup_name(look_.final_path);
        core_.set_backup(look_.final_path == out ? backup_name(out) : backup_path_);

        const std::optional<FileId> list_id = input_->id();
        if (request_.update) {
            if (int status = read_old_directory(list_id); status != 0)
                return status;
        } else if (look_.kind == FileKind::regular) {
            // A directory in use that a conversion replaces is kept as a
            // backup first.
            if (auto file = OpenFile::for_reading(out))
                if (auto bytes = read_all(*file, max_directory_size); bytes && starts_as_directory(*bytes)) {
                    core_.set_old(std::move(*bytes));
                    // One that holds nothing of the user's needs no backup;
                    // what it held is still checked for a change meanwhile.
                    if (!core_.needs_backup(request_.no_backup)) {
                        read_ = Digest::of(*core_.old());
                        core_.drop_old();
                    }
                }
        }
        if (list_id && list_id == look_.id)
            return core_.say(Say::same_file, core_.args());
        if (look_.kind == FileKind::missing && look_.create_error != 0)
            return core_.say(Say::out_not_opened, look_.create_error);
        if (look_.kind == FileKind::folder)
            return core_.say(Say::out_not_opened, EISDIR);
        if (look_.kind != FileKind::missing) {
            auto file = OpenFile::for_writing(out);
            if (!file)
                return core_.say(Say::out_not_opened, file.error());
            out_file_ = std::move(*file);
            if (out_file_->is_terminal())
                return core_.say(Say::out_is_terminal, core_.args());
        }
        // A plain conversion streams into the new file beside the directory;
        // the rest is held until it is whole: an update, a stream, a file
        // whose folder takes no new one.
        if (!request_.update && (look_.kind == FileKind::missing || look_.kind == FileKind::regular) &&
            look_.create_error == 0) {
            auto temp = TempFile::create(look_.final_path, look_.kind != FileKind::missing);
            if (!temp)
                return core_.say(Say::out_not_opened, temp.error());
            temp_ = std::move(*temp);
        }
        return core_.convert(
            *input_, temp_ ? &*temp_ : nullptr, input_->may_wait(), [this] { return input_->error(); },
            [this] { return temp_ ? temp_->error() : EIO; });
    }

    /// Reads the directory to update whole, before anything is written, and
    /// refuses one that is no sound directory. A missing one makes the run a
    /// plain conversion.
    int read_old_directory(const std::optional<FileId>& list_id)
    {
        // "-" is standard input elsewhere: reading it would consume it.
        if (request_.out == "-")
            return core_.say(Say::out_is_stdin, core_.args());
        if (look_.kind == FileKind::missing)
            return 0;
        if (look_.kind != FileKind::regular)
            return core_.say(Say::out_not_regular, core_.args());
        auto file = OpenFile::for_reading(request_.out);
        if (!file)
            return core_.say(Say::out_not_opened, file.error());
        auto bytes = read_all(*file, max_directory_size);
        if (!bytes)
            return core_.say(Say::out_not_opened, bytes.error());
        if (list_id && list_id == look_.id)
            return core_.say(Say::same_file, core_.args());
        Result<FileLook> backup = look_at(backup_path_);
        return core_.take_old_directory(std::move(*bytes), backup && backup->kind == FileKind::regular);
    }

    /// Keeps the finished directory: the one written when the list gave no
    /// reason to fail, or what was converted before it did. The backup
    /// comes first, when it needs one.
    int keep_directory(int status)
    {
        const FinishedDirectory end = core_.finish();
        if (temp_)
            if (Result<void> r = temp_->write_at(0, end.header); !r)
                return core_.say(Say::out_not_written, r.error());
        const bool made_new = look_.kind == FileKind::missing;
        const bool backup = core_.needs_backup(request_.no_backup);
        if (!request_.dry_run) {
            if (!before_replacing(request_.out))
                return core_.say(Say::out_not_written, EIO);
            if (int refused = check_unchanged(); refused != 0)
                return refused;
        }
        // A dry run ends as the update would where the backup cannot be made.
        if (backup)
            if (int refused = check_backup_name(); refused != 0)
                return refused;
        // Writing what the directory holds already would replace the only
        // way back, the backup, with a copy of the same.
        if (!core_.unchanged() && !request_.dry_run) {
            if (backup)
                if (int refused = write_backup(); refused != 0)
                    return refused;
            // From here to the report, a signal waits: the directory
            // replaced is then told of before the signal ends the run.
            held_signals_.emplace();
            if (Result<void> r = replace(end.length); !r)
                return core_.say(Say::out_not_written, r.error());
        }
        core_.tell_results(made_new, backup, request_.dry_run, request_.list, shown_on_error);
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
            return changed();
        }
        if (look_.kind != FileKind::regular)
            return 0;
        if (Result<void> locked = out_file_->lock(); !locked)
            return core_.say(Say::out_not_written, locked.error());
        const auto& old = core_.old();
        if (!old && !read_)
            return 0;
        if (still_looked_at(request_.out, look_, *out_file_) &&
            holds(*out_file_, old ? &*old : nullptr, read_.value_or(Digest{})))
            return 0;
        return changed();
    }

    int changed()
    {
        core_.tell_after(Say::out_changed, core_.args());
        return 1;
    }

    /// Refuses a backup's name that holds anything but a directory file (an
    /// earlier run's backup, which the new one replaces): the user's. A name
    /// that leads to the directory itself (a link to it) is refused too: the
    /// backup would take the directory's place and then be replaced in turn,
    /// leaving no old directory anywhere.
    int check_backup_name()
    {
        Result<FileLook> there = look_at(backup_path_);
        if (!there)
            return backup_failed(there.error());
        if (there->id && there->id == look_.id) {
            core_.tell_after(Say::backup_is_out, core_.args());
            return 1;
        }
        if (there->kind != FileKind::missing) {
            std::optional<std::vector<std::uint8_t>> start;
            if (there->kind == FileKind::regular)
                if (auto file = OpenFile::for_reading(backup_path_))
                    if (auto bytes = read_all(*file, directory_magic.size()))
                        start = std::move(*bytes);
            if (!start || !starts_as_directory(*start)) {
                core_.tell_after(Say::backup_blocked, core_.args());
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
        if (!temp->write(*core_.old()))
            return backup_failed(temp->error());
        if (Result<void> kept = temp->keep(&look_); !kept)
            return backup_failed(kept.error());
        return 0;
    }

    int backup_failed(int error)
    {
        const std::string reason = error_text(error);
        SayArgs a = core_.args();
        a.reason = reason;
        core_.tell_after(Say::backup_failed, a);
        return 1;
    }

    /// Puts the finished directory of length bytes in place of the old one.
    Result<void> replace(std::uint64_t length)
    {
        const std::vector<std::uint8_t>& held = core_.held();
        const FileLook* like = look_.id ? &look_ : nullptr;
        if (look_.kind == FileKind::stream)
            return out_file_->write(held);
        if (!temp_ && look_.replaceable) {
            auto temp = TempFile::create(look_.final_path, look_.kind != FileKind::missing);
            if (temp && temp->write(held))
                temp_ = std::move(*temp);
            else if (look_.kind == FileKind::missing)
                return Failure{temp ? temp->error() : temp.error()};
        }
        if (temp_ && look_.replaceable) {
            Result<void> kept = temp_->keep(like);
            // A rename the system refuses for this name leaves the file to
            // be written where it is.
            if (kept || !out_file_ || !rename_refused(kept.error()))
                return kept;
        }
        if (temp_) {
            TempFile& from = *temp_;
            return copy_in_place(*out_file_, length, [&from](std::uint64_t at, std::span<std::uint8_t> buf) {
                return from.read_at(at, buf);
            });
        }
        return copy_in_place(*out_file_, length, [&held](std::uint64_t at, std::span<std::uint8_t> buf) {
            std::copy_n(held.begin() + static_cast<std::ptrdiff_t>(at), buf.size(), buf.begin());
            return Result<void>();
        });
    }

    const ConversionRequest& request_;
    ConversionCore core_;
    std::unique_ptr<InputFile> input_;
    FileLook look_;                     // the directory file at the start
    std::string backup_path_;           // its backup
    std::string backup_final_path_;     // the name the backup's links lead to
    std::optional<OpenFile> out_file_;  // the directory file, when it existed
    std::optional<Digest> read_;        // what it held when the run read it, when its bytes are not kept
    std::optional<TempFile> temp_;      // the new directory of a plain conversion, or an update's
    std::optional<SignalsHeld> held_signals_;
};

}  // namespace

int run_conversion(const ConversionRequest& request, const SettingsBlock& settings, Console& console)
{
    ConversionRun run(request, settings, console);
    return run.run();
}

}  // namespace kadrix
