// Whole reads and writes, and which file a handle or a name is, at the
// Win32 file calls.
#include "platform/io_windows.h"

#include <algorithm>
#include <cstring>

namespace kadrix {

bool write_whole(HANDLE h, std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> at)
{
    while (!bytes.empty()) {
        OVERLAPPED where = {};
        if (at) {
            where.Offset = static_cast<DWORD>(*at);
            where.OffsetHigh = static_cast<DWORD>(*at >> 32);
        }
        DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD done = 0;
        if (!WriteFile(h, bytes.data(), n, &done, at ? &where : nullptr))
            return false;
        if (done == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes = bytes.subspan(done);
        if (at)
            *at += done;
    }
    return true;
}

Result<std::size_t> read_whole(HANDLE h, std::uint64_t at, std::span<std::uint8_t> buf)
{
    std::size_t have = 0;
    while (have < buf.size()) {
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at + have);
        where.OffsetHigh = static_cast<DWORD>((at + have) >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(buf.size() - have, 1u << 30));
        if (!ReadFile(h, buf.data() + have, want, &got, &where) && GetLastError() != ERROR_HANDLE_EOF)
            return Failure{errno_from_win32(GetLastError())};
        if (got == 0)
            break;
        have += got;
    }
    return have;
}

std::optional<FileId> file_id_of(HANDLE h)
{
    // The 128-bit identifier first: wine gives a handle inherited from a
    // POSIX parent this information only, and ReFS needs all 128 bits.
    FILE_ID_INFO id;
    if (GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) {
        std::uint64_t low, high;
        std::memcpy(&low, id.FileId.Identifier, 8);
        std::memcpy(&high, id.FileId.Identifier + 8, 8);
        // NTFS leaves the high half zero; elsewhere it is folded in.
        return FileId{id.VolumeSerialNumber, low ^ (high * 0x9E3779B97F4A7C15u)};
    }
    // Reached when the file system or system call does not give the 128-bit identifier; the 64-bit
    // index is joined from its two halves.
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

UniqueHandle open_attributes(const std::wstring& path)
{
    return UniqueHandle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

std::optional<FileId> id_at(const std::wstring& path)
{
    UniqueHandle h = open_attributes(path);
    return h && GetFileType(h.get()) == FILE_TYPE_DISK ? file_id_of(h.get()) : std::nullopt;
}

}  // namespace kadrix
