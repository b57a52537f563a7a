// How a run keeps a user's file: a file read whole; the new file beside it,
// written a block at a time, kept or removed, and listed for the signal that
// ends the program; the backup's name; the copy in place.
#include "user_files.h"

#include "platform/signal_cleanup.h"
#include "text/temp_names.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

namespace kadrix {

Result<std::vector<std::uint8_t>> read_all(OpenFile& file, std::uint64_t limit)
{
    // Read straight into the bytes, whose room is taken once for what a
    // directory can be: grown a piece at a time from nothing, they would be
    // copied, and their new pages touched, again and again.
    constexpr std::size_t piece = 64 * 1024;
    constexpr std::uint64_t room = 8 << 20;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min(limit + 1, room)));
    for (;;) {
        const std::size_t at = bytes.size();
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, limit + 1 - at));
        if (want == 0)
            return bytes;
        bytes.resize(at + want);
        Result<std::size_t> got = file.read_at(at, std::span(bytes.data() + at, want));
        if (!got)
            return Failure{got.error()};
        bytes.resize(at + *got);
        if (*got == 0)
            return bytes;
    }
}

bool still_looked_at(const std::string& path, const FileLook& look, const OpenFile& file)
{
    Result<FileLook> now = look_at(path);
    return look.id && now && now->id == look.id && file.id() == look.id;
}

bool rename_refused(int error) { return error == EPERM || error == EBUSY || error == EXDEV; }

namespace {

constexpr std::size_t block_size = 64 * 1024;
constexpr int max_live_temp_files = 4;

}  // namespace

struct TempFile::Handle {
    std::optional<OpenFile> folder;   // the target's, as the system holds it
    std::string base;                 // the target's name in it
    std::string name;                 // the new file's; empty once it is gone
    std::optional<OpenFile> file;     // holds its lock
    std::vector<std::uint8_t> block;  // the bytes of the next write
    std::uint64_t written = 0;        // bytes that reached the file
    int error = 0;
    std::optional<ScopedSignalCleanup> on_signal;

    bool write_block();
    void forget();
    void remove_file();
    void remove_now() const { TempSteps::remove(*folder, *file, name); }
};

namespace {

// The temporary files that a signal removes. A slot is filled and emptied
// with the signals held, so that the handler, which reads the slots and
// calls the system's removal alone, never sees one half written.
const TempFile::Handle* live_temps[max_live_temp_files];

void remove_live_temp_files()
{
    for (const TempFile::Handle* h : live_temps)
        if (h)
            h->remove_now();
}

}  // namespace

bool TempFile::Handle::write_block()
{
    if (error == 0 && !file)
        error = EBADF;
    if (error == 0 && !block.empty()) {
        if (Result<void> r = file->write_at(written, block); !r)
            error = r.error();
        else
            TempSteps::start_writeback(*file, written, block.size());
        written += block.size();
    }
    block.clear();
    return error == 0;
}

void TempFile::Handle::forget()  // the file is gone or renamed: nothing more for a signal to remove
{
    SignalsHeld held;
    for (const Handle*& live : live_temps)
        if (live == this)
            live = nullptr;
    name.clear();
}

void TempFile::Handle::remove_file()
{
    SignalsHeld held;
    if (file && !name.empty())
        remove_now();
    forget();
    file.reset();
}

TempFile::TempFile(std::unique_ptr<Handle> h) : h_(std::move(h)) {}
TempFile::TempFile(TempFile&&) noexcept = default;
TempFile& TempFile::operator=(TempFile&&) noexcept = default;

TempFile::~TempFile()
{
    if (h_)
        discard();
}

Result<TempFile> TempFile::create(const std::string& final_path, bool private_until_kept)
{
    auto h = std::make_unique<Handle>();
    h->base = TempSteps::name_in_folder(final_path);
    if (h->base.empty() || h->base == "." || h->base == "..")
        return Failure{EISDIR};
    Result<OpenFile> folder = TempSteps::open_folder(final_path);
    if (!folder)
        return Failure{folder.error()};
    h->folder = std::move(*folder);
    TempSteps::remove_leftovers(*h->folder, h->base);
    h->on_signal.emplace(remove_live_temp_files);
    const Handle** slot = std::find(std::begin(live_temps), std::end(live_temps), nullptr);
    if (slot == std::end(live_temps))
        return Failure{EMFILE};
    // The file is made and listed for the signal in one step.
    SignalsHeld held;
    for (std::uint64_t attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temp_name(h->base, TempSteps::random_bits() + attempt);
        Result<OpenFile> file = TempSteps::create_file(*h->folder, name, private_until_kept);
        if (!file && file.error() != EEXIST)
            return Failure{file.error()};
        if (file) {
            h->file = std::move(*file);
            h->name = name;
            *slot = h.get();
            h->block.reserve(block_size);
            return TempFile(std::move(h));
        }
    }
    return Failure{EEXIST};
}

bool TempFile::write(std::span<const std::uint8_t> bytes)
{
    Handle& h = *h_;
    if (h.error != 0)
        return false;
    h.block.insert(h.block.end(), bytes.begin(), bytes.end());
    return h.block.size() < block_size || h.write_block();
}

Result<void> TempFile::write_at(std::uint64_t at, std::span<const std::uint8_t> bytes)
{
    if (!h_->write_block())
        return Failure{h_->error};
    return h_->file->write_at(at, bytes);
}

Result<void> TempFile::read_at(std::uint64_t at, std::span<std::uint8_t> buf)
{
    if (!h_->write_block())
        return Failure{h_->error};
    Result<std::size_t> got = h_->file->read_at(at, buf);
    if (!got)
        return Failure{got.error()};
    return *got == buf.size() ? Result<void>() : Failure{EIO};
}

int TempFile::error() const { return h_->error; }

Result<void> TempFile::keep(const FileLook* like)
{
    Handle& h = *h_;
    Result<void> r = h.write_block() ? Result<void>() : Failure{h.error};
    if (r && like && like->id)
        r = TempSteps::take_mode(*h.file, *like);
    if (r)
        r = h.file->sync();
    if (!r) {
        discard();
        return r;
    }
    {
        SignalsHeld held;
        r = TempSteps::rename_over(*h.folder, *h.file, h.name, h.base);
        if (r)
            h.forget();
    }
    // A rename the system refuses for this target leaves the file to be
    // kept in place.
    if (!r && !rename_refused(r.error()))
        discard();
    if (r) {
        h.file.reset();
        h.on_signal.reset();
    }
    return r;
}

void TempFile::discard()
{
    h_->remove_file();
    h_->on_signal.reset();
}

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
    Result<std::vector<std::uint8_t>> old = read_all(file, length);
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
