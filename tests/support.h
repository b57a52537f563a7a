// Test doubles for the converter: bytes in memory and a console that records.
#pragma once

#include "platform/console.h"
#include "platform/files.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kadrix::testing {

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
    bool write_at_start(std::span<const std::uint8_t> bytes) override
    {
        if (data.size() < bytes.size())
            return false;
        std::copy(bytes.begin(), bytes.end(), data.begin());
        ++header_rewrites;
        return true;
    }
    std::uint64_t bytes_stored() const override { return data.size(); }
    bool finish(std::uint64_t length) override
    {
        finished_length = length;
        data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(length, data.size())));
        return true;
    }
    void limit_space(std::size_t n) { space_left_ = n; }

    std::vector<std::uint8_t> data;
    int header_rewrites = 0;
    std::uint64_t finished_length = ~std::uint64_t{0};

private:
    std::size_t space_left_ = ~std::size_t{0};
};

/// Records everything printed.
class RecordingConsole final : public Console {
public:
    void print(std::string_view text) override { out.append(text); }
    void flush() override { ++flushes; }
    std::string out;
    int flushes = 0;
};

}  // namespace kadrix::testing
