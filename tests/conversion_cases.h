// The conversions that every layer runs, the in-process run control and the
// real binary alike: their fixture lists, the bytes they print and write,
// and the tables of cases.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kadrix::testing {

/// The progress texts "Written %d records\r" for each count, in order.
std::string progress(std::initializer_list<int> counts);
/// The progress texts for the counts 1 to n.
std::string progress_to(int n);

// ---- fixture lists in code page 866 ---------------------------------------

/// A table row: vertical box lines (0xB3) around the five columns.
std::string row(std::string_view name, std::string_view phone, std::string_view speed = "2400",
                std::string_view from = "21:00", std::string_view to = "09:00");

// The table's top (0xDA ... 0xBF), not a marker.
inline const std::string top_line = "\xDA\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xC4\xC4\xC2\xC4\xC4\xBF";
// A row divider (0xC3 ...), the table's start.
inline const std::string start_line = "\xC3\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xB4";
// The table's bottom (0xC0 ...), its end.
inline const std::string end_line = "\xC0\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xC4\xC4\xC1\xC4\xC4\xD9";

/// A whole list: a preamble with Cyrillic text, the table's top and column
/// heads, the start marker, the lines given, the end marker and a trailer;
/// every line ended by eol.
std::string list_with(const std::vector<std::string>& lines, std::string_view eol = "\r\n");

// ---- expected directory bytes, from the file format ------------------------

/// The line settings an entry carries; the defaults are the shipped ones.
struct LineSettings {
    std::uint8_t baud_index = 2, parity = 0, data_bits = 8, stop_bits = 1;
    std::uint8_t terminal = 1, protocol = 'Z', toggles = 0;
};

std::string header_bytes(std::uint16_t entry_total);
std::string entry_bytes(std::string_view name, std::string_view number, std::string_view info,
                        std::uint8_t dial_prefix_no, const LineSettings& line = {});
std::string separator_bytes();
std::string blank_bytes();

// ---- the rows used throughout ------------------------------------------------

/// A row and the entry it gives with the shipped settings: "Alpha BBS",
/// dialled locally.
const std::string& alpha_row();
const std::string& alpha_entry();
/// A row and its entry: "Far Board", dialled through the long-distance prefix.
const std::string& far_row();
const std::string& far_entry();

// ---- the tables of cases -------------------------------------------------------

/// A list converted into a new directory: the markers, the end of the input
/// and the reading rules of the list.
struct ListCase {
    const char* what;
    std::string list;
    int status;
    std::string out;        // all the run prints, the banner included
    std::string directory;  // the whole file; empty: no directory is made
};
std::vector<ListCase> list_cases();

/// What standard error says after a list that printed out and left
/// directory (both as a case expects them), the list and the directory
/// named list and out: the reason of a table not found or cut short.
std::string list_reason(const std::string& out, const std::string& directory, std::string_view list,
                        std::string_view out_name);

/// A command line run in a folder made by prepare_command_line_folder.
struct CommandLineCase {
    const char* what;
    std::vector<std::string> args;  // names relative to the folder
    int status;
    std::string out;       // all the run prints, the banner included
    bool converts;         // out.fon is written, from the list -C or in.lst
    std::string err = {};  // what the binary prints on standard error
};
std::vector<CommandLineCase> command_line_cases();

/// Writes the lists in.lst and -C and makes an empty folder taken in dir.
void prepare_command_line_folder(const std::filesystem::path& dir);
/// The directory that out.fon holds after a case that converts.
std::string command_line_directory();
/// Checks that the command-line cases left dir as prepared, out.fon aside:
/// the lists unchanged, taken empty, no file or folder made.
void expect_command_line_folder_kept(const std::filesystem::path& dir);

/// A list converted over an older, longer out.fon.
struct OldOutputCase {
    const char* what;
    std::string list;
    int status;
    std::string directory;  // the whole file after the run
};
/// The bytes of the older file.
std::string old_output();
std::vector<OldOutputCase> old_output_cases();

}  // namespace kadrix::testing
