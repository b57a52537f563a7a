// Writes a large, realistic board list for the benchmarks, always the same bytes.
//
//   make_list [--digits | --compact | --narrow | --shape=nul|cr|long|eof] BOARDS TARGET_BYTES OUTPUT
//
// The table holds BOARDS boards in sections (a heading row with the phone
// 'xxx-xxxx' opens each), in code page 866 with DOS line ends. When
// TARGET_BYTES is above the size of that table, rows the converter reads and
// ignores (dividers, boards whose phone is 'none', rows of separators) are
// spread through it until the file reaches about TARGET_BYTES.
//
// --digits: the ignored boards carry digits in their name, speed and hour
//   columns, and one ignored row in 200 is replaced by a board with an empty
//   name and a real number (which the converter reads with its columns moved
//   one place to the left, so it gives an entry: name the number, phone the
//   speed).
// --compact: rows of 40 to 60 bytes in three columns (name, phone, hours),
//   unevenly padded; of the ignored rows a quarter dividers, two thirds
//   boards whose phone is 'none', the rest blank.
// --narrow: the six columns of the table in rows of about 56 bytes; the
//   ignored rows are boards whose phone is 'none' and rows of empty cells,
//   all 56 bytes.
// --shape=S: the filler between the boards is not rows but one of the
//   shapes that the reading rules treat byte by byte: nul, runs of zero
//   bytes each ended by CR LF; cr, runs of carriage returns each ended by a
//   line feed; long, lines of 1 MiB (a row of separators repeated) inside the
//   table; eof, plain rows with the table cut short by 0x1A at the end of the
//   file, with no end marker.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Code page 866: box drawing and Cyrillic letters.
constexpr char v = '\xB3';         // vertical line
constexpr char h = '\xC4';         // horizontal line
constexpr char double_h = '\xCD';  // double horizontal line

// Column widths of the table, between the vertical lines, and of the narrow
// variant's (56 bytes a row with the line end).
constexpr int wide_widths[] = {27, 18, 7, 7, 7, 22};
constexpr int narrow_widths[] = {14, 10, 6, 5, 5, 7};
static_assert(std::size(wide_widths) == std::size(narrow_widths));
const int* widths = wide_widths;
constexpr std::size_t columns = std::size(wide_widths);

// Fixed seed and a generator whose sequence the language fixes: the file is
// the same on every machine.
std::mt19937 random_bits(19960312);

unsigned pick(unsigned n) { return static_cast<unsigned>(random_bits() % n); }

template <typename T, std::size_t N> const T& pick_of(const T (&items)[N]) { return items[pick(N)]; }

// Cyrillic words in code page 866, and Latin ones.
const std::string_view words[] = {
    "\x8C\xA5\xE2\xE0\xAE",          // Metro
    "\x91\xA5\xA2\xA5\xE0",          // North
    "\x8F\xAE\xE0\xE2",              // Port
    "\x84\xAE\xAC",                  // Home
    "\x91\xE2\xA0\xE2\xA8\xAE\xAD",  // Station
    "Alpha",
    "Omega",
    "Fido",
    "Point",
    "Modem",
    "Hacker",
    "Lair",
    "Cave",
    "Club",
    "Net",
    "Castle",
    "Tower",
    "Zone",
    "Link",
    "Matrix",
    "Hub",
    "Dream",
    "Storm",
    "Night",
    "Line",
};
const std::string_view cities[] = {
    "\x8C\xAE\xE1\xAA\xA2\xA0",                                   // Moscow
    "\x91\xA0\xAD\xAA\xE2-\x8F\xA5\xE2\xA5\xE0\xA1\xE3\xE0\xA3",  // St Petersburg
    "\x8A\xA8\xA5\xA2",                                           // Kiev
    "\x8C\xA8\xAD\xE1\xAA",                                       // Minsk
    "Novosibirsk",
    "Ekaterinburg",
    "Samara",
    "Kazan",
    "Omsk",
    "Riga",
    "Tallinn",
    "Vilnius",
};
const std::string_view speeds[] = {"2400", "9600", "14400", "16800", "19200", "28800"};
const std::string_view hours[] = {"00:00", "21:00", "22:00", "23:00", "9.00", "8:30", "07:00", "24:00", "-", "ZMH"};
const std::string_view areas[] = {"095", "812", "044", "0172", "383", "343", "846", "843"};

void pad_to(std::string& s, std::size_t start, int width)
{
    while (s.size() - start < static_cast<std::size_t>(width))
        s.push_back(' ');
}

