// Whole reads and writes, file identity and the removal of leftover
// temporary files at the Win32 file calls.
#include "platform/io_windows.h"

#include <algorithm>
#include <cstring>

namespace kadrix {

// Moves bytes through Win32 handles, tells which file a handle refers to, and makes and removes
// temporary files. Writes and reads loop until everything is done or a call fails. A temporary
// name is the target's path, temp_infix and some letters; create_temp_file builds it, and
// remove_abandoned_temp_files later looks for the same shape. Opening without delete sharing is
// what keeps that later sweep off a file still in use.
bool write_whole(HANDLE h, std::span<const std::uint8_t> bytes, std::optional<std::uint64_t> at, std::uint64_t* written)
{
    while (!bytes.empty()) {
        OVERLAPPED where = {};
        // The offset goes in as two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
        if (at) {
            where.Offset = static_cast<DWORD>(*at);
            where.OffsetHigh = static_cast<DWORD>(*at >> 32);
        }
        // WriteFile takes its count as a DWORD, which could cut a larger size short; at most 1 GiB
        // goes out per call and the loop sends the rest.
        DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD done = 0;
        if (!WriteFile(h, bytes.data(), n, &done, at ? &where : nullptr))
            return false;
        // Success with nothing written would otherwise repeat for ever, and it leaves no error
        // code, so one is set here.
        if (done == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        bytes = bytes.subspan(done);
        if (at)
            *at += done;
        if (written)
            *written += done;
    }
    return true;
}

bool read_whole(HANDLE h, std::vector<std::uint8_t>& bytes)
{
    std::uint8_t buf[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, buf, sizeof buf, &got, nullptr))
            return false;
        if (got == 0)
            return true;
        bytes.insert(bytes.end(), buf, buf + got);
    }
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

namespace {

std::uint64_t random_bits()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    // The multiplication binds before ^, so two processes that read the same counter value still
    // get different results.
    return static_cast<std::uint64_t>(now.QuadPart) * 0x9E3779B97F4A7C15u ^ GetCurrentProcessId();
}

}  // namespace

HANDLE create_temp_file(const std::wstring& path, DWORD access, std::wstring& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Adding the attempt number changes the value even if the counter has not moved since the
        // last try.
        const std::string letters = temp_letters(random_bits() + static_cast<std::uint64_t>(attempt));
        std::wstring temp = path;
        temp.append(temp_infix.begin(), temp_infix.end());
        temp.append(letters.begin(), letters.end());
        // No FILE_SHARE_DELETE, so that no other run takes it for a
        // leftover.
        HANDLE h =
            CreateFileW(temp.c_str(), access, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) {
            name = std::move(temp);
            return h;
        }
        // Only a name already taken is worth another try.
        if (GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    return INVALID_HANDLE_VALUE;
}

void delete_temp_file(HANDLE h, const std::wstring& path)
{
    FILE_DISPOSITION_INFO gone = {TRUE};
    // Marking needs DELETE access on h; if there is no handle or marking fails, the name is used
    // and a failure there is ignored.
    if (h == nullptr || !SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone))
        (void)DeleteFileW(path.c_str());
}

void remove_abandoned_temp_files(const std::wstring& path)
{
    const std::wstring prefix = path + std::wstring(temp_infix.begin(), temp_infix.end());
    const std::size_t folder_end = path.find_last_of(L"\\/");
    const std::wstring folder = folder_end == std::wstring::npos ? std::wstring() : path.substr(0, folder_end + 1);
    // cFileName carries no folder, so for C:\d\a.txt this is the length of a.txt plus temp_infix.
    const std::size_t base_size = prefix.size() - folder.size();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((prefix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    // Names are gathered first and deleted after the search is closed, so the folder does not
    // change during the listing.
    std::vector<std::wstring> names;
    do {
        // The pattern also matches the short 8.3 names: the long name is checked.
        const std::wstring name = found.cFileName;
        // The length must match exactly and the comparison is case-sensitive, so a name in other
        // case stays.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && name.size() == base_size + temp_random_chars &&
            folder + name.substr(0, base_size) == prefix)
            names.push_back(folder + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::wstring& name : names)
        (void)DeleteFileW(name.c_str());
}

}  // namespace kadrix
