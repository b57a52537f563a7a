// List and directory files on Windows, through the Win32 file API: binary,
// with no change of line ends and no end-of-data byte.
#include "platform/files.h"

#include "platform/wide_windows.h"

#include <cstring>

namespace kadrix {

namespace {

constexpr std::size_t io_buffer_size = 64 * 1024;

// The neutral classes keep an int: a Win32 handle fits in 32 bits.
HANDLE handle_of(int fd) { return LongToHandle(fd); }
int fd_of(HANDLE h) { return HandleToLong(h); }

// Writes every byte at offset at; bytes that went out are added to *written.
bool write_at(HANDLE h, std::span<const std::uint8_t> bytes, std::uint64_t at, std::uint64_t* written)
{
    while (!bytes.empty()) {
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(at);
        where.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD n = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD done = 0;
        if (!WriteFile(h, bytes.data(), n, &done, &where) || done == 0)
            return false;
        bytes = bytes.subspan(done);
        at += done;
        if (written)
            *written += done;
    }
    return true;
}

}  // namespace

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
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(h, &info))
        return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// ---- the list ----------------------------------------------------------

std::unique_ptr<InputFile> InputFile::open(const std::string& path)
{
    // Others may go on reading and writing it, as on POSIX systems.
    HANDLE h =
        CreateFileW(wide_from_utf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::unique_ptr<InputFile>(new InputFile(fd_of(h)));
}

std::unique_ptr<InputFile> InputFile::standard_input()
{
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    HANDLE own = INVALID_HANDLE_VALUE;
    if (in == nullptr || in == INVALID_HANDLE_VALUE ||
        !DuplicateHandle(GetCurrentProcess(), in, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return std::unique_ptr<InputFile>(new InputFile(fd_of(own)));
}

InputFile::~InputFile() { CloseHandle(handle_of(fd_)); }

long InputFile::read(std::uint8_t* buf, std::size_t n)
{
    DWORD got = 0;
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30));
    if (!ReadFile(handle_of(fd_), buf, want, &got, nullptr))
        // A pipe whose writer has gone has simply ended.
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
    return static_cast<long>(got);
}

std::optional<FileId> InputFile::id() const { return file_id_of(handle_of(fd_)); }

// ---- the directory -----------------------------------------------------

std::unique_ptr<OutputFile> OutputFile::open(const std::string& path)
{
    HANDLE h =
        CreateFileW(wide_from_utf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return nullptr;
    return std::unique_ptr<OutputFile>(new OutputFile(fd_of(h)));
}

OutputFile::OutputFile(int fd) : fd_(fd) { buf_.reserve(io_buffer_size); }

OutputFile::~OutputFile()
{
    if (fd_ != -1)
        CloseHandle(handle_of(fd_));
}

std::optional<FileId> OutputFile::id() const { return file_id_of(handle_of(fd_)); }

bool OutputFile::flush()
{
    if (failed_)
        return false;
    // Every write names its offset, so a rewrite of the header never moves the end.
    if (!buf_.empty() && !write_at(handle_of(fd_), buf_, stored_, &stored_))
        failed_ = true;
    buf_.clear();
    return !failed_;
}

bool OutputFile::write(std::span<const std::uint8_t> bytes)
{
    if (failed_)
        return false;
    if (buf_.size() + bytes.size() > io_buffer_size && !flush())
        return false;
    buf_.insert(buf_.end(), bytes.begin(), bytes.end());
    return true;
}

bool OutputFile::write_at_start(std::span<const std::uint8_t> bytes)
{
    // Tried even after a failed write: the header must tell what the file
    // holds, and rewriting bytes already stored needs no new space.
    if (!failed_)
        (void)flush();
    return write_at(handle_of(fd_), bytes, 0, nullptr) && !failed_;
}

bool OutputFile::finish(std::uint64_t length)
{
    bool ok = flush();
    HANDLE h = handle_of(fd_);
    // Only a file on disk has a length to cut; a device or a pipe has none.
    LARGE_INTEGER size;
    if (GetFileType(h) == FILE_TYPE_DISK && GetFileSizeEx(h, &size) &&
        static_cast<std::uint64_t>(size.QuadPart) != length) {
        FILE_END_OF_FILE_INFO end = {};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
        if (!SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end))
            ok = false;
    }
    if (!CloseHandle(h))
        ok = false;
    fd_ = -1;
    return ok;
}

void OutputFile::abandon()
{
    buf_.clear();
    if (fd_ != -1)
        CloseHandle(handle_of(fd_));
    fd_ = -1;
}

}  // namespace kadrix
