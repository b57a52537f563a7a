// What a conversion or an update does and says apart from its files.
#include "conversion_core.h"

#include "convert/directory_reader.h"
#include "convert/update_report.h"
#include "text/cp866.h"

#include <algorithm>
#include <cstring>

namespace kadrix {

// Runs a conversion or update as a chain of steps that share the old directory, the bytes built in
// memory, the keep flag and a queue of late messages. An update first hands over its old bytes;
// convert then fills a directory and, for an update, merges the old one into it. When keep() is
// true, the caller calls finish before tell_results, since the comparison with the old bytes needs
// the final header in place. Messages said on the way go out at once, while queued lines wait for
// end(). run_in_memory walks the whole chain over byte buffers.
ConversionCore::ConversionCore(std::string list, std::string out, bool update, const SettingsBlock& settings,
                               TextOut& console, ErrorLine error_line)
    : list_(std::move(list)), out_(std::move(out)), update_(update), settings_(settings), console_(console),
      error_line_(std::move(error_line))
{
}

SayArgs ConversionCore::args(long long n, long long k) const { return {list_, out_, reason_, backup_, n, k}; }

int ConversionCore::say(Say what, const SayArgs& a)
{
    // No progress line exists until convert starts, so a refusal of the old directory has nothing
    // to blank.
    if (progress_)
        progress_->clear_for_message();
    const std::string_view text = console_text(what);
    const std::string reason = reason_line(what, a);
    // The text is split at its first line feed so that the reason lands between the parts: "A\nB"
    // gives A, the reason, then B. A text without a line feed gets one added and has no second
    // part.
    const std::size_t first_end = text.find('\n');
    console_.print(text.substr(0, first_end == std::string_view::npos ? text.size() : first_end + 1));
    if (!text.empty() && first_end == std::string_view::npos)
        console_.print("\n");
    console_.flush();  // the message is on the screen before its reason
    if (!reason.empty())
        error_line_(reason);
    if (first_end != std::string_view::npos)
        console_.print(std::string(text.substr(first_end + 1)) + "\n");
    return 1;
}

// args() copies its words from the members, so the reason is set in reason_ before the call and
// cleared after it, or later messages would carry it too. An error of 0 is reported as EIO.
int ConversionCore::say(Say what, int error)
{
    reason_ = std::strerror(error != 0 ? error : EIO);
    const int status = say(what, args());
    reason_.clear();
    return status;
}

void ConversionCore::tell_after(Say what, const SayArgs& a) { after_.push_back(reason_line(what, a)); }

int ConversionCore::take_old_directory(std::vector<std::uint8_t> bytes, bool backup_exists)
{
    // Encryption is tested before soundness, so an encrypted directory gets its own message and
    // not that of an unsound one.
    if (starts_as_directory(bytes) && directory_encrypted(bytes))
        return say(Say::out_encrypted, args());
    if (std::optional<std::string> fault = directory_fault(bytes)) {
        SayArgs a = args();
        a.reason = *fault;
        return say(backup_exists ? Say::out_unsound_backup : Say::out_unsound, a);
    }
    old_ = std::move(bytes);
    return 0;
}

int ConversionCore::convert(ByteSource& list, ByteSink* sink, bool list_may_wait,
                            const std::function<int()>& read_error, const std::function<int()>& write_error)
{
    // Without a sink the entries collect in held_. An update needs that, because merge reads them
    // back from there.
    Directory& directory = directory_.emplace(sink ? *sink : held_);
    ProgressLine& progress = progress_.emplace(console_, list_may_wait);
    const TableOutcome outcome = convert_table(list, directory, settings_, progress);
    switch (outcome.end) {
    case TableEnd::complete:
        keep_ = true;
        // An update that took no old directory has nothing to merge and keeps the converted
        // entries as they are.
        return update_ && old_ ? merge() : 0;
    case TableEnd::read_failed:
        return say(Say::list_not_read, read_error());
    case TableEnd::write_failed:
        return say(Say::out_not_written, write_error());
    case TableEnd::no_table:
        return say(outcome.utf16 ? Say::no_table_utf16 : Say::no_table, args());
    // A cut list still returns 1, but a plain conversion keeps its result: after 40 entries, those
    // 40 stay and the message counts them. An update stops here with keep_ still false, before any
    // merge.
    case TableEnd::cut:
        if (update_)
            return say(Say::cut_update, args());
        keep_ = true;  // what was converted is kept
        return say(Say::cut, args(directory.entry_count()));
    case TableEnd::too_many_entries:
        if (update_)
            return say(Say::too_many_list_update, args());
        keep_ = true;
        return say(Say::too_many, args(directory.entry_count()));
    }
    return 1;
}

int ConversionCore::merge()
{
    // The entries start after the room for the header, so held_ must already be at least
    // header_size long.
    std::span<std::uint8_t> entries = std::span(held_.bytes).subspan(header_size);
    outcome_ = update_directory(*old_, entries, *directory_, settings_);
    if (outcome_->result != Directory::Result::too_many_entries)
        return 0;
    // Takes back the true that convert set just before calling merge.
    keep_ = false;
    return say(Say::too_many_update, args(outcome_->entries_from_list, outcome_->kept_at_end));
}

FinishedDirectory ConversionCore::finish()
{
    const FinishedDirectory end = directory_->finish();
    // With a caller's sink held_ stays empty, and the caller has to place the returned header
    // itself.
    if (held_.bytes.size() >= header_size) {
        std::copy(end.header.begin(), end.header.end(), held_.bytes.begin());
        held_.bytes.resize(static_cast<std::size_t>(end.length));
    }
    return end;
}

// Meaningful only after finish(), which puts the header into held_ and sets its length.
bool ConversionCore::unchanged() const { return update_ && old_ && held_.bytes == *old_; }

bool ConversionCore::needs_backup(bool no_backup) const
{
    // An update that changes nothing replaces nothing, so it needs no backup either.
    if (no_backup || !old_ || unchanged())
        return false;
    if (update_)
        return true;
    // A directory that holds only what a conversion writes has nothing of
    // the user's to lose.
    return !holds_only_converted_entries(*old_, settings_);
}

// Only queues lines, in the order they will appear; end() prints them.
void ConversionCore::tell_results(bool made_new, bool backup, bool dry_run, std::string_view list_as_typed,
                                  const ShownField& shown)
{
    // The count comes from the finished length, so after an update it covers the merged directory
    // and not just the list's entries.
    const long long entries = static_cast<long long>((directory_->finish().length - header_size) / entry_size);
    if (made_new && update_)
        tell_after(dry_run ? Say::dry_run_new : Say::made_new, args());
    // outcome_ is set only by merge, which runs only with an old directory; old_ must not be
    // dropped before this point.
    if (outcome_)
        for (std::string& line : update_report_lines(*outcome_, *old_, held_.bytes, out_, shown))
            after_.push_back(std::move(line));
    if (backup) {
        SayArgs a = args();
        a.list = list_as_typed;
        tell_after(dry_run ? Say::dry_run : update_ ? Say::backup_kept : Say::backup_kept_plain, a);
    } else if (dry_run && !made_new) {
        tell_after(Say::dry_run_no_backup, args());
    }
    if (unchanged())
        tell_after(Say::up_to_date, args());
    if (entries > telix_entry_limit)
        tell_after(Say::past_telix_limit, args(entries));
}

void ConversionCore::end()
{
    // Closes and flushes the console's line first, so that the queued lines follow it.
    console_.print("\n");
    console_.flush();
    for (const std::string& line : after_)
        error_line_(line);
}

// ---- a run on bytes in memory -------------------------------------------------------

namespace {

class BytesSource final : public ByteSource {
public:
    explicit BytesSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    long read(std::uint8_t* buf, std::size_t n) override
    {
        // Gives what is left when less than n remains, then 0 as the end: 10 bytes read 4 at a
        // time give 4, 4, 2, 0.
        const std::size_t take = std::min(n, bytes_.size() - at_);
        std::copy_n(bytes_.data() + at_, take, buf);
        at_ += take;
        return static_cast<long>(take);
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

class TextBuffer final : public TextOut {
public:
    void print(std::string_view text) override { text_.append(text); }
    void flush() override {}
    std::string take() { return std::move(text_); }

private:
    std::string text_;
};

}  // namespace

MemoryRun run_in_memory(std::span<const std::uint8_t> list, const std::vector<std::uint8_t>* old,
                        const SettingsBlock& settings, const std::string& list_name, const std::string& out_name)
{
    MemoryRun run;
    TextBuffer console;
    console.print(banner);
    // The lambda holds a reference to run, so run has to outlive core.
    ConversionCore core(list_name, out_name, old != nullptr, settings, console,
                        [&run](const std::string& line) { run.err += line + "\n"; });
    // A refused old directory skips the conversion and leaves keep() false, yet end() below still
    // closes the console text.
    run.status = old ? core.take_old_directory(*old, false) : 0;
    if (run.status == 0) {
        BytesSource source(list);
        auto no_error = [] { return 0; };
        run.status = core.convert(source, nullptr, false, no_error, no_error);
    }
    if (core.keep()) {
        core.finish();
        core.tell_results(old == nullptr, false, false, list_name,
                          [](std::string_view field) { return cp866_to_utf8(shown_bytes(field)); });
        run.directory = core.held();
    }
    core.end();
    run.out = console.take();
    return run;
}

}  // namespace kadrix
