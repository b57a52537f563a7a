// The conversions that every layer runs: fixtures, expected bytes, cases.
#include "conversion_cases.h"

#include "scratch.h"
#include "support.h"

#include "kadrix_version.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kadrix::testing {

namespace fs = std::filesystem;

// The text of the counter as it appears on standard output. Each count ends with a carriage return
// alone, so that on a terminal the next one overwrites it; callers add the final line feed
// themselves. With {1, 2} both counts are in the text, one after the other.
std::string progress(std::initializer_list<int> counts)
{
    std::string text;
    for (int n : counts)
        text += "Written " + std::to_string(n) + " records\r";
    return text;
}

// The same text for each count from 1 to n, for lists too long to write the counts out. It is
// empty when n is 0.
std::string progress_to(int n)
{
    std::string text;
    for (int i = 1; i <= n; ++i)
        text += "Written " + std::to_string(i) + " records\r";
    return text;
}

// ---- fixture lists -------------------------------------------------------------

std::string row(std::string_view name, std::string_view phone, std::string_view speed, std::string_view from,
                std::string_view to)
{
    // Byte 0xB3 is the vertical bar of code page 866. Five columns give six bars, with one blank
    // on each side of a column's text.
    const std::string v = "\xB3";
    std::string text = v;
    for (std::string_view column : {name, phone, speed, from, to})
        text.append(" ").append(column).append(" ").append(v);
    return text;
}

// Wraps the given lines in a complete list. The column headings stand before the start marker, so
// they are never taken for a row, and the last line comes after the end marker. The chosen line
// end follows each line, the last one too; cases about a missing line end therefore build their
// text by hand.
std::string list_with(const std::vector<std::string>& lines, std::string_view eol)
{
    // "Список BBS" (a list of boards), as a preamble line in code page 866.
    std::vector<std::string> all = {"\x91\xAF\xA8\xE1\xAE\xAA BBS", "", top_line,
                                    row("\x8D\xA0\xA7\xA2\xA0\xAD\xA8\xA5", "Phone", "Baud", "From", "To")};
    // From here to the end marker is the table itself: only lines between the two markers can
    // become entries.
    all.push_back(start_line);
    all.insert(all.end(), lines.begin(), lines.end());
    all.push_back(end_line);
    all.push_back("\x8A\xAE\xAD\xA5\xE6");  // "Конец"
    std::string text;
    for (const std::string& line : all)
        text.append(line).append(eol);
    return text;
}

// ---- expected directory bytes ----------------------------------------------------

namespace {

// Writes exactly width bytes: longer text is cut with no zero after it, shorter text is filled up
// with zeros. The string must already reach to at + width, because indexing does not make it grow.
void put_field(std::string& to, std::size_t at, std::size_t width, std::string_view text)
{
    for (std::size_t i = 0; i < width; ++i)
        to[at + i] = i < text.size() ? text[i] : '\0';
}

}  // namespace

// A directory starts with 64 bytes, zero except for the fixed ones at the start and the entry
// count.
std::string header_bytes(std::uint16_t entry_total)
{
    std::string h(64, '\0');
    h[0] = '\x1A';
    h[1] = '\x29';
    h[2] = '\x2B';
    h[3] = '\x2E';
    h[4] = 1;
    // The count is stored low byte first whatever the machine's own order: 258 is 0x0102 and gives
    // 2 in byte 6 and 1 in byte 7.
    h[6] = static_cast<char>(entry_total & 0xFF);
    h[7] = static_cast<char>(entry_total >> 8);
    return h;
}

// An entry is 86 bytes, so a directory of n entries has 64 + 86 * n. The fields meet without gaps
// where they can be checked by sum: the name's 25 bytes and the number's 17 end at byte 42, where
// the line settings begin, and the 14 bytes of info from 72 end the entry. Bytes that are not set
// here stay zero, and the tests expect them to be.
std::string entry_bytes(std::string_view name, std::string_view number, std::string_view info,
                        std::uint8_t dial_prefix_no, const LineSettings& line)
{
    std::string e(86, '\0');
    put_field(e, 0, 25, name);
    put_field(e, 25, 17, number);
    e[42] = static_cast<char>(line.baud_index);
    e[43] = static_cast<char>(line.parity);
    e[44] = static_cast<char>(line.data_bits);
    e[45] = static_cast<char>(line.stop_bits);
    // These six bytes hold blanks, not zeros, even in a blank entry.
    for (std::size_t i = 58; i < 64; ++i)
        e[i] = ' ';
    e[66] = static_cast<char>(line.terminal);
    e[67] = static_cast<char>(line.protocol);
    e[68] = static_cast<char>(line.toggles);
    e[71] = static_cast<char>(dial_prefix_no);
    put_field(e, 72, 14, info);
    return e;
}

