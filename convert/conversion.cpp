// One conversion of a list's table into a directory, on bytes alone.
#include "convert/conversion.h"

#include "convert/dos_text_reader.h"
#include "convert/list_decoding.h"
#include "convert/list_line.h"
#include "convert/row_skip.h"
#include "text/text.h"

#include <string_view>

namespace kadrix {

namespace {

TableEnd end_of(Directory::Result r)
{
    return r == Directory::Result::too_many_entries ? TableEnd::too_many_entries : TableEnd::write_failed;
}

}  // namespace

TableOutcome convert_table(ByteSource& list, Directory& directory, const SettingsBlock& settings,
                           ProgressLine& progress)
{
    if (directory.write_header() != Directory::Result::ok)
        return {TableEnd::write_failed};
    directory.apply_settings(settings);

    ListDecoding decoded(list, true);  // a list in UTF-8 becomes code page 866
    DosTextReader reader(decoded);
    // Lines are looked at in place, trimmed, without being copied.
    std::string_view line;
    for (;;) {
        progress.before_read_of(reader);
        if (reader.read_line_text(line) == DosTextReader::Status::failed)
            return {TableEnd::read_failed};
        // Here the end of the input is tested before the marker.
        if (reader.at_end())
            return {TableEnd::no_table, decoded.starts_with_utf16_mark()};
        if (const std::string_view text = trimmed(line); !text.empty() && list_format::starts_table(byte_of(text[0])))
            break;
    }

    LineConverter converter(directory, settings);
    line = {};  // empty before the table's first read
    for (;;) {
        // Most rows of a big list can give no entry: whole lines of them
        // are passed over in the read buffer, where the reader stands at
        // the start of a line.
        const auto bytes = reader.buffered();
        reader.pass_over(skippable_rows(bytes.data(), bytes.size()));
        progress.before_read_of(reader);
        if (reader.read_line_text(line) == DosTextReader::Status::failed)
            return {TableEnd::read_failed};
        const std::string_view text = trimmed(line);
        // Here the end marker is tested before the end of the input.
        if (!text.empty() && list_format::ends_table(byte_of(text[0])))
            return {TableEnd::complete};
        if (reader.at_end())
            return {TableEnd::cut};
        const LineResult r = converter.process_list_line(text);
        if (r.result != Directory::Result::ok)
            return {end_of(r.result)};
        if (r.wrote)
            progress.show(directory.entry_count());
    }
}

}  // namespace kadrix
