// Reading a dialing directory back: its entries and what kind each one is.
#pragma once

#include "convert/directory.h"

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

/// What an entry is in the directory's layout.
enum class EntryKind { separator, heading, blank, phone };

/// The kind of every entry, in order: a separator holds 42 asterisks over
/// name and number; a heading is any other entry that lies between two
/// separators; a blank has empty name, number and info; every other entry
/// is a phone entry.
std::vector<EntryKind> classify_entries(std::span<const DecodedEntry> entries);

}  // namespace kadrix
