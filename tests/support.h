// Test doubles for the converter: bytes in memory and consoles that record.
#pragma once

#include "convert/directory_reader.h"
#include "text/byte_stream.h"
#include "platform/console.h"

#include <algorithm>
#include <cerrno>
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

/// What a command line the program does not take prints after the banner.
inline const std::string usage = "Usage: KADRIX orvane_file  output_file \nOr: KADRIX /C for configure\n";

/// What --help prints after the banner: the usage message, then the update.
inline const std::string help = usage +
                                "Or: KADRIX --update orvane_file output_file   (also /U or -U)\n"
                                "    to bring the directory output_file up to date with a newer list,\n"
                                "    keeping the scripts, last calls, call counts, passwords and line\n"
                                "    settings it holds\n"
                                "Options of --update, before the two names:\n"
                                "    --dry-run     read both files and say what would be done; write nothing\n"
                                "    --no-backup   keep no copy of the old directory (TELIX.FON's is TELIX.BAK)\n"
                                "    (--no-backup also keeps a plain conversion from keeping one)\n";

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
/// they run out, standard input has ended and there is no keyboard. Lines are
/// handed out in pieces of at most piece_size bytes, as a real console hands
/// out what each read brings. Also records how much had been printed at each
/// wait for a key. Output, lines and keys can be made to fail.
class ScriptedConsole final : public RecordingConsole {
public:
    ScriptedConsole(std::deque<std::string> lines, std::deque<std::string> keys, std::size_t piece_size = 3)
        : lines_(std::move(lines)), keys_(std::move(keys)), piece_size_(piece_size)
    {
    }
    InputStatus read_line(const std::function<void(std::string_view)>& take) override
    {
        ++line_reads;
        if (output_error() != 0)
            return InputStatus::failed;
        if (line_reads == failing_line_) {
            input_error_ = EIO;
            return InputStatus::failed;
        }
        if (lines_.empty())
            return InputStatus::ended;
        std::string_view line = lines_.front();
        for (std::size_t at = 0; at < line.size(); at += piece_size_)
            take(line.substr(at, piece_size_));
        lines_.pop_front();
        return InputStatus::ok;
    }
    InputStatus read_key(std::string& key) override
    {
        key.clear();
        printed_at_key.push_back(out.size());
        if (output_error() != 0)
            return InputStatus::failed;
        if (static_cast<int>(printed_at_key.size()) == failing_key_) {
            input_error_ = EIO;
            return InputStatus::failed;
        }
        if (keys_.empty())
            return InputStatus::ended;
        key = keys_.front();
        keys_.pop_front();
        return InputStatus::ok;
    }
    /// Standard output fails (EPIPE) once more than n bytes have been printed.
    void fail_output_after(std::size_t n) { output_limit_ = n; }
    /// The nth read of a line (from 1) fails with EIO, as does the nth key.
    void fail_line(int n) { failing_line_ = n; }
    void fail_key(int n) { failing_key_ = n; }

    int output_error() const override { return out.size() > output_limit_ ? EPIPE : 0; }
    int input_error() const override { return input_error_; }
    bool all_used() const { return lines_.empty() && keys_.empty(); }

    int line_reads = 0;
    std::vector<std::size_t> printed_at_key;

private:
    std::deque<std::string> lines_;
    std::deque<std::string> keys_;
    std::size_t piece_size_;
    std::size_t output_limit_ = ~std::size_t{0};
    int failing_line_ = 0;
    int failing_key_ = 0;
    int input_error_ = 0;
};

}  // namespace kadrix::testing