// The stars fill both fields to their full width, so neither has a zero byte at its end.
std::string separator_bytes() { return entry_bytes(std::string(25, '*'), std::string(17, '*'), "", 1); }

// Blank means no text: the line settings, the six blanks and the prefix number are still there, so
// this is not a run of 86 zeros.
std::string blank_bytes() { return entry_bytes("", "", "", 1); }

// ---- the rows used throughout ------------------------------------------------

const std::string& alpha_row()
{
    // Built at the first call and then shared by reference, so it is ready whenever it is asked
    // for, whatever the order in which the test files' own statics are set up.
    static const std::string text = row("Alpha BBS", "095-123-4567", "2400", "21:00", "09:00");
    return text;
}

const std::string& alpha_entry()
{
    // What the alpha row must become with the shipped settings: the local code 095 is taken off
    // and the hyphens go, so 095-123-4567 is stored as 1234567. The hours lose their minutes but
    // keep a leading zero: 21:00 and 09:00 give "21, 09".
    static const std::string bytes = entry_bytes("Alpha BBS", "1234567", "21, 09", 1);
    return bytes;
}

const std::string& far_row()
{
    // The counterpart to the alpha row: a code other than the local one, in brackets, and hours
    // written with a dot and without a leading zero.
    static const std::string text = row("Far Board", "(812) 315-1701", "14400", "9.00", "18.00");
    return text;
}

const std::string& far_entry()
{
    // Code 812 is not the local one, so the number keeps it and gets the long-distance prefix 8W
    // in front: 8W + 812 + 3151701. The line settings are the defaults, as in the alpha entry,
    // although the rows give 14400 and 2400: the speed column does not show in the expected bytes.
    static const std::string bytes = entry_bytes("Far Board", "8W8123151701", "9, 18", 1);
    return bytes;
}

// ---- the tables of cases -------------------------------------------------------

