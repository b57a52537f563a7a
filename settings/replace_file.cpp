// The executable replaced whole: a temporary file beside it, kept once the
// file is known to be the one that was read.
#include "settings/replace_file.h"

#include "user_files.h"

#include <cerrno>

namespace kadrix {

namespace {

// The most an executable is read to.
constexpr std::uint64_t longest_executable = 1ull << 31;

}  // namespace

FileReplacement::FileReplacement(FileLook look, std::vector<std::uint8_t> original, TempFile temp)
    : look_(std::move(look)), original_(std::move(original)), temp_(std::move(temp))
{
}

std::optional<FileReplacement> FileReplacement::open(const std::string& path)
{
    Result<FileLook> look = look_at(path);
    // A file this user may not write is not replaced either.
    if (!look || look->kind != FileKind::regular || look->create_error != 0 || look->write_error != 0)
        return std::nullopt;
    auto file = OpenFile::for_reading(look->final_path);
    if (!file)
        return std::nullopt;
    auto bytes = read_all(*file, longest_executable);
    if (!bytes || bytes->size() > longest_executable || file->id() != look->id)
        return std::nullopt;
    auto temp = TempFile::create(look->final_path, true);
    if (!temp)
        return std::nullopt;
    return FileReplacement(std::move(*look), std::move(*bytes), std::move(*temp));
}

FileReplacement::Status FileReplacement::commit(std::span<const std::uint8_t> contents)
{
    error_ = 0;
    if (!temp_.write(contents))
        return failed(Status::write_failed, temp_.error());
    errno = EIO;  // a step given that fails says no more
    if (!before_replacing(look_.final_path))
        return failed(Status::rename_failed, errno);
    // The file at the path is locked while it is looked at and renamed over,
    // so that of two replacements ending at once the later one finds the
    // earlier one's new file, not the one both read. The name is looked at
    // once the lock is held: the earlier one may rename while the later one
    // waits for it.
    auto held = OpenFile::for_reading(look_.final_path);
    if (!held || !held->lock() || !still_looked_at(look_.final_path, look_, *held))
        return failed(Status::changed, 0);
    auto bytes = read_all(*held, longest_executable);
    if (!bytes || *bytes != original_)
        return failed(Status::changed, 0);
    if (Result<void> kept = temp_.keep(&look_); !kept)
        return failed(Status::rename_failed, kept.error());
    return Status::ok;
}

FileReplacement::Status FileReplacement::failed(Status status, int error)
{
    if (status != Status::changed)
        error_ = error != 0 ? error : EIO;
    temp_.discard();
    return status;
}

}  // namespace kadrix
