// Micro-benchmarks of the row conversion and the list reader: time per row.
#include "convert/directory.h"
#include "convert/dos_text_reader.h"
#include "convert/list_line.h"
#include "platform/files.h"
#include "settings/settings_block.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using kadrix::Directory;

// Takes the directory's bytes and forgets them.
class NullSink final : public kadrix::ByteSink {
public:
    bool write(std::span<const std::uint8_t> bytes) override
    {
        stored_ += bytes.size();
        return true;
    }

private:
    std::uint64_t stored_ = 0;
};

// A phone row, a heading row and the rows the converter ignores, as the
// list holds them (code page 866, already trimmed).
const std::string phone_row =
    "\xB3 \x8C\xA5\xE2\xE0\xAE Hacker BBS          \xB3 (812) 315-17-01   \xB3 14400 \xB3 21:00 \xB3 09:00 \xB3"
    " Fido N.              \xB3";
const std::string heading_row =
    "\xB3 \xCD\xCD\xCD \x8C\xAE\xE1\xAA\xA2\xA0 12 \xCD\xCD\xCD          \xB3 xxx-xxxx         \xB3       \xB3"
    "       \xB3       \xB3                      \xB3";
const std::string none_row =
    "\xB3 Omega Lair                \xB3 none             \xB3 2400  \xB3 -     \xB3 -     \xB3 Zone Q.              "
    "\xB3";
const std::string separator_row =
    "\xB3                           \xB3                  \xB3       \xB3       \xB3       \xB3                      "
    "\xB3";

std::string make_divider()
{
    std::string row(1, '\xC3');
    for (int width : {27, 18, 7, 7, 7, 22})
        row.append(static_cast<std::size_t>(width), '\xC4').push_back('\xC5');
    row.back() = '\xB4';
    return row;
}
const std::string divider_row = make_divider();

// Converts one row again and again. A directory holds at most 32767
// entries, so a fresh one is started before it fills.
void convert_row(benchmark::State& state, const std::string& row)
{
    const kadrix::SettingsBlock settings = kadrix::settings_from_bytes(kadrix::shipped_settings_bytes());
    NullSink sink;
    std::optional<Directory> directory;
    std::optional<kadrix::LineConverter> converter;
    auto start = [&] {
        converter.reset();
        directory.emplace(sink);
        converter.emplace(*directory, settings);
    };
    start();
    for (auto _ : state) {
        if (directory->entry_count() > kadrix::max_entries - 8)
            start();
        auto r = converter->process_list_line(row);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(row.size()));
}

void phone(benchmark::State& state) { convert_row(state, phone_row); }
void heading(benchmark::State& state) { convert_row(state, heading_row); }
void ignored_divider(benchmark::State& state) { convert_row(state, divider_row); }
void ignored_phone_none(benchmark::State& state) { convert_row(state, none_row); }
void ignored_separators(benchmark::State& state) { convert_row(state, separator_row); }

BENCHMARK(phone);
BENCHMARK(heading);
BENCHMARK(ignored_divider);
BENCHMARK(ignored_phone_none);
BENCHMARK(ignored_separators);

// The rows of the 100 MB benchmark list in its proportions (dividers 49%,
// phone 'none' 29%, separators 19%, boards 3%) and in a fixed random order,
// so that the cost of guessing a row's kind wrong is counted too.
void mixed_rows(benchmark::State& state)
{
    std::mt19937 random_bits(1996);
    std::vector<const std::string*> rows(4096);
    for (auto& row : rows) {
        unsigned r = random_bits() % 100;
        row = r < 49 ? &divider_row : r < 78 ? &none_row : r < 97 ? &separator_row : &phone_row;
    }
    const kadrix::SettingsBlock settings = kadrix::settings_from_bytes(kadrix::shipped_settings_bytes());
    NullSink sink;
    std::optional<Directory> directory;
    std::optional<kadrix::LineConverter> converter;
    std::size_t next = 0;
    for (auto _ : state) {
        if (!directory || directory->entry_count() > kadrix::max_entries - 8) {
            converter.reset();
            directory.emplace(sink);
            converter.emplace(*directory, settings);
        }
        auto r = converter->process_list_line(*rows[next]);
        benchmark::DoNotOptimize(r);
        next = (next + 1) % rows.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(mixed_rows);

// Serves the same block of list lines over and over.
class RepeatingSource final : public kadrix::ByteSource {
public:
    explicit RepeatingSource(std::string block) : block_(std::move(block)) {}
    long read(std::uint8_t* buf, std::size_t n) override
    {
        std::size_t take = std::min(n, block_.size() - pos_);
        std::copy_n(block_.data() + pos_, take, buf);
        pos_ = (pos_ + take) % block_.size();
        return static_cast<long>(take);
    }

private:
    std::string block_;
    std::size_t pos_ = 0;
};

std::string list_block()
{
    std::string block;
    while (block.size() < 64 * 1024)
        block.append(phone_row).append("\r\n").append(divider_row).append("\r\n");
    return block;
}

// Reading one 99-byte row with its CR LF, copied out into a string.
void read_line(benchmark::State& state)
{
    RepeatingSource source(list_block());
    kadrix::DosTextReader reader(source);
    std::string line;
    line.reserve(kadrix::max_line_read);
    for (auto _ : state) {
        auto r = reader.read_line(line);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(read_line);

// The same, handed out in place, as the conversion loop reads.
void read_line_text(benchmark::State& state)
{
    RepeatingSource source(list_block());
    kadrix::DosTextReader reader(source);
    std::string_view text;
    for (auto _ : state) {
        auto r = reader.read_line_text(text);
        benchmark::DoNotOptimize(r);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(read_line_text);

}  // namespace