// A row of cells, each padded to its column's width; with fit, each is cut
// to it too.
void put_cells(std::string& out, const std::vector<std::string>& cells, bool fit = false)
{
    out.push_back(v);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::size_t start = out.size();
        out.push_back(' ');
        out.append(fit ? cells[i].substr(0, static_cast<std::size_t>(widths[i] - 1)) : cells[i]);
        pad_to(out, start, widths[i]);
        out.push_back(v);
    }
    out.append("\r\n");
}

void put_rule(std::string& out, char left, char cross, char right)
{
    out.push_back(left);
    for (std::size_t i = 0; i < columns; ++i) {
        out.append(static_cast<std::size_t>(widths[i]), h);
        out.push_back(i + 1 < columns ? cross : right);
    }
    out.append("\r\n");
}

void put_divider(std::string& out) { put_rule(out, '\xC3', '\xC5', '\xB4'); }

std::string board_name()
{
    std::string name(pick_of(words));
    name.push_back(' ');
    name.append(pick_of(words));
    if (pick(3) == 0)
        name.append(" BBS");
    return name;
}

std::string phone_number()
{
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03u-%02u-%02u", pick(1000), pick(100), pick(100));
    std::string_view area = pick_of(areas);
    std::string number;
    switch (pick(3)) {
    case 0:
        number.append(area).append("-");
        break;
    case 1:
        number.append("(").append(area).append(") ");
        break;
    default:
        number.append("8-").append(area).append("-");
        break;
    }
    return number.append(digits);
}

std::string sysop()
{
    std::string s(pick_of(words));
    s.append(" ");
    s.push_back(static_cast<char>('A' + pick(26)));
    s.push_back('.');
    return s;
}

void put_board(std::string& out)
{
    put_cells(out, {board_name(), phone_number(), std::string(pick_of(speeds)), std::string(pick_of(hours)),
                    std::string(pick_of(hours)), sysop()});
}

void put_heading(std::string& out, unsigned section)
{
    std::string title(3, double_h);
    title.append(" ").append(pick_of(cities));
    title.append(" ").append(std::to_string(section)).append(" ");
    title.append(3, double_h);
    put_cells(out, {title, "xxx-xxxx", "", "", "", ""});
}

// A board name with digits in it, as nodes of a network are named.
std::string numbered_name()
{
    std::string name = board_name();
    char node[24];
    std::snprintf(node, sizeof node, " %u:%u/%u", 1 + pick(6), 5000 + pick(100), pick(1000));
    return name.append(node);
}

// One row that the converter reads and then ignores, or (with the digits
// variant) now and then a board with an empty name.
void put_ignored(std::string& out, bool digits)
{
    if (digits) {
        if (pick(200) == 0) {
            put_cells(out, {"", phone_number(), std::string(pick_of(speeds)), std::string(pick_of(hours)),
                            std::string(pick_of(hours)), sysop()});
            return;
        }
        if (pick(10) < 5) {
            put_cells(out, {numbered_name(), "none", std::string(pick_of(speeds)), std::string(pick_of(hours)),
                            std::string(pick_of(hours)), sysop()});
            return;
        }
    }
    {
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
            put_divider(out);
            break;
        case 5:
        case 6:
        case 7:
            put_cells(out, {board_name(), "none", std::string(pick_of(speeds)), "-", "-", sysop()});
            break;
        default:
            put_cells(out, {"", "", "", "", "", ""});
            break;
        }
    }
}

// A narrow list: rows of 56 bytes, most boards whose phone is none, the
// rest empty cells.
bool narrow = false;

void put_narrow_ignored(std::string& out)
{
    if (pick(10) < 6)
        put_cells(out, {board_name(), "none", std::string(pick_of(speeds)), "-", "-", sysop()}, true);
    else
        put_cells(out, {"", "", "", "", "", ""});
}

// A compact list: rows of 40 to 60 bytes with three columns, unevenly
// padded, most of the ignored ones boards without a number.
bool compact = false;

void put_compact(std::string& out, std::string_view name, std::string_view phone, std::string_view hours)
{
    const std::size_t start = out.size();
    out.push_back(v);
    out.append(" ").append(name);
    pad_to(out, start, 12 + static_cast<int>(pick(12)));
    out.append(" ").push_back(v);
    out.append(" ").append(phone);
    pad_to(out, start, 32 + static_cast<int>(pick(8)));
    out.append(" ").push_back(v);
    out.append(" ").append(hours).append(" ").push_back(v);
    out.append("\r\n");
}

void put_compact_divider(std::string& out)
{
    const int width = 38 + static_cast<int>(pick(16));
    out.push_back('\xC3');
    for (int i = 0; i < width; ++i)
        out.push_back(i == 20 || i == 34 ? '\xC5' : h);
    out.append("\xB4\r\n");
}

