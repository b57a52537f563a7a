// Whole reads and writes, and which file a handle or a name is, at the
// Win32 file calls, for the Windows platform code only.
#pragma once

#include "platform/files.h"
#include "platform/result.h"
#include "platform/wide_windows.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kadrix {

/// Every sharing mode: others may read, write, rename and delete the file.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// Writes every byte, at the handle's current position or, when given, at
/// the offset at. False when not all went out, GetLastError() then telling
/// why.
bool write_whole(HANDLE h, std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> at = std::nullopt);

/// Reads at offset at until buf is full or the file ends: how many bytes.
Result<std::size_t> read_whole(HANDLE h, std::uint64_t at, std::span<std::uint8_t> buf);

/// Which file an open handle refers to: its volume's serial number and its
/// file identifier (st_ino is 0 on Windows). Nothing for a pipe or device.
std::optional<FileId> file_id_of(HANDLE h);

/// The file at path opened for its attributes alone, which no sharing mode
/// of another program refuses; a folder opens too.
UniqueHandle open_attributes(const std::wstring& path);

/// Which file on a disk stands at path, if one does.
std::optional<FileId> id_at(const std::wstring& path);

}  // namespace kadrix
