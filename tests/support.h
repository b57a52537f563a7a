// Test doubles for the converter: bytes in memory and consoles that record.
#pragma once

#include "convert/directory_reader.h"
#include "platform/byte_stream.h"
#include "platform/console.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kadrix::testing {

/// What every run prints first.
inline const std::string banner =
    "Orvane to Telix Directory Convertor v1.0\nCopyright (c) 2026 the KADRIX authors\n\n\n";

/// The bytes of a text literal, for fixtures that mix ASCII and code page bytes.
inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

/// Serves fixed bytes, at most chunk bytes per read; fails at fail_at when set.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string data, std::size_t chunk = 1 << 20) : data_(std::move(data)), chunk_(chunk) {}
    long read(std::uint8_t* buf, std::size_t n) override
    {
        if (failing_ && pos_ >= fail_at_)
            return -1;
        std::size_t limit = failing_ ? fail_at_ : data_.size();
        std::size_t take = std::min({n, chunk_, limit - pos_});
        std::copy_n(data_.data() + pos_, take, buf);
        pos_ += take;
        ++reads_;
        return static_cast<long>(take);
    }
    void fail_at(std::size_t at)
    {
        failing_ = true;
        fail_at_ = at;
    }
    int reads() const { return reads_; }

private:
    std::string data_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
    bool failing_ = false;
    std::size_t fail_at_ = 0;
    int reads_ = 0;
};

/// A directory file in memory. Once space_left is set, writes beyond it fail
/// after storing what fits, like a full disk.
class MemorySink final : public ByteSink {
public:
    bool write(std::span<const std::uint8_t> bytes) override
    {
        std::size_t fits = std::min(bytes.size(), space_left_);
        data.insert(data.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(fits));
        space_left_ -= fits;
        return fits == bytes.size();
    }
    bool flush() override
    {
        ++flushes;
        return true;
    }
    std::uint64_t bytes_stored() const override { return data.size(); }
    void mark_whole(std::span<const std::uint8_t> start) override
    {
        marks.emplace_back(std::vector<std::uint8_t>(start.begin(), start.end()), data.size());
    }
    void limit_space(std::size_t n) { space_left_ = n; }

    /// The bytes as the file holds them once start is put at its beginning
    /// and it is cut to length, as the owner of a file does at the end.
    std::vector<std::uint8_t> finished(std::span<const std::uint8_t> start, std::uint64_t length) const
    {
        std::vector<std::uint8_t> bytes = data;
        bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, bytes.size())));
        std::copy_n(start.begin(), std::min(start.size(), bytes.size()), bytes.begin());
        return bytes;
    }

    std::vector<std::uint8_t> data;
    int flushes = 0;
    std::vector<std::pair<std::vector<std::uint8_t>, std::size_t>> marks;  // each start and the length it made whole

private:
    std::size_t space_left_ = ~std::size_t{0};
};

/// The decoded directory in these bytes; empty when shorter than a header.
inline DecodedDirectory decoded_or_empty(std::string_view bytes)
{
    auto d = decode_directory(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return d ? *d : DecodedDirectory{};
}

/// Records everything printed.
class RecordingConsole : public Console {
public:
    void print(std::string_view text) override { out.append(text); }
    void flush() override { ++flushes; }
    bool is_terminal() const override { return terminal; }
    std::string out;
    int flushes = 0;
    bool terminal = false;  // what it prints goes to a terminal
};

/// A recording console whose answer lines and keys come from the test. Once
/// they run out, standard input has ended and there is no keyboard. Also
/// records how much had been printed at each wait for a key.
class ScriptedConsole final : public RecordingConsole {
public:
    ScriptedConsole(std::deque<std::string> lines, std::deque<std::string> keys)
        : lines_(std::move(lines)), keys_(std::move(keys))
    {
    }
    std::optional<std::string> read_line() override
    {
        ++line_reads;
        if (lines_.empty())
            return std::nullopt;
        std::string l = lines_.front();
        lines_.pop_front();
        return l;
    }
    std::optional<std::string> read_key() override
    {
        printed_at_key.push_back(out.size());
        if (keys_.empty())
            return std::nullopt;
        std::string k = keys_.front();
        keys_.pop_front();
        return k;
    }
    bool all_used() const { return lines_.empty() && keys_.empty(); }

    int line_reads = 0;
    std::vector<std::size_t> printed_at_key;

private:
    std::deque<std::string> lines_;
    std::deque<std::string> keys_;
};

}  // namespace kadrix::testing
