// What a conversion or an update does and says apart from its files: the
// list converted, the old directory judged and merged, every message, in
// the same words whether the bytes come from files or from a web page.
#pragma once

#include "convert/conversion.h"
#include "convert/directory.h"
#include "convert/progress_line.h"
#include "convert/update.h"
#include "messages.h"
#include "settings/settings_block.h"
#include "text/byte_stream.h"
#include "text/text_out.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kadrix {

/// Writes one line to standard error, or wherever a run's reasons go.
using ErrorLine = std::function<void(const std::string& line)>;

/// Turns the bytes of a name or number field into the text shown to the person.
using ShownField = std::function<std::string(std::string_view field)>;

/// The part of a run that is the same everywhere. The caller opens the
/// files and keeps or drops the directory; this converts, merges, and says
/// everything in the program's words, in order: the console's messages as
/// they come, the lines for standard error that follow the console's last
/// line once the run ends.
class ConversionCore {
public:
    /// list and out are the names as the messages give them; update: the
    /// directory at out is to be brought up to date.
    ConversionCore(std::string list, std::string out, bool update, const SettingsBlock& settings, TextOut& console,
                   ErrorLine error_line);

    /// The words of a message, with the backup's name as given by set_backup.
    SayArgs args(long long n = 0, long long k = 0) const;

    /// The backup's name as the messages give it.
    void set_backup(std::string shown) { backup_ = std::move(shown); }

    /// Prints what the console shows for what (blanking the progress line
    /// on a terminal first), and after its first line the reason line.
    /// Returns 1, the status of every such ending.
    int say(Say what, const SayArgs& a);
    /// The same with the system's reason for error (an errno value).
    int say(Say what, int error);

    /// A line for standard error once the console's last line is out.
    void tell_after(Say what, const SayArgs& a);

    /// Takes the old directory of an update, as read: 0 when it is to be
    /// updated, else it says why not and returns 1 (encrypted; no sound
    /// directory, pointing at an earlier run's backup when backup_exists).
    int take_old_directory(std::vector<std::uint8_t> bytes, bool backup_exists);
    /// The old directory taken, or kept for a backup by set_old.
    const std::optional<std::vector<std::uint8_t>>& old() const { return old_; }
    void set_old(std::vector<std::uint8_t> bytes) { old_ = std::move(bytes); }
    void drop_old() { old_.reset(); }

    /// Converts the list into sink, or when none is given into the bytes
    /// held here, the progress line printed as it goes; list_may_wait as
    /// ProgressLine takes it. What the list's end says is printed; for the
    /// system's reasons of a failed read or write, ask read_error and
    /// write_error then. Returns the status so far; keep() tells whether a
    /// directory is to be kept.
    int convert(ByteSource& list, ByteSink* sink, bool list_may_wait, const std::function<int()>& read_error,
                const std::function<int()>& write_error);
    bool keep() const { return keep_; }

    /// The directory finished: its header and length. The bytes held here
    /// (when no sink was given) get the header and that length.
    FinishedDirectory finish();
    /// The directory held here, once finished.
    const std::vector<std::uint8_t>& held() const { return held_.bytes; }

    /// True when the run is an update whose result is byte for byte the old
    /// directory: nothing is to be written.
    bool unchanged() const;

    /// Whether the old directory needs a backup before it is replaced: an
    /// update's always, a plain conversion's when it holds anything of the
    /// user's; never with no_backup.
    bool needs_backup(bool no_backup) const;

    /// Tells what the run did once the directory is kept (or would be, in a
    /// dry run): the note of a new directory made by an update, the
    /// update's report (names shown through shown), the backup line, and
    /// the warning of a directory longer than Telix reads. made_new: the
    /// update's directory did not exist; list_as_typed: the list as the
    /// command line gave it.
    void tell_results(bool made_new, bool backup, bool dry_run, std::string_view list_as_typed,
                      const ShownField& shown);

    /// Ends the console's last line, then prints the lines kept for
    /// standard error.
    void end();

private:
    int merge();

    const std::string list_, out_;
    const bool update_;
    const SettingsBlock settings_;
    TextOut& console_;
    ErrorLine error_line_;
    std::string backup_;
    std::string reason_;  // the system's words for the last reason said
    std::optional<std::vector<std::uint8_t>> old_;
    ByteBuffer held_;
    std::optional<Directory> directory_;
    std::optional<ProgressLine> progress_;
    std::optional<UpdateOutcome> outcome_;
    bool keep_ = false;
    std::vector<std::string> after_;
};

/// What a run on bytes in memory gave: its status, everything it printed on
/// the console and on standard error, and the directory when one is kept.
struct MemoryRun {
    int status = 1;
    std::string out;
    std::string err;
    std::optional<std::vector<std::uint8_t>> directory;
};

/// The conversion of the list's bytes (the update of old, when given) as
/// the program runs it on files named list and out that it may write: the
/// same bytes and the same words, the banner first. Writes no file; a
/// backup is not kept, as with --no-backup.
MemoryRun run_in_memory(std::span<const std::uint8_t> list, const std::vector<std::uint8_t>* old,
                        const SettingsBlock& settings, const std::string& list_name, const std::string& out_name);

}  // namespace kadrix
