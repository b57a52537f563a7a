// The exact rules of the table loop over bytes in memory, and the checks that
// the row skipping agrees with them; shared by the tests and the fuzz target.
#pragma once

#include "convert/directory.h"
#include "convert/dos_text_reader.h"
#include "convert/list_line.h"
#include "convert/progress_line.h"
#include "convert/conversion.h"
#include "run_conversion.h"
#include "convert/row_skip.h"
#include "settings/settings_block.h"
#include "support.h"
#include "text/text.h"
#include "text/utf8_to_cp866.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kadrix::testing {

/// Everything a table loop produced, and how it ended.
struct TableRun {
    std::vector<std::uint8_t> directory;
    std::string printed;
    std::string ending;
    bool operator==(const TableRun&) const = default;
};

/// The conversion's table loop over bytes (what follows the start marker),
/// by the exact rules alone: the list's lines read one by one, nothing
/// passed over, into a directory in memory.
inline TableRun exact_table(std::string_view bytes, const SettingsBlock& settings)
{
    const RowSkipVersion before = row_skip_version_in_use();
    use_row_skip_version(RowSkipVersion::none);
    MemorySource source{"\xC3\n" + std::string(bytes)};
    MemorySink sink;
    RecordingConsole console;
    Directory directory(sink);
    ProgressLine progress(console, false);
    const TableOutcome outcome = convert_table(source, directory, settings, progress);
    use_row_skip_version(before);
    TableRun run;
    switch (outcome.end) {
    case TableEnd::complete:
        run.ending = "end marker";
        break;
    case TableEnd::cut:
        run.ending = "corrupt";
        break;
    case TableEnd::read_failed:
        run.ending = "read failed";
        break;
    default:
        run.ending = "entry refused";
        break;
    }
    const FinishedDirectory end = directory.finish();
    run.directory = sink.finished(end.header, end.length);
    run.printed = console.out;
    return run;
}

/// True when the table loop reads bytes as lines that each end inside them,
/// and ignores every one: no end marker, no entry, nothing printed.
inline bool ignored_whole(std::string_view bytes, const SettingsBlock& settings)
{
    MemorySource source{std::string(bytes)};
    DosTextReader reader(source);
    MemorySink sink;
    RecordingConsole console;
    Directory directory(sink);
    LineConverter converter(directory, settings);
    std::string_view line;
    for (;;) {
        const auto status = reader.read_line_text(line);
        if (status == DosTextReader::Status::got_nothing)
            return true;
        const std::string_view text = trimmed(line);
        if (status == DosTextReader::Status::failed || reader.at_end() || (!text.empty() && byte_of(text[0]) == 0xC0))
            return false;
        const LineResult r = converter.process_list_line(text);
        if (r.result != Directory::Result::ok || r.wrote || directory.entry_count() != 0 || !console.out.empty() ||
            !sink.data.empty())
            return false;
    }
}

/// A function of the row skipping: RowSkipper::rows or RowSkipper::utf8_rows.
using SkipFunction = std::size_t (*)(const std::uint8_t* bytes, std::size_t size);

/// What skip answers for bytes from at on.
inline std::size_t skip_at(SkipFunction skip, std::string_view bytes, std::size_t at)
{
    return skip(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, bytes.size() - at);
}

/// The bytes with every run that a version of the row skipping (of either
/// encoding) passes over taken out, as a table loop using it would: asked at
/// the start and after each line feed.
inline std::string without_skipped(std::string_view bytes, SkipFunction skip)
{
    std::string kept;
    for (std::size_t at = 0; at < bytes.size();) {
        at += skip_at(skip, bytes, at);
        const std::size_t lf = bytes.find('\n', at);
        const std::size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
        kept.append(bytes.substr(at, next - at));
        at = next;
    }
    return kept;
}

/// Every version of the row skipping against the exact rules, at the start of
/// bytes and after each line feed: all versions give the same length; the
/// length is nothing or the first line and what is skipped after it; the
/// skipped lines are lines the table loop ignores whole; and the table loop over
/// the bytes with the skipped runs taken out produces the same directory,
/// the same console output and the same ending, byte for byte. Empty when
/// all holds, else what broke.
inline std::string row_skip_disagreement(std::string_view bytes, const SettingsBlock& settings)
{
    const auto versions = row_skippers();
    const SkipFunction portable = versions[0].rows;
    // Each run of skipped lines is given to the exact rules once: a line is
    // read and judged alike wherever the reader starts, at any line start.
    std::size_t checked_until = 0;
    for (std::size_t at = 0; at <= bytes.size();) {
        const std::size_t lf = bytes.find('\n', at);
        const std::size_t next = lf == std::string_view::npos ? bytes.size() : lf + 1;
        const std::size_t skip = skip_at(portable, bytes, at);
        for (const RowSkipper& v : versions)
            if (skip_at(v.rows, bytes, at) != skip)
                return std::string(v.name) + " and portable differ at byte " + std::to_string(at) + ": " +
                       std::to_string(skip_at(v.rows, bytes, at)) + " against " + std::to_string(skip);
        if (skip != 0) {
            const std::size_t after = next < bytes.size() ? skip_at(portable, bytes, next) : 0;
            if (skip != next - at + after)
                return "not whole lines at byte " + std::to_string(at) + ": " + std::to_string(skip);
            if (at >= checked_until) {
                if (!ignored_whole(bytes.substr(at, skip), settings))
                    return "skips lines the table loop does not ignore, from byte " + std::to_string(at);
                checked_until = at + skip;
            }
        }
        if (next == bytes.size())
            break;
        at = next;
    }
    const TableRun exact = exact_table(bytes, settings);
    for (const RowSkipper& v : versions)
        if (exact_table(without_skipped(bytes, v.rows), settings) != exact)
            return std::string("the table loop without what ") + v.name + " skips gives another result";
    return {};
}