std::vector<ListCase> list_cases()
{
    // The pieces below are shared by many rows. The names done1, dir1 and the like go by the
    // number of entries converted, so a row's output and its directory should normally carry the
    // same number.
    const std::string& alpha = alpha_row();
    const std::string& far = far_row();
    const std::string crlf = "\r\n";
    const std::string start = start_line + crlf;
    const std::string end = end_line + crlf;
    const std::string done1 = banner + progress({1}) + "\n";
    const std::string done2 = banner + progress({1, 2}) + "\n";
    const std::string not_found = banner + "Can not find BBS phones information\n\n\n";
    // A header that counts no entries: what is left when the table was reached but no row was
    // converted. It differs from none, which stands for no file at all.
    const std::string dir0 = header_bytes(0);
    const std::string dir1 = header_bytes(1) + alpha_entry();
    const std::string dir2 = header_bytes(2) + alpha_entry() + far_entry();
    const std::string none;  // no directory is made when the table is never reached
    // A row whose first 254 bytes end with a stray Q in an unused column, so
    // that a piece one byte shorter or longer would change what is converted.
    std::string padded = alpha;
    // Blanks up to byte 253 and then the Q make 254. In the case below the far row follows on the
    // same line: with pieces of 253 bytes the Q would lead the second piece, and with 255 the far
    // row's first bar would be lost to the first piece. Either way the far row would not be read
    // as it should.
    padded.resize(253, ' ');
    padded += "Q";
    // Checks the fixture itself, as the case proves nothing at another length. It is EXPECT
    // because ASSERT can only be used in functions that return void.
    EXPECT_EQ(padded.size(), 254u);
    // The same with carriage returns in it, which are dropped before counting.
    std::string padded_cr = padded;
    // The text is now 264 bytes long but 254 once the ten carriage returns are dropped, so the
    // pieces must split at the same place as before.
    padded_cr.insert(100, "\r\r\r\r\r\r\r\r\r\r");
    // A line of exactly 254 bytes fills one read without meeting the end of
    // the list, even when the list ends right after it.
    auto exactly = [](std::string text, std::size_t n) {
        // Pads with blanks up to n. The text must not be longer than n, or it would be cut
        // instead.
        text.resize(n, ' ');
        return text;
    };

    // Each row gives a name, the list, the exit status, standard output and the directory's bytes.
    // A list cut short still leaves a valid directory with the rows before the cut, though the
    // status is 1. A last line without a line end is dropped when it is shorter than a full piece,
    // so 253 bytes are lost and 254 are used; the end marker is the exception and counts even
    // then. With 255 bytes of x before the start marker, the second piece begins with an x and the
    // marker is not seen.
    return {
        {"a whole list", list_with({alpha, far}), 0, done2, dir2},
        {"two rows alike make two entries", "Intro\r\n" + start + alpha + crlf + alpha + crlf + end + "after\r\n", 0,
         done2, header_bytes(2) + alpha_entry() + alpha_entry()},
        {"lines ended by a line feed alone", list_with({alpha, far}, "\n"), 0, done2, dir2},
        {"carriage returns anywhere are dropped",
         list_with({"\xB3 Al\rpha BBS \xB3 095-123\r-4567 \xB3 2400 \xB3 21:00 \xB3 09:00 \xB3\r", far}, "\r\r\n"), 0,
         done2, dir2},
        {"no start marker", "Intro\r\n" + alpha + crlf + end, 1, not_found, none},
        {"an empty list", "", 1, not_found, none},
        {"end of the list before the end marker", "Intro\r\n" + start + alpha + crlf + far + crlf, 1,
         banner + progress({1, 2}) + "Input file is corrupt\n\n", dir2},
        {"end marker without a line end", start + alpha + crlf + end_line, 0, done1, dir1},
        {"short markers, the end one without a line end", "\xC3\xC4\xC4\xB4\r\n" + alpha + crlf + "\xC0\xC4", 0, done1,
         dir1},
        {"start marker as the last line without a line end", "Intro\r\n" + start_line, 1, not_found, none},
        {"a short start marker as the last line", "x\n\xC3\xC4", 1, not_found, none},
        {"last row without a line end is not converted", start + alpha + crlf + far, 1,
         banner + progress({1}) + "Input file is corrupt\n\n", dir1},
        {"leading blanks before the markers", " \t " + start + alpha + crlf + "   \t" + end, 0, done1, dir1},
        {"the list ends right after the start marker", "Intro\r\n" + start, 1, banner + "Input file is corrupt\n\n",
         dir0},
        {"rows before the start marker are not converted", far + crlf + start + alpha + crlf + end, 0, done1, dir1},
        {"dividers and other lines inside the table are ignored",
         start + start + top_line + crlf + alpha + crlf + start + "Text\r\n" + crlf + end, 0, done1, dir1},
        {"0x1A ends the list inside the table", start + alpha + crlf + "\x1A" + far + crlf + end, 1,
         banner + progress({1}) + "Input file is corrupt\n\n", dir1},
        {"0x1A inside a row ends the list there", start + alpha + crlf + "\xB3 Far\x1A" + crlf + end, 1,
         banner + progress({1}) + "Input file is corrupt\n\n", dir1},
        {"0x1A before the start marker", "Intro\x1A\r\n" + list_with({alpha}), 1, not_found, none},
        {"0x1A after the end marker changes nothing", start + alpha + crlf + end_line + "\x1A garbage", 0, done1, dir1},
        {"a long line is read in pieces of 254 bytes", start + padded + far + crlf + end, 0, done2, dir2},
        {"carriage returns do not count in a piece", start + padded_cr + far + crlf + end, 0, done2, dir2},
        {"a start marker of 254 bytes ending the list is found", "Intro\r\n" + exactly(start_line, 254), 1,
         banner + "Input file is corrupt\n\n", dir0},
        {"a start marker of 253 bytes ending the list is not", "Intro\r\n" + exactly(start_line, 253), 1, not_found,
         none},
        {"a last row of 254 bytes without a line end is converted", start + exactly(alpha, 254), 1,
         banner + progress({1}) + "Input file is corrupt\n\n", dir1},
        {"a last row of 253 bytes without a line end is not", start + exactly(alpha, 253), 1,
         banner + "Input file is corrupt\n\n", dir0},
        {"a start marker in a long line's second piece", std::string(254, 'x') + start + alpha + crlf + end, 0, done1,
         dir1},
        {"a start marker one byte later is not one", std::string(255, 'x') + start + alpha + crlf + end, 1, not_found,
         none},
        {"a zero byte ends a row's text",
         start + "\xB3 Alpha BBS \xB3 095-123-4567" + std::string(1, '\0') + " \xB3 2400 \xB3 21:00 \xB3" + crlf + end,
         0, done1, header_bytes(1) + entry_bytes("Alpha BBS", "1234567", "None, None", 1)},
        {"a zero byte before the end marker hides it", start + std::string(1, '\0') + end + alpha + crlf + end, 0,
         done1, dir1},
        {"a zero byte before the start marker hides it", "Intro" + std::string(1, '\0') + start + alpha + crlf + end, 1,
         not_found, none},
    };
}

