// The formats of kadrix-show for other programs: CSV and JSON.
#include "tools/show_formats.h"

#include "text/text.h"

#include <algorithm>

namespace kadrix::show {

namespace {

// Turns a record into one CSV line or one JSON object, returned as a string. Both CSV functions
// share one line builder and differ in the cell function they hand it, which picks the field's
// name or its value. The type held by the variant decides how a value is written, and no state is
// kept between calls.
bool is_control(char c) { return kadrix::is_control(kadrix::byte_of(c)); }

std::string csv_cell(const Value& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    if (const auto* truth = std::get_if<bool>(&value))
        return *truth ? "true" : "false";
    const auto* text = std::get_if<std::string>(&value);
    // Numbers and truth values have returned by now, so a null pointer here means the empty
    // alternative.
    if (!text)
        return {};
    if (std::none_of(text->begin(), text->end(), [](char c) { return c == '"' || c == ',' || is_control(c); }))
        return *text;
    std::string out = "\"";
    // Doubles each inner quote: a"b comes out as "a""b".
    for (char c : *text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string json_value(const Value& value)
{
    if (const auto* number = std::get_if<std::int64_t>(&value))
        return std::to_string(*number);
    if (const auto* truth = std::get_if<bool>(&value))
        return *truth ? "true" : "false";
    if (const auto* text = std::get_if<std::string>(&value))
        return json_string(*text);
    return "null";
}

template <class Cell> std::string csv_line(const Record& record, Cell cell)
{
    std::string out;
    for (const auto& field : record) {
        if (!out.empty())
            out += ',';
        out += cell(field);
    }
    return out + "\r\n";
}

}  // namespace

std::string csv_header(const Record& record)
{
    // Value has no string_view alternative, so the name is copied into a string; names thus get
    // the same quoting as texts.
    return csv_line(record, [](const auto& field) { return csv_cell(std::string(field.first)); });
}

std::string csv_row(const Record& record)
{
    return csv_line(record, [](const auto& field) { return csv_cell(field.second); });
}

std::string json_object(const Record& record)
{
    std::string out = "{";
    for (const auto& [name, value] : record) {
        // The opening brace counts as one character, so a greater size means a member is already
        // written.
        if (out.size() > 1)
            out += ", ";
        out += json_string(name) + ": " + json_value(value);
    }
    return out + "}";
}

}  // namespace kadrix::show
