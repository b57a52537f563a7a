// Row conversion: one line of the list's table into directory entries.
#include "convert/list_line.h"

#include "convert/phone.h"
#include "text/byte_scan.h"
#include "text/text.h"

#include <algorithm>

namespace kadrix {

namespace {

using list_format::is_column_separator;

// A column as the row conversion keeps it: its first 50 bytes, trimmed.
std::string_view column_text(std::string_view column) { return trimmed(column.substr(0, column_width)); }

// The offset of the first column separator in row from pos on, or the size
// of row. Columns are long runs of plain bytes, passed over a word at a time.
std::size_t find_separator(std::string_view row, std::size_t pos)
{
    return find_first_in(row, pos, EitherByte{list_format::box_vertical, list_format::bar});
}

bool contains_digit(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string_view next_column(std::string_view row, std::size_t& pos)
{
    while (pos < row.size() && is_column_separator(byte_of(row[pos])))
        ++pos;
    std::size_t start = pos;
    pos = find_separator(row, pos);
    return row.substr(start, pos - start);
}

void collapse_blanks(std::string& text)
{
    // Most names have no run of two blanks: nothing moves before the first.
    std::size_t out = 0;
    while (out + 1 < text.size() && !(is_blank(byte_of(text[out])) && is_blank(byte_of(text[out + 1]))))
        ++out;
    if (out + 1 >= text.size())
        return;
    bool after_blank = false;
    for (std::size_t i = out; i < text.size(); ++i) {
        const char c = text[i];
        const bool blank = is_blank(byte_of(c));
        if (!(blank && after_blank))
            text[out++] = c;
        after_blank = blank;
    }
    text.resize(out);
}

void strip_pseudographics(std::string& text)
{
    std::erase_if(text, [](char c) {
        std::uint8_t b = byte_of(c);
        return b < 0x20 || (b >= 0xB0 && b <= 0xDF) || b >= 0xF0;
    });
}

void remove_all(std::string& text, std::string_view pattern)
{
    if (pattern.empty())
        return;
    for (auto at = text.find(pattern); at != std::string::npos; at = text.find(pattern))
        text.erase(at, pattern.size());
}

void normalise_hours(std::string& text)
{
    if (!contains_digit(text))
        text.assign("None");
    remove_all(text, ":00");
    remove_all(text, ".00");
}

LineConverter::LineConverter(Directory& directory, const SettingsBlock& settings)
    : directory_(directory), settings_(settings)
{
    for (std::string* s : {&name_, &phone_, &hours_from_, &hours_to_})
        s->reserve(column_width + 16);
    // The phone may grow by the long-distance text; hours join two columns.
    phone_.reserve(column_width + dial_text_width + 16);
    hours_.reserve(2 * column_width + 2);
}

LineResult LineConverter::process_list_line(std::string_view line)
{
    if (line.empty() || !list_format::starts_row(byte_of(line[0])))
        return {};

    // The row without its marker, trimmed: a blank first cell vanishes here,
    // which moves every later column one place to the left.
    std::string_view row = trimmed(line.substr(1));

    // Most rows of a big list are ignored, so the columns are looked at in
    // place and split only as far as needed; copies are made for rows that
    // give entries. Trimming cannot change whether a column is blank, nor
    // which letters and digits it holds, so the decisions come before it.
    std::size_t pos = 0;
    std::string_view name = next_column(row, pos).substr(0, column_width);
    if (std::all_of(name.begin(), name.end(), [](char c) { return is_blank(byte_of(c)); }))
        return {};
    std::string_view phone = next_column(row, pos).substr(0, column_width);
    // The phone is upper-cased below, so an x of either case makes a heading.
    const bool heading =
        std::any_of(phone.begin(), phone.end(), [](char c) { return list_format::is_heading_mark(byte_of(c)); });
    if (!heading && !has_dial_char(phone))
        return {};

    name_.assign(trimmed(name));
    collapse_blanks(name_);
    phone_.assign(trimmed(phone));
    upper_ascii(phone_);

    Directory::Result result;
    if (heading) {
        strip_pseudographics(name_);
        trim_blanks(name_);
        result = directory_.write_heading_group(name_, phone_);
    } else {
        next_column(row, pos);  // the third column is not used
        hours_from_.assign(column_text(next_column(row, pos)));
        hours_to_.assign(column_text(next_column(row, pos)));
        normalise_hours(hours_from_);
        normalise_hours(hours_to_);
        hours_.assign(hours_from_).append(", ").append(hours_to_);
        std::uint8_t prefix = rewrite_phone(phone_, settings_);
        result = directory_.write_phone_entry(name_, phone_, hours_, prefix);
    }
    return {result, result == Directory::Result::ok};
}

}  // namespace kadrix