// Works out the expected line on standard error from a case's other results, so the table needs no
// column for it. The name of the list and of the directory are passed in because they depend on
// how the caller ran the conversion.
std::string list_reason(const std::string& out, const std::string& directory, std::string_view list,
                        std::string_view out_name)
{
    // Copied into strings because the messages are joined with +, which does not take a
    // string_view.
    const std::string name(list), dir(out_name);
    // Only the end of the output is compared, since a banner and any number of counts may stand
    // before it.
    if (out.ends_with("Can not find BBS phones information\n\n\n"))
        return "kadrix: " + name + ": no table (no line starting with byte 0xC3)\n";
    // The number of entries follows from the directory's size: 236 bytes less the header's 64 are
    // 172, and 172 / 86 gives 2. The directory must hold at least its header, as it does in the
    // cases that end with this message; a shorter one would make the unsigned subtraction wrap.
    if (out.ends_with("Input file is corrupt\n\n"))
        return "kadrix: " + name + ": ends before its table does; " + dir + " holds the " +
               std::to_string((directory.size() - 64) / 86) + " entries before the cut\n";
    // A list converted to its end has nothing to explain on standard error.
    return "";
}

// Rows of arguments with the exit status, standard output, whether out.fon is made, and standard
// error. They rely on the folder set up by prepare_command_line_folder and on names relative to
// it. Status 0 does not imply a new file: the dry run succeeds, prints its count and leaves
// nothing behind.
std::vector<CommandLineCase> command_line_cases()
{
    const std::string cannot_open_input = banner + "Can not open input file.\n\n\n";
    const std::string cannot_open_output = banner + "Can not open output file.\n\n\n";
    // A wrong command line prints the usage on standard output and one reason on standard error;
    // with no argument there is no reason to give. Where several things are wrong, the row also
    // fixes which one is named: --no-backup --dry-run with two names complains of --dry-run, as
    // --no-backup is allowed without --update. The reasons for files that cannot be opened are the
    // system's own English texts, so these rows depend on that wording.
    return {
        {"no argument", {}, 1, banner + usage, false, ""},
        {"one file name", {"in.lst"}, 1, banner + usage, false, "kadrix: in.lst: the directory file is missing\n"},
        {"one other switch", {"/X"}, 1, banner + usage, false, "kadrix: /X: unknown option\n"},
        {"--help", {"--help"}, 0, banner + help, false, ""},
        {"-h", {"-h"}, 0, banner + help, false, ""},
        {"/?", {"/?"}, 0, banner + help, false, ""},
        {"--version", {"--version"}, 0, banner + "kadrix " KADRIX_VERSION "\n", false, ""},
        {"upper-case -H is no option", {"-H"}, 1, banner + usage, false, "kadrix: -H: unknown option\n"},
        {"--HELP is no option", {"--HELP"}, 1, banner + usage, false, "kadrix: --HELP: unknown option\n"},
        {"--help with another word prints the usage",
         {"--help", "out.fon"},
         1,
         banner + usage,
         false,
         "kadrix: --help takes no other word\n"},
        {"--version with another word prints the usage",
         {"--version", "out.fon"},
         1,
         banner + usage,
         false,
         "kadrix: --version takes no other word\n"},
        {"/? with other words prints the usage",
         {"/?", "in.lst", "out.fon"},
         1,
         banner + usage,
         false,
         "kadrix: /? takes no other word\n"},
        {"/C with another argument converts a list named /C",
         {"/C", "extra"},
         1,
         cannot_open_input,
         false,
         "kadrix: /C: No such file or directory\n"},
        {"-C with another argument converts the file -C",
         {"-C", "out.fon"},
         0,
         banner + progress({1}) + "\n",
         true,
         ""},
        // A wildcard the shell expanded into three names or more.
        {"three names print the usage",
         {"in.lst", "out.fon", "third"},
         1,
         banner + usage,
         false,
         "kadrix: third: one name too many\n"},
        {"four arguments print the usage",
         {"in.lst", "out.fon", "third", "/C"},
         1,
         banner + usage,
         false,
         "kadrix: third: one name too many\n"},
        {"/C with two more arguments prints the usage",
         {"/C", "in.lst", "out.fon"},
         1,
         banner + usage,
         false,
         "kadrix: out.fon: one name too many\n"},
        {"an unknown option before two names prints the usage",
         {"--nobackup", "in.lst", "out.fon"},
         1,
         banner + usage,
         false,
         "kadrix: --nobackup: unknown option\n"},
        // The update's options come first, each once, with exactly two names
        // after them.
        {"--update alone prints the usage",
         {"--update"},
         1,
         banner + usage,
         false,
         "kadrix: a list and a directory file are needed\n"},
        {"--update with one name prints the usage",
         {"--update", "in.lst"},
         1,
         banner + usage,
         false,
         "kadrix: in.lst: the directory file is missing\n"},
        {"/u with one name prints the usage",
         {"/u", "out.fon"},
         1,
         banner + usage,
         false,
         "kadrix: out.fon: the directory file is missing\n"},
        {"-U with three names prints the usage",
         {"-U", "in.lst", "out.fon", "third"},
         1,
         banner + usage,
         false,
         "kadrix: third: one name too many\n"},
        {"--update after the names prints the usage",
         {"in.lst", "out.fon", "--update"},
         1,
         banner + usage,
         false,
         "kadrix: --update: options come before the two names\n"},
        {"--update twice prints the usage",
         {"--update", "-U", "in.lst", "out.fon"},
         1,
         banner + usage,
         false,
         "kadrix: -U: given twice\n"},
        {"--dry-run without --update prints the usage",
         {"--dry-run", "in.lst", "out.fon"},
         1,
         banner + usage,
         false,
         "kadrix: --dry-run: only with --update\n"},
        {"--dry-run alone prints the usage",
         {"--dry-run"},
         1,
         banner + usage,
         false,
         "kadrix: --dry-run: only with --update\n"},
        {"--dry-run with --no-backup and no --update prints the usage",
         {"--no-backup", "--dry-run", "in.lst", "out.fon"},
         1,
         banner + usage,
         false,
         "kadrix: --dry-run: only with --update\n"},
        {"--dry-run twice prints the usage",
         {"--update", "--dry-run", "--dry-run", "in.lst", "out.fon"},
         1,
         banner + usage,
         false,
         "kadrix: --dry-run: given twice\n"},
        {"--no-backup twice prints the usage",
         {"--no-backup", "--update", "--no-backup", "in.lst", "out.fon"},
         1,
         banner + usage,
         false,
         "kadrix: --no-backup: given twice\n"},
        {"--dry-run after the names prints the usage",
         {"--update", "in.lst", "out.fon", "--dry-run"},
         1,
         banner + usage,
         false,
         "kadrix: --dry-run: options come before the two names\n"},
        {"--no-backup after the names prints the usage",
         {"in.lst", "out.fon", "--no-backup"},
         1,
         banner + usage,
         false,
         "kadrix: --no-backup: options come before the two names\n"},
        {"--no-backup with one name prints the usage",
         {"--no-backup", "in.lst"},
         1,
         banner + usage,
         false,
         "kadrix: in.lst: the directory file is missing\n"},
        {"--no-backup before two names converts",
         {"--no-backup", "in.lst", "out.fon"},
         0,
         banner + progress({1}) + "\n",
         true,
         ""},
        {"--no-backup and --dry-run after --update, in any order, update",
         {"--no-backup", "--dry-run", "--update", "in.lst", "out.fon"},
         0,
         banner + progress({1}) + "\n",
         false,
         "kadrix: out.fon: no such directory: the update would make a new one\n"},
        {"--Update of a missing directory converts",
         {"--Update", "in.lst", "out.fon"},
         0,
         banner + progress({1}) + "\n",
         true,
         "kadrix: out.fon: no such directory, nothing to update: a new one is made\n"},
        {"/U of a missing directory converts",
         {"/U", "in.lst", "out.fon"},
         0,
         banner + progress({1}) + "\n",
         true,
         "kadrix: out.fon: no such directory, nothing to update: a new one is made\n"},
        // Files that cannot be opened: no directory is made, and standard
        // error tells the system's reason.
        {"a missing list",
         {"missing.lst", "out.fon"},
         1,
         cannot_open_input,
         false,
         "kadrix: missing.lst: No such file or directory\n"},
        {"an output in a missing folder",
         {"in.lst", "no/such/out.fon"},
         1,
         cannot_open_output,
         false,
         "kadrix: no/such/out.fon: No such file or directory\n"},
        // Nothing is said of a new directory that cannot be made.
        {"an update of a directory in a missing folder",
         {"--update", "in.lst", "no/such/out.fon"},
         1,
         cannot_open_output,
         false,
         "kadrix: no/such/out.fon: No such file or directory\n"},
        {"a dry run of an update of a directory in a missing folder",
         {"--update", "--dry-run", "in.lst", "no/such/out.fon"},
         1,
         cannot_open_output,
         false,
         "kadrix: no/such/out.fon: No such file or directory\n"},
        {"an update of a directory below a file",
         {"-U", "in.lst", "in.lst/out.fon"},
         1,
         cannot_open_output,
         false,
         "kadrix: in.lst/out.fon: Not a directory\n"},
        {"an output that is a folder",
         {"in.lst", "taken"},
         1,
         cannot_open_output,
         false,
         "kadrix: taken: Is a directory\n"},
        {"an output below a file",
         {"in.lst", "in.lst/out.fon"},
         1,
         cannot_open_output,
         false,
         "kadrix: in.lst/out.fon: Not a directory\n"},
        {"an empty output name", {"in.lst", ""}, 1, cannot_open_output, false, "kadrix: : No such file or directory\n"},
    };
}

