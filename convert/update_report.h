// The words of an update's report: what it kept, found and left out, line by line.
#pragma once

#include "convert/update.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kadrix {

/// Turns the bytes of a name or number field, up to its first zero (code
/// page 866), into the text shown to the person.
using FieldText = std::function<std::string(std::string_view field)>;

/// The lines that say what an update did, each whole ("kadrix: OUT: ...",
/// OUT being out_name as the messages spell it) without its line end: the
/// counts, then each old entry kept at the end, each board found by its
/// name with a new number, each found by its number with a new name, each
/// info kept as a password (never the info itself), the new boards, the
/// entries of the result, and a warning when boards with the user's data
/// lie past the entries Telix reads. old_directory and new_directory are the two
/// files' bytes, header first (the new header may still be unfinished); the
/// places in outcome are their entries. An entry without a name is named
/// by its place in the new directory.
std::vector<std::string> update_report_lines(const UpdateOutcome& outcome, std::span<const std::uint8_t> old_directory,
                                             std::span<const std::uint8_t> new_directory, std::string_view out_name,
                                             const FieldText& text);

}  // namespace kadrix
