// The dialing directory file: its header, its 86-byte entries and their writing.
#include "convert/directory.h"

#include "text/little_endian.h"
#include "text/text.h"

#include <algorithm>

namespace kadrix {

namespace {

std::span<std::uint8_t> field(DirectoryEntry& entry, std::size_t at, std::size_t width)
{
    // The span looks into entry itself, so bytes written through it land in the entry. subspan
    // checks no bounds: at + width must stay within the 86 bytes.
    return std::span<std::uint8_t>(entry).subspan(at, width);
}

/// Copies the line settings of a stored block into entry.
void put_line_settings(DirectoryEntry& entry, const SettingsBytes& block)
{
    for (const SettingField& f : setting_fields)
        if (f.entry_at != not_in_entry)
            entry[f.entry_at] = block[f.block_at];
}

}  // namespace

DirectoryHeader make_header(std::uint16_t count)
{
    // Zero-filling first leaves byte 8 at zero too; directory_encrypted takes a nonzero byte there
    // for the mark of an encrypted directory.
    DirectoryHeader h{};
    std::copy(directory_magic.begin(), directory_magic.end(), h.begin() + header_at::magic);
    put_le16(h, header_at::version, directory_version);
    put_le16(h, header_at::entry_total, count);
    return h;
}

DirectoryEntry make_blank_entry()
{
    DirectoryEntry e{};
    put_line_settings(e, shipped_settings_bytes());
    std::fill_n(e.begin() + entry_at::blanks, last_call_width, std::uint8_t{' '});
    e[entry_at::dial_prefix_no] = 1;
    return e;
}

DirectoryEntry make_separator_entry()
{
    DirectoryEntry e = make_blank_entry();
    // Name and number adjoin, so one fill of 25 + 17 = 42 bytes covers offsets 0 to 41 and stops
    // just before baud_index at 42.
    std::fill_n(e.begin() + entry_at::name, name_width + number_width, std::uint8_t{'*'});
    return e;
}

Directory::Directory(ByteSink& out)
    : out_(out), working_(make_blank_entry()), separator_(make_separator_entry()), blank_(make_blank_entry())
{
}

Directory::Result Directory::write_header()
{
    if (failed_ || !out_.write(make_header(0)))
        failed_ = true;
    return failed_ ? Result::write_failed : Result::ok;
}

// Changes working_ alone: separator and blank entries keep the shipped settings, while phone
// entries and headings written afterwards carry these.
void Directory::apply_settings(const SettingsBlock& s) { put_line_settings(working_, settings_to_bytes(s)); }

Directory::Result Directory::write_entry(const DirectoryEntry& entry)
{
    // Once failed_ is set the sink is not called again, and the count, raised only after a
    // successful write, stays put.
    if (failed_ || !out_.write(entry)) {
        failed_ = true;
        return Result::write_failed;
    }
    ++entry_count_;
    return Result::ok;
}

Directory::Result Directory::write_phone_entry(std::string_view name, std::string_view number, std::string_view info,
                                               std::uint8_t dial_prefix_no)
{
    // Tested before working_ is touched. Reaching the limit does not set failed_: with 32765
    // entries a heading group of 6 is refused, yet a phone entry still fits.
    if (entry_count_ + 1 > max_entries)
        return Result::too_many_entries;
    copy_field(field(working_, entry_at::name, name_width), name);
    copy_field(field(working_, entry_at::number, number_width), number);
    copy_field(field(working_, entry_at::info, info_width), info);
    working_[entry_at::dial_prefix_no] = dial_prefix_no;
    return write_entry(working_);
}

Directory::Result Directory::write_entry_copy(const DirectoryEntry& entry)
{
    if (entry_count_ + 1 > max_entries)
        return Result::too_many_entries;
    return write_entry(entry);
}

Directory::Result Directory::write_heading_group(std::string_view name, std::string_view number)
{
    const bool first = entry_count_ == 0;
    // The group is written whole or not at all, so the count never passes
    // what a directory can hold.
    if (entry_count_ + (first ? 4 : 6) > max_entries)
        return Result::too_many_entries;

    // The dial prefix number is left alone, so a heading carries that of the last phone entry, or
    // 1 when there was none.
    copy_field(field(working_, entry_at::name, name_width), name);
    copy_field(field(working_, entry_at::number, number_width), number);
    copy_field(field(working_, entry_at::info, info_width), {});

    Result r = Result::ok;
    auto put = [&](const DirectoryEntry& e) {
        // r keeps the first failure, and the puts after it do nothing.
        if (r == Result::ok)
            r = write_entry(e);
    };
    if (!first) {
        put(blank_);
        put(blank_);
    }
    put(separator_);
    put(working_);
    put(separator_);
    put(blank_);
    return r;
}

void Directory::keep_telix_header_bytes(std::span<const std::uint8_t, header_size> old_header)
{
    std::copy(old_header.begin() + header_at::telix_own, old_header.end(), telix_own_.begin());
}

FinishedDirectory Directory::finish() const
{
    FinishedDirectory end;
    // The cast loses nothing, as each public method that writes entries checks the count against
    // max_entries first.
    end.header = make_header(static_cast<std::uint16_t>(entry_count_));
    // Byte 8 lies before telix_own, so an old header's encrypted mark is not carried over.
    std::copy(telix_own_.begin(), telix_own_.end(), end.header.begin() + header_at::telix_own);
    end.length = header_size + static_cast<std::uint64_t>(entry_count_) * entry_size;
    return end;
}

}  // namespace kadrix