// Makes what the command line cases expect to find: two lists with the same single row and an
// empty folder. A failed ASSERT leaves only this function, so a caller that must not go on has to
// check for the failure itself.
void prepare_command_line_folder(const fs::path& dir)
{
    // The name is absolute, so the program would look for it in the root folder and not in the one
    // prepared here.
    ASSERT_FALSE(fs::exists("/C")) << "a file /C would change what '/C extra' converts";
    // The name looks like an option on purpose: the case "-C out.fon" must open it as a list.
    ASSERT_TRUE(write_whole_file((dir / "-C").string(), list_with({alpha_row()})));
    ASSERT_TRUE(write_whole_file((dir / "in.lst").string(), list_with({alpha_row()})));
    // The result is false if the folder is already there, so the function needs a fresh directory
    // each time.
    ASSERT_TRUE(fs::create_directory(dir / "taken"));
}

// One result serves all the cases that make a directory, because -C and in.lst hold the same list.
// It is 64 + 86 = 150 bytes long.
std::string command_line_directory() { return header_bytes(1) + alpha_entry(); }

// To be called after a run: apart from out.fon, the folder must hold just what was prepared,
// unchanged. Comparing the complete list of names also finds a stray temporary or backup file,
// which checking the three known names would miss.
void expect_command_line_folder_kept(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "out.fon")
            names.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared with the fixed list.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"-C", "in.lst", "taken"}));
    EXPECT_TRUE(fs::is_empty(dir / "taken"));
    // Compared inside EXPECT_TRUE so that a failure prints the short message and not both lists
    // with their code page 866 bytes.
    EXPECT_TRUE(read_whole_file((dir / "-C").string()) == list_with({alpha_row()})) << "the list -C was changed";
    EXPECT_TRUE(read_whole_file((dir / "in.lst").string()) == list_with({alpha_row()}))
        << "the list in.lst was changed";
}

