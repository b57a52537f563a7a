// Whole reads and writes, file identity, the lock and the temporary files'
// rules at the Win32 file calls, for the Windows platform code only.
#pragma once

#include "platform/files.h"
#include "platform/temp_names.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kadrix {

/// Every sharing mode: others may read, write, rename and delete the file.
constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

/// Writes every byte, at the handle's current position or, when given, at
/// the offset at. Bytes that went out before a failure are added to
/// *written when it is given. False when not all went out, GetLastError()
/// then telling why.
bool write_whole(HANDLE h, std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> at = std::nullopt,
                 std::uint64_t* written = nullptr);

/// Reads from the handle's position to the end and adds the bytes to bytes.
/// False on a read error.
bool read_whole(HANDLE h, std::vector<std::uint8_t>& bytes);

/// Which file an open handle refers to: its volume's serial number and its
/// file identifier (st_ino is 0 on Windows). Nothing for a pipe or device.
std::optional<FileId> file_id_of(HANDLE h);

/// Holds an SRW lock exclusively for its life: the main thread and the
/// console control handler, which runs on a thread of its own, take turns
/// with it.
class Locked {
public:
    explicit Locked(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
    ~Locked() { ReleaseSRWLockExclusive(&lock_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    SRWLOCK& lock_;
};

/// The maker of a temporary file (named as temp_names.h says) keeps it open
/// without FILE_SHARE_DELETE while it is in use: that is its lock.

/// Creates a temporary file for the file at path, beside it and named as
/// above, opened for access and shared for reading only; its name in name.
/// An invalid handle when the folder takes no new file, GetLastError() then
/// telling why.
HANDLE create_temp_file(const std::wstring& path, DWORD access, std::wstring& name);

/// Removes a temporary file when Ctrl+C or the closing of the console ends
/// the program: marked for deletion through its own handle h while it is
/// open (it goes when the program ends), else deleted by name.
void delete_temp_file(HANDLE h, const std::wstring& path);

/// Removes the temporary files of the file at path that earlier runs left
/// when they were ended without a chance to clean up; those still open in a
/// live run cannot be removed and stay.
void remove_abandoned_temp_files(const std::wstring& path);

}  // namespace kadrix