std::string compact_hours()
{
    std::string s(pick_of(hours));
    return s.append("-").append(pick_of(hours));
}

void put_compact_ignored(std::string& out)
{
    const unsigned k = pick(20);
    if (k < 5)
        put_compact_divider(out);
    else if (k < 18)
        put_compact(out, board_name(), "none", compact_hours());
    else
        put_compact(out, "", "", "");
}

enum class Shape { rows, nul, cr, long_lines, eof };

// The filler of a shape, about n bytes of it.
void put_shape(std::string& out, Shape shape, std::size_t n)
{
    switch (shape) {
    case Shape::nul:
        out.append(n, '\0').append("\r\n");
        break;
    case Shape::cr:
        out.append(n, '\r').push_back('\n');
        break;
    case Shape::long_lines: {
        std::string row;
        put_cells(row, {"", "", "", "", "", ""});
        row.resize(row.size() - 2);  // no line end
        const std::size_t start = out.size();
        while (out.size() - start < n)
            out.append(row);
        out.resize(start + n);
        out.append("\r\n");
        break;
    }
    default:
        break;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    bool digits = false;
    Shape shape = Shape::rows;
    for (; argc > 1 && argv[1][0] == '-' && argv[1][1] == '-'; --argc, ++argv) {
        const std::string_view opt = argv[1];
        if (opt == "--digits")
            digits = true;
        else if (opt == "--compact")
            compact = true;
        else if (opt == "--narrow")
            narrow = true;
        else if (opt == "--shape=nul")
            shape = Shape::nul;
        else if (opt == "--shape=cr")
            shape = Shape::cr;
        else if (opt == "--shape=long")
            shape = Shape::long_lines;
        else if (opt == "--shape=eof")
            shape = Shape::eof;
        else
            argc = 0;  // unknown: the usage below
    }
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: make_list [--digits | --compact | --narrow | --shape=nul|cr|long|eof] BOARDS TARGET_BYTES "
                     "OUTPUT\n");
        return 2;
    }
    if (narrow)
        widths = narrow_widths;
    const unsigned long boards = std::strtoul(argv[1], nullptr, 10);
    const unsigned long long target = std::strtoull(argv[2], nullptr, 10);
    std::FILE* f = std::fopen(argv[3], "wb");
    if (!f) {
        std::perror(argv[3]);
        return 1;
    }

    // About 100 boards a section, as in the lists passed between boards.
    const unsigned long per_section = 100;
    std::string out;
    out.append("   Boards of the network: list for the benchmarks\r\n\r\n");
    out.append("   Generated; every number and name is made up.\r\n\r\n");
    put_rule(out, '\xDA', '\xC2', '\xBF');
    put_cells(out, {"Name", "Phone", "Modem", "From", "To", "Sysop"});
    put_divider(out);

    unsigned long long written = 0;
    for (unsigned long b = 0; b < boards; ++b) {
        if (compact) {
            if (b % per_section == 0) {
                std::string title(pick_of(cities));
                put_compact(out, title.append(" ").append(std::to_string(b / per_section + 1)), "xxx-xxxx", "");
                put_compact_divider(out);
            }
            put_compact(out, board_name(), phone_number(), compact_hours());
        } else {
            if (b % per_section == 0) {
                put_heading(out, static_cast<unsigned>(b / per_section) + 1);
                put_divider(out);
            }
            put_board(out);
            if (pick(4) == 0)
                put_divider(out);
        }
        // Ignored rows keep the file on course for its target size.
        const unsigned long long due = target / boards * (b + 1);
        if (shape == Shape::rows || shape == Shape::eof) {
            while (written + out.size() < due) {
                if (compact)
                    put_compact_ignored(out);
                else if (narrow)
                    put_narrow_ignored(out);
                else
                    put_ignored(out, digits);
            }
        } else if (written + out.size() < due) {
            if (shape != Shape::long_lines)
                put_shape(out, shape, static_cast<std::size_t>(due - written - out.size()));
            // Lines of 1 MiB (line end included): as many as fit, each whole.
            while (shape == Shape::long_lines && written + out.size() + (1u << 20) <= due)
                put_shape(out, shape, (1u << 20) - 2);
        }
        if (out.size() > (1u << 20)) {
            written += std::fwrite(out.data(), 1, out.size(), f);
            out.clear();
        }
    }
    if (shape == Shape::eof) {
        out.push_back('\x1A');
    } else {
        put_rule(out, '\xC0', '\xC1', '\xD9');
        out.append("\r\n   End of list.\r\n\x1A");
    }
    written += std::fwrite(out.data(), 1, out.size(), f);
    if (std::fclose(f) != 0 || written == 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
