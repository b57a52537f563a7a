// Writes a large, realistic board list for the benchmarks, always the same bytes.
//
//   make_list BOARDS TARGET_BYTES OUTPUT
//
// The table holds BOARDS boards in sections (a heading row with the phone
// 'xxx-xxxx' opens each), in code page 866 with DOS line ends. When
// TARGET_BYTES is above the size of that table, rows the converter reads and
// ignores (dividers, boards whose phone is 'none', rows of separators) are
// spread through it until the file reaches about TARGET_BYTES.
#include <cstdint>
#include <cstdio>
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

// Column widths of the table, between the vertical lines.
constexpr int widths[] = {27, 18, 7, 7, 7, 22};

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

void put_cells(std::string& out, const std::vector<std::string>& cells)
{
    out.push_back(v);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        std::size_t start = out.size();
        out.push_back(' ');
        out.append(cells[i]);
        pad_to(out, start, widths[i]);
        out.push_back(v);
    }
    out.append("\r\n");
}

void put_rule(std::string& out, char left, char cross, char right)
{
    out.push_back(left);
    for (std::size_t i = 0; i < std::size(widths); ++i) {
        out.append(static_cast<std::size_t>(widths[i]), h);
        out.push_back(i + 1 < std::size(widths) ? cross : right);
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

// One row that the converter reads and then ignores.
void put_ignored(std::string& out)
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_list BOARDS TARGET_BYTES OUTPUT\n");
        return 2;
    }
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
        if (b % per_section == 0) {
            put_heading(out, static_cast<unsigned>(b / per_section) + 1);
            put_divider(out);
        }
        put_board(out);
        if (pick(4) == 0)
            put_divider(out);
        // Ignored rows keep the file on course for its target size.
        const unsigned long long due = target / boards * (b + 1);
        while (written + out.size() < due)
            put_ignored(out);
        if (out.size() > (1u << 20)) {
            written += std::fwrite(out.data(), 1, out.size(), f);
            out.clear();
        }
    }
    put_rule(out, '\xC0', '\xC1', '\xD9');
    out.append("\r\n   End of list.\r\n\x1A");
    written += std::fwrite(out.data(), 1, out.size(), f);
    if (std::fclose(f) != 0 || written == 0) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
