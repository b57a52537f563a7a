// How a run keeps a user's file: the backup's name, and the copy in place.
#include "user_files.h"

#include "platform/signal_cleanup.h"

#include <algorithm>
#include <array>
#include <vector>

namespace kadrix {

std::string backup_name(const std::string& final_path)
{
    const std::size_t slash = final_path.find_last_of("/\\");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = final_path.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > start && dot + 1 < final_path.size();
    if (!has_extension)
        return final_path + ".bak";
    const std::string extension = final_path.substr(dot + 1);
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (lower == "bak")
        return final_path + ".bak";
    const bool has_lower = std::any_of(extension.begin(), extension.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    return final_path.substr(0, dot + 1) + (has_lower ? "bak" : "BAK");
}

namespace {

// The bytes written last: a directory's magic, version and count.
constexpr std::uint64_t start_size = 8;
constexpr std::size_t piece_size = 64 * 1024;

Result<void> copy_pieces(OpenFile& file, std::uint64_t from, std::uint64_t to, const FinishedBytes& finished)
{
    std::vector<std::uint8_t> piece(piece_size);
    for (std::uint64_t at = from; at < to;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece_size, to - at));
        const std::span<std::uint8_t> bytes(piece.data(), n);
        if (Result<void> got = finished(at, bytes); !got)
            return got;
        if (Result<void> put = file.write_at(at, bytes); !put)
            return put;
        at += n;
    }
    return {};
}

}  // namespace

Result<void> copy_in_place(OpenFile& file, std::uint64_t length, const FinishedBytes& finished)
{
    SignalsHeld held;
    // What the copy overwrites, and one byte more: a file that was no longer
    // than the new one is cut back to its own length when put back.
    // A file open for writing only cannot be read back: it is written all
    // the same, with nothing to put back.
    Result<std::vector<std::uint8_t>> old = file.read_all(length);
    if (!old && old.error() != EBADF)
        return Failure{old.error()};
    const std::array<std::uint8_t, start_size> zeros{};
    std::array<std::uint8_t, start_size> start{};
    const std::uint64_t head = std::min(start_size, length);
    Result<void> r = finished(0, std::span(start.data(), head));
    if (r)
        r = file.write_at(0, std::span(zeros.data(), head));
    if (r)
        r = copy_pieces(file, head, length, finished);
    if (r)
        r = file.write_at(0, std::span(start.data(), head));
    if (r)
        r = file.set_length(length);
    if (r)
        r = file.sync();
    if (!r && old) {
        (void)file.write_at(0, *old);
        if (old->size() <= length)
            (void)file.set_length(old->size());
        (void)file.sync();
    }
    return r;
}

}  // namespace kadrix
