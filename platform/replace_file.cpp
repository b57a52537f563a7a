// Replacing a file whole: a temporary file beside it, renamed over it once
// the file is known to be the one that was read.
#include "platform/replace_file.h"

#include "platform/user_file.h"

#include <cerrno>
#include <optional>

namespace kadrix {

namespace {

// The most an executable is read to.
constexpr std::uint64_t longest_executable = 1ull << 31;

class TempFileReplacement final : public FileReplacement {
public:
    TempFileReplacement(FileLook look, std::vector<std::uint8_t> original, TempFile temp)
        : look_(std::move(look)), original_(std::move(original)), temp_(std::move(temp))
    {
    }

    const std::vector<std::uint8_t>& original() const override { return original_; }

    int error() const override { return error_; }

    Status commit(std::span<const std::uint8_t> contents, const ReplacementStep& before_rename) override
    {
        error_ = 0;
        if (!temp_)
            return failed(Status::write_failed, EBADF);
        if (!temp_->write(contents))
            return failed(Status::write_failed, temp_->error());
        errno = EIO;  // a step given that fails says no more
        if (before_rename && !before_rename())
            return failed(Status::rename_failed, errno);
        // The file at the path is locked while it is looked at and renamed
        // over, so that of two replacements ending at once the later one
        // finds the earlier one's new file, not the one both read. The name
        // is looked at once the lock is held: the earlier one may rename
        // while the later one waits for it.
        auto held = OpenFile::for_reading(look_.final_path);
        const bool locked = held && held->lock();
        Result<FileLook> now = look_at(look_.final_path);
        if (!locked || !now || now->id != look_.id || held->id() != look_.id) {
            temp_->discard();
            return Status::changed;
        }
        auto bytes = held->read_all(longest_executable);
        if (!bytes || *bytes != original_) {
            temp_->discard();
            return Status::changed;
        }
        if (Result<void> kept = temp_->keep(&look_); !kept)
            return failed(Status::rename_failed, kept.error());
        return Status::ok;
    }

private:
    Status failed(Status status, int error)
    {
        error_ = error != 0 ? error : EIO;
        if (temp_)
            temp_->discard();
        return status;
    }

    FileLook look_;
    std::vector<std::uint8_t> original_;
    std::optional<TempFile> temp_;
    int error_ = 0;
};

}  // namespace

std::unique_ptr<FileReplacement> FileReplacement::open(const std::string& path)
{
    Result<FileLook> look = look_at(path);
    // A file this user may not write is not replaced either.
    if (!look || look->kind != FileKind::regular || look->create_error != 0 || look->write_error != 0)
        return nullptr;
    auto file = OpenFile::for_reading(look->final_path);
    if (!file)
        return nullptr;
    auto bytes = file->read_all(longest_executable);
    if (!bytes || bytes->size() > longest_executable || file->id() != look->id)
        return nullptr;
    auto temp = TempFile::create(look->final_path, true);
    if (!temp)
        return nullptr;
    return std::make_unique<TempFileReplacement>(std::move(*look), std::move(*bytes), std::move(*temp));
}

}  // namespace kadrix
