// A file read whole on Windows, never reading what is not a file on a disk.
#include "platform/whole_file.h"

#include "platform/io_windows.h"
#include "platform/wide_windows.h"

#include <algorithm>
#include <cerrno>

namespace kadrix {

// Checks the name's attributes before opening and the handle's type after, then reads up to limit
// + 1 bytes. Each way out sets status, and the bytes are kept only with ok.
WholeFile read_regular_file(const std::string& path, std::uint64_t limit)
{
    WholeFile file;
    const std::wstring wide = wide_from_utf8(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Read at once, before another system call can replace the code.
        const DWORD why = GetLastError();
        if (why == ERROR_FILE_NOT_FOUND) {
            file.status = WholeFile::Status::missing;
        } else {
            file.status = WholeFile::Status::failed;
            file.error = errno_from_win32_open(why, wide);
        }
        return file;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        file.status = WholeFile::Status::not_regular;
        return file;
    }
    // Sharing all three kinds of access lets the open succeed beside a program that is writing the
    // file, and lets others rename or delete it meanwhile.
    UniqueHandle h(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!h) {
        file.status = WholeFile::Status::failed;
        file.error = errno_from_win32_open(GetLastError(), wide);
        return file;
    }
    // A device name (CON, NUL, COM1) or a pipe opens too: it is not read.
    if (GetFileType(h.get()) != FILE_TYPE_DISK) {
        file.status = WholeFile::Status::not_regular;
        return file;
    }
    std::uint8_t buf[64 * 1024];
    // With a limit of 100 and a file of 250 bytes, the first read asks for 101 and the loop ends
    // with 101 bytes, which tells the caller the file is too long. A file of exactly 100 bytes
    // takes a second read, of one byte, that finds the end.
    while (file.bytes.size() <= limit) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::uint64_t>(sizeof buf, limit + 1 - file.bytes.size()));
        if (!ReadFile(h.get(), buf, want, &got, nullptr)) {
            file.status = WholeFile::Status::failed;
            file.error = errno_from_win32(GetLastError());
            // A part of the file must not pass for the whole.
            file.bytes.clear();
            return file;
        }
        if (got == 0)
            break;
        file.bytes.insert(file.bytes.end(), buf, buf + got);
    }
    // Taken from the open handle, not from the path, so it names the file whose bytes were read
    // even if the name has since moved to another.
    file.id = file_id_of(h.get());
    file.status = WholeFile::Status::ok;
    return file;
}

}  // namespace kadrix