/// UTF-8 bytes decoded into code page 866 as the list's decoding does, from
/// the start of a line.
inline std::string decoded(std::string_view utf8)
{
    Utf8ToCp866 decoder;
    std::string out(utf8.size() + 1, '\0');
    auto* o = reinterpret_cast<std::uint8_t*>(out.data());
    std::size_t n = decoder.decode(std::span(reinterpret_cast<const std::uint8_t*>(utf8.data()), utf8.size()), o);
    n += decoder.finish(o + n);
    out.resize(n);
    return out;
}

/// Every version of the UTF-8 row skipping against the exact rules, on the
/// UTF-8 bytes of a table (what follows the start marker's line), at their
/// start and after each line feed: all versions give the same length; it is
/// of whole lines, each ending with its line feed, whose decoding the table
/// loop ignores line by line; and the table loop over the decoding of the
/// bytes with the skipped runs taken out, as the list's decoding takes them
/// out (at the start and after each line it hands on), gives the same
/// directory, console output and ending, byte for byte, as over the decoding
/// of them all. Empty when all holds, else what broke.
inline std::string utf8_row_skip_disagreement(std::string_view bytes, const SettingsBlock& settings)
{
    const auto versions = row_skippers();
    std::size_t checked_until = 0;
    for (std::size_t at = 0; at <= bytes.size();) {
        const std::size_t skip = skip_at(versions[0].utf8_rows, bytes, at);
        for (const RowSkipper& v : versions)
            if (skip_at(v.utf8_rows, bytes, at) != skip)
                return std::string(v.name) + " and portable differ at byte " + std::to_string(at) + ": " +
                       std::to_string(skip_at(v.utf8_rows, bytes, at)) + " against " + std::to_string(skip);
        if (skip != 0) {
            if (bytes[at + skip - 1] != '\n')
                return "not whole lines at byte " + std::to_string(at) + ": " + std::to_string(skip);
            if (at >= checked_until) {
                if (!ignored_whole(decoded(bytes.substr(at, skip)), settings))
                    return "skips lines the table loop does not ignore, from byte " + std::to_string(at);
                checked_until = at + skip;
            }
        }
        const std::size_t lf = bytes.find('\n', at);
        if (lf == std::string_view::npos)
            break;
        at = lf + 1;
    }
    const TableRun exact = exact_table(decoded(bytes), settings);
    for (const RowSkipper& v : versions)
        if (exact_table(decoded(without_skipped(bytes, v.utf8_rows)), settings) != exact)
            return std::string("the table loop without what ") + v.name + " skips gives another result";
    return {};
}

/// One whole conversion of a list file, in process.
struct ConversionRun {
    int status = 0;
    std::string printed;
    bool made = false;  // a directory file was there after the run
    std::string directory;
    bool operator==(const ConversionRun&) const = default;
};

/// The version of the row skipping that the program uses chosen for as long
/// as it lives, and the one before put back after.
class ChosenRowSkipping {
public:
    explicit ChosenRowSkipping(RowSkipVersion version) : before_(row_skip_version_in_use())
    {
        if (!use_row_skip_version(version)) {
            std::fprintf(stderr, "this processor does not run the row skipping chosen\n");
            std::abort();
        }
    }
    ~ChosenRowSkipping() { use_row_skip_version(before_); }
    ChosenRowSkipping(const ChosenRowSkipping&) = delete;
    ChosenRowSkipping& operator=(const ChosenRowSkipping&) = delete;

private:
    RowSkipVersion before_;
};

/// Converts the list file at list into out (removed first), the rows passed
/// over by the given version of the row skipping (none: every line read by
/// the exact rules).
inline ConversionRun convert_file(const std::string& list, const std::string& out, const SettingsBlock& settings,
                                  RowSkipVersion version)
{
    const ChosenRowSkipping chosen(version);
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    RecordingConsole console;
    ConversionRun run;
    run.status = run_conversion({list, out}, settings, console);
    run.printed = console.out;
    std::ifstream file(out, std::ios::binary);
    run.made = file.is_open();
    run.directory.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return run;
}

/// How two runs differ: empty when they agree byte for byte (status,
/// everything printed, the directory file).
inline std::string difference(const ConversionRun& with, const ConversionRun& without)
{
    if (with.status != without.status)
        return "exit status " + std::to_string(with.status) + " with the skipping, " + std::to_string(without.status) +
               " without";
    if (with.printed != without.printed)
        return "printed with the skipping: \"" + with.printed + "\", without: \"" + without.printed + "\"";
    if (with.made != without.made || with.directory != without.directory)
        return "the directory differs: " + std::to_string(with.directory.size()) + " bytes with the skipping, " +
               std::to_string(without.directory.size()) + " without";
    return {};
}

/// The whole conversion of the list file at list, into out, with each
/// version of the row skipping and without any: empty when every run agrees
/// byte for byte with the one without, else how one differs.
inline std::string skipping_changes_conversion(const std::string& list, const std::string& out,
                                               const SettingsBlock& settings)
{
    const ConversionRun without = convert_file(list, out, settings, RowSkipVersion::none);
    for (const RowSkipper& v : row_skippers())
        if (std::string broke = difference(convert_file(list, out, settings, v.version), without); !broke.empty())
            return std::string(v.name) + ": " + broke;
    return {};
}

}  // namespace kadrix::testing
