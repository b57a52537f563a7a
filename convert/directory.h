// The dialing directory file: its header, its 86-byte entries and their writing.
#pragma once

#include "text/byte_stream.h"
#include "settings/settings_block.h"
#include "settings/settings_fields.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace kadrix {

constexpr std::size_t header_size = 64;
constexpr std::size_t entry_size = 86;

// DirectoryHeader: magic 1A 29 2B 2E, version 1, entry_total, 56 zero bytes.
namespace header_at {
constexpr std::size_t magic = 0;
constexpr std::size_t version = 4;
constexpr std::size_t entry_total = 6;
constexpr std::size_t telix_own = 9;  // to the header's end: Telix's, which a conversion writes as zero
}  // namespace header_at

/// The bytes every directory starts with, and its format version.
constexpr std::array<std::uint8_t, 4> directory_magic = {0x1A, 0x29, 0x2B, 0x2E};
constexpr std::uint16_t directory_version = 1;
static_assert(header_at::magic + directory_magic.size() == header_at::version);

// DirectoryEntry field offsets and widths. The line settings (baud_index,
// parity, data_bits, stop_bits at 42-45, terminal, protocol, toggles at
// 66-68) are placed by setting_fields.
namespace entry_at {
constexpr std::size_t name = 0;
constexpr std::size_t number = 25;
constexpr std::size_t script = 46;     // the user's: written as zero bytes
constexpr std::size_t last_call = 58;  // the user's: written as six spaces
constexpr std::size_t blanks = last_call;
constexpr std::size_t total_calls = 64;  // the user's: written as 0
constexpr std::size_t dial_prefix_no = 71;
constexpr std::size_t info = 72;
}  // namespace entry_at

constexpr std::size_t name_width = 25;
constexpr std::size_t number_width = 17;
constexpr std::size_t info_width = 14;
constexpr std::size_t script_width = 12;
constexpr std::size_t last_call_width = 6;
constexpr std::size_t total_calls_width = 2;  // little-endian
static_assert(entry_at::script + script_width == entry_at::last_call);
static_assert(entry_at::last_call + last_call_width == entry_at::total_calls);
static_assert(entry_at::info + info_width == entry_size);
static_assert(entry_at::number + number_width == setting::baud_index.entry_at);
static_assert(setting::stop_bits.entry_at + 1 == entry_at::script);
static_assert(entry_at::total_calls + total_calls_width == setting::terminal.entry_at);
static_assert(setting::toggles.entry_at < entry_at::dial_prefix_no);

using DirectoryHeader = std::array<std::uint8_t, header_size>;
using DirectoryEntry = std::array<std::uint8_t, entry_size>;
static_assert(sizeof(DirectoryHeader) == header_size);
static_assert(sizeof(DirectoryEntry) == entry_size);

/// One line setting of an entry: a whole byte, or one bit of the toggles.
struct LineField {
    const SettingField* setting;  // where it stands in an entry and in the block
    std::uint8_t mask;
    constexpr std::size_t at() const { return setting->entry_at; }
};

/// Each line setting on its own, each toggle bit on its own: the units in
/// which a board's own settings differ from a directory's default.
inline constexpr std::array<LineField, 14> line_fields = {{
    {&setting::baud_index, 0xFF},
    {&setting::parity, 0xFF},
    {&setting::data_bits, 0xFF},
    {&setting::stop_bits, 0xFF},
    {&setting::terminal, 0xFF},
    {&setting::protocol, 0xFF},
    {&setting::toggles, 0x01},
    {&setting::toggles, 0x02},
    {&setting::toggles, 0x04},
    {&setting::toggles, 0x08},
    {&setting::toggles, 0x10},
    {&setting::toggles, 0x20},
    {&setting::toggles, 0x40},
    {&setting::toggles, 0x80},
}};

/// A value for each of line_fields.
using LineValues = std::array<std::uint8_t, line_fields.size()>;

/// The most entries a directory can count (its count is signed 16-bit).
constexpr int max_entries = 32767;

/// The most entries Telix reads from a directory (its format gives 1 to
/// 1000); a longer directory is still written whole.
constexpr int telix_entry_limit = 1000;

/// The header with its entry_total set to count.
DirectoryHeader make_header(std::uint16_t count);

/// An entry with empty name, number and info, the shipped line settings and
/// dial prefix number 1.
DirectoryEntry make_blank_entry();

/// The separator entry: 42 asterisks over name and number, shipped settings.
DirectoryEntry make_separator_entry();

/// What a directory file holds when its run ends: the header, with the
/// count of every entry written, and the file's length.
struct FinishedDirectory {
    DirectoryHeader header;
    std::uint64_t length = 0;
};

/// Writes the directory of one conversion and counts its entries.
///
/// Holds the header, the working entry (reused for every phone entry and
/// heading; each write changes only the fields named for it), the separator
/// and blank entries, and entry_count. A failed write is remembered: every
/// later write is refused.
class Directory {
public:
    enum class Result { ok, write_failed, too_many_entries };

    explicit Directory(ByteSink& out);

    /// Writes the 64-byte header with entry_total 0 at the start of the file.
    [[nodiscard]] Result write_header();

    /// Copies the line settings of the block (the fields of setting_fields
    /// that have a place in an entry) into the working entry.
    void apply_settings(const SettingsBlock& settings);

    /// Writes the working entry with these name, number, info and dial prefix.
    [[nodiscard]] Result write_phone_entry(std::string_view name, std::string_view number, std::string_view info,
                                           std::uint8_t dial_prefix_no);

    /// Writes a section heading framed by separator and blank entries: 4
    /// entries when nothing was written before it, 6 otherwise.
    [[nodiscard]] Result write_heading_group(std::string_view name, std::string_view number);

    /// Writes an entry of another directory as it is, all its bytes; the
    /// working entry stays as it was.
    [[nodiscard]] Result write_entry_copy(const DirectoryEntry& entry);

    /// Makes the header that finish() gives carry bytes header_at::telix_own
    /// to 63 of old_header (those of the directory this one replaces).
    void keep_telix_header_bytes(std::span<const std::uint8_t, header_size> old_header);

    /// Entries written so far, separator and blank entries included.
    int entry_count() const { return entry_count_; }

    /// The header that counts every entry written, and the length of the
    /// file they make; the owner of the file puts that header at its start.
    [[nodiscard]] FinishedDirectory finish() const;

private:
    Result write_entry(const DirectoryEntry& entry);

    ByteSink& out_;
    DirectoryEntry working_;
    const DirectoryEntry separator_;
    const DirectoryEntry blank_;
    std::array<std::uint8_t, header_size - header_at::telix_own> telix_own_{};
    int entry_count_ = 0;
    bool failed_ = false;
};

}  // namespace kadrix
