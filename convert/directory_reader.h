// Reading a dialing directory back: its entries and what kind each one is.
#pragma once

#include "convert/directory.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kadrix {

/// One entry of a directory, its fields decoded.
struct DecodedEntry {
    std::string name;  // the field's bytes up to the first zero
    std::string number;
    std::string info;
    std::string script;     // the field's bytes up to the first zero
    std::string last_call;  // all six bytes, as stored
    std::uint16_t total_calls = 0;
    std::uint8_t baud_index = 0, parity = 0, data_bits = 0, stop_bits = 0;
    std::uint8_t terminal = 0, protocol = 0, toggles = 0, dial_prefix_no = 0;
    DirectoryEntry raw{};
};

struct DecodedDirectory {
    std::uint32_t magic = 0;
    std::uint16_t version = 0;
    std::uint16_t entry_total = 0;
    std::vector<DecodedEntry> entries;  // every whole entry after the header
    std::size_t trailing_bytes = 0;     // bytes after the last whole entry
};

/// Decodes a directory file's bytes; nothing when they are shorter than a header.
std::optional<DecodedDirectory> decode_directory(std::span<const std::uint8_t> bytes);

/// The most entries a header can count, and so the longest directory file.
constexpr std::size_t max_counted_entries = 65535;
constexpr std::uint64_t max_directory_size = header_size + max_counted_entries * entry_size;

/// True when bytes begin as every directory does (1A 29 2B 2E).
bool starts_as_directory(std::span<const std::uint8_t> bytes);

/// Why bytes are not a sound directory, in words for the user ("format
/// version 3, not 1"); nothing when they are one: the magic, version 1, a
/// header and whole entries after it, at most max_directory_size bytes, and
/// an entry_total equal to the entries the file holds.
std::optional<std::string> directory_fault(std::span<const std::uint8_t> bytes);

/// The header byte that Telix sets in a directory it encrypted: the entries
/// are then scrambled bytes, not boards.
constexpr std::size_t header_encrypted_at = 8;

/// True when the bytes (at least a header) are a directory Telix encrypted.
bool directory_encrypted(std::span<const std::uint8_t> bytes);

/// What an entry is in the directory's layout.
enum class EntryKind { separator, heading, blank, phone };

/// The kind's name, as people and other programs read it: "separator",
/// "heading", "blank", "phone".
const char* entry_kind_name(EntryKind kind);

/// The kind of every entry, in order: a separator holds 42 asterisks over
/// name and number; a heading is any other entry that lies between two
/// separators; a blank has empty name, number and info; every other entry
/// is a phone entry.
std::vector<EntryKind> classify_entries(std::span<const DecodedEntry> entries);

/// The same kinds for whole entries given as their bytes, back to back.
std::vector<EntryKind> classify_entry_bytes(std::span<const std::uint8_t> entries);

/// For each of line_fields, the value that every heading among entries (86
/// bytes each, back to back, of the kinds given) holds; nothing for a field
/// where there is no heading or the headings disagree. A heading carries the
/// settings of the run that wrote it, so this is the directory's own default.
std::array<std::optional<std::uint8_t>, line_fields.size()> heading_defaults(std::span<const std::uint8_t> entries,
                                                                             std::span<const EntryKind> kinds);

}  // namespace kadrix
