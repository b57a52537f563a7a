// The words of an update's report: what it kept, found and left out, line by line.
#include "convert/update_report.h"

#include "text/text.h"

namespace kadrix {

namespace {

/// "1 board", "2 boards".
std::string count_of(int n, std::string_view one, std::string_view more)
{
    return std::to_string(n) + " " + std::string(n == 1 ? one : more);
}

/// The texts of one directory's entries, as the report shows them.
class EntryTexts {
public:
    EntryTexts(std::span<const std::uint8_t> directory, const FieldText& text) : directory_(directory), text_(text) {}

    std::string number(std::uint32_t index) const { return text_(field(index, entry_at::number, number_width)); }

    /// The name, or where the entry stands in the new directory when it has
    /// none.
    std::string name(std::uint32_t index, std::uint32_t new_index, std::string_view out_name) const
    {
        const std::string_view name = field(index, entry_at::name, name_width);
        if (name.empty())
            return "entry " + std::to_string(new_index + 1) + " of " + std::string(out_name) + " (no name)";
        return text_(name);
    }

private:
    std::string_view field(std::uint32_t index, std::size_t at, std::size_t width) const
    {
        return field_text(directory_.subspan(header_size + index * entry_size + at, width));
    }

    std::span<const std::uint8_t> directory_;
    const FieldText& text_;
};

}  // namespace

std::vector<std::string> update_report_lines(const UpdateOutcome& u, std::span<const std::uint8_t> old_directory,
                                             std::span<const std::uint8_t> new_directory, std::string_view out_name,
                                             const FieldText& text)
{
    const std::string start = "kadrix: " + std::string(out_name) + ": ";
    const EntryTexts old_one(old_directory, text), new_one(new_directory, text);
    std::vector<std::string> lines;
    lines.push_back(start + count_of(u.found_again, "board", "boards") + " found again, " +
                    std::to_string(u.kept_user_data) + " kept your scripts, calls or settings; " +
                    std::to_string(u.kept_at_end) + " not in the list kept at the end, " + std::to_string(u.dropped) +
                    " dropped");
    for (const EntryPlace& p : u.kept)
        lines.push_back(start + "not in the list, kept at the end: " +
                        old_one.name(p.old_index, p.new_index, out_name) + " (" + old_one.number(p.old_index) + ")");
    for (const EntryPlace& p : u.found_by_name)
        lines.push_back(start + "found by its name, new number: " + new_one.name(p.new_index, p.new_index, out_name) +
                        " (" + old_one.number(p.old_index) + " -> " + new_one.number(p.new_index) + ")");
    for (const EntryPlace& p : u.found_by_number)
        lines.push_back(start + "found by its number, new name: " + old_one.name(p.old_index, p.new_index, out_name) +
                        " -> " + new_one.name(p.new_index, p.new_index, out_name) + " (" + new_one.number(p.new_index) +
                        ")");
    for (const EntryPlace& p : u.passwords)
        lines.push_back(start + "info kept as a password: " + new_one.name(p.new_index, p.new_index, out_name));
    lines.push_back(start + count_of(u.new_boards, "new board", "new boards"));
    lines.push_back(start + count_of(u.total_entries(), "entry", "entries") + ": " +
                    std::to_string(u.entries_from_list) + " from the list, " + std::to_string(u.not_in_list_entries) +
                    " of the heading \"" + std::string(not_in_list_title) + "\", " + std::to_string(u.kept_at_end) +
                    " kept at the end");
    // Telix reads the first entries only: the user's data past them is lost
    // to it, though the file keeps it.
    if (u.past_telix_limit > 0)
        lines.push_back("kadrix: warning: " + std::string(out_name) + ": " +
                        count_of(u.past_telix_limit, "board with your data lies", "boards with your data lie") +
                        " past entry " + std::to_string(telix_entry_limit) + " of " +
                        std::to_string(u.total_entries()) + ", which Telix does not read");
    return lines;
}

}  // namespace kadrix
