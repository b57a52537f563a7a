// The formats of kadrix-show for other programs: records of named values
// written as CSV (RFC 4180) or JSON (RFC 8259).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kadrix::show {

/// A value of a record: none (JSON null, an empty CSV cell), a number, a
/// truth value, or a text already in UTF-8.
using Value = std::variant<std::monostate, std::int64_t, bool, std::string>;

/// The named values of one record, in the order they are written.
using Record = std::vector<std::pair<std::string_view, Value>>;

/// The CSV line of the record's names, ended by CR LF.
std::string csv_header(const Record& record);

/// The CSV line of the record's values, ended by CR LF. A cell is quoted
/// when it holds a quote (doubled inside), a comma, a line end or any other
/// control character.
std::string csv_row(const Record& record);

/// The record as one JSON object on one line: {"name": value, ...}.
std::string json_object(const Record& record);

}  // namespace kadrix::show