// Longer than any directory expected in the cases below, the largest of which has 64 + 4 * 86 =
// 408 bytes. If a new directory were written over the old file without shortening it, the 0xEE
// bytes would show behind the entries.
std::string old_output() { return std::string(5000, '\xEE'); }

// Lists converted onto an output file that already exists, with the exit status and the bytes the
// file must hold afterwards. The turning point is the start marker: once it is found the old
// contents are replaced, even when the list then proves to be cut short and the status is 1.
std::vector<OldOutputCase> old_output_cases()
{
    const std::string& alpha = alpha_row();
    // The last row shows that entries and list rows need not match in number: a single heading row
    // becomes four entries, the heading between two separators and a blank one after them, and the
    // header counts all four.
    return {
        {"complete", list_with({alpha, far_row()}), 0, header_bytes(2) + alpha_entry() + far_entry()},
        {"one entry", list_with({alpha}), 0, header_bytes(1) + alpha_entry()},
        {"no entries", list_with({}), 0, header_bytes(0)},
        // The table is never reached: the old file stays as it was.
        {"no start marker", "Intro\r\n", 1, old_output()},
        {"corrupt", start_line + "\r\n" + alpha + "\r\n", 1, header_bytes(1) + alpha_entry()},
        {"a heading first", list_with({row("Head", "X")}), 0,
         header_bytes(4) + separator_bytes() + entry_bytes("Head", "X", "", 1) + separator_bytes() + blank_bytes()},
    };
}

}  // namespace kadrix::testing
