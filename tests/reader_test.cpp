// Tests of the DOS text reading rules of the list reader.
#include "platform/files.h"

#include "support.h"

#include <gtest/gtest.h>

#include <vector>

namespace kadrix {
namespace {

using testing::MemorySource;

struct Read {
    std::string line;  // the line buffer after the read
    bool got;          // the read got bytes
    bool at_end;       // the end flag after the read
    bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Read& r)
{
    return os << "{\"" << r.line << "\", got=" << r.got << ", end=" << r.at_end << "}";
}

/// Reads until the end flag rises (and once more after it), for each chunking.
std::vector<Read> read_all(const std::string& data, std::size_t chunk)
{
    MemorySource source(data, chunk);
    DosTextReader reader(source);
    std::vector<Read> reads;
    std::string line = "<before>";
    for (int i = 0; i < 100; ++i) {
        auto status = reader.read_line(line);
        EXPECT_NE(status, DosTextReader::Status::failed);
        reads.push_back({line, status == DosTextReader::Status::got_line, reader.at_end()});
        if (reads.size() > 1 && reads[reads.size() - 2].at_end)
            break;
    }
    return reads;
}

TEST(DosTextReader, FollowsTheDosTextRules)
{
    const std::string long_line = std::string(254, 'a') + std::string(10, 'b') + "\n";
    struct Case {
        const char* what;
        std::string data;
        std::vector<Read> reads;
    } cases[] = {
        {"line feeds stay in the text", "ab\ncd\n",
         {{"ab\n", true, false}, {"cd\n", true, false}, {"cd\n", false, true}, {"cd\n", false, true}}},
        {"last line without a line end raises the flag", "ab\ncd",
         {{"ab\n", true, false}, {"cd", true, true}, {"cd", false, true}}},
        {"carriage returns are dropped", "a\r\rb\r\n\r\n",
         {{"ab\n", true, false}, {"\n", true, false}, {"\n", false, true}, {"\n", false, true}}},
        {"a carriage return alone gets nothing", "a\n\r",
         {{"a\n", true, false}, {"a\n", false, true}, {"a\n", false, true}}},
        {"0x1A ends the input", "ab\x1A" "cd\nef\n", {{"ab", true, true}, {"ab", false, true}}},
        {"0x1A first gets nothing", "\x1A" "ab\n", {{"<before>", false, true}, {"<before>", false, true}}},
        {"empty input gets nothing", "", {{"<before>", false, true}, {"<before>", false, true}}},
        {"a zero byte ends the line's text", std::string("ab\0cd\nef\n", 9),
         {{"ab", true, false}, {"ef\n", true, false}, {"ef\n", false, true}, {"ef\n", false, true}}},
        {"long lines come in pieces of 254 bytes", long_line,
         {{std::string(254, 'a'), true, false},
          {std::string(10, 'b') + "\n", true, false},
          {std::string(10, 'b') + "\n", false, true},
          {std::string(10, 'b') + "\n", false, true}}},
        {"a full piece at the very end does not raise the flag", std::string(254, 'z'),
         {{std::string(254, 'z'), true, false}, {std::string(254, 'z'), false, true},
          {std::string(254, 'z'), false, true}}},
        {"dropped carriage returns do not count towards a piece", std::string(253, 'c') + "\r\rde\n",
         {{std::string(253, 'c') + "d", true, false}, {"e\n", true, false}, {"e\n", false, true},
          {"e\n", false, true}}},
    };
    for (const auto& c : cases) {
        for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.what) + ", chunk " + std::to_string(chunk));
            EXPECT_EQ(read_all(c.data, chunk), c.reads);
        }
    }
}

TEST(DosTextReader, ReadErrorIsNotTheEnd)
{
    MemorySource source("ab\ncd\nef\n", 3);
    source.fail_at(4);
    DosTextReader reader(source);
    std::string line;
    EXPECT_EQ(reader.read_line(line), DosTextReader::Status::got_line);
    EXPECT_EQ(line, "ab\n");
    EXPECT_EQ(reader.read_line(line), DosTextReader::Status::failed);
}

TEST(DosTextReader, NoReadAfterTheEndOfData)
{
    MemorySource source("a\x1A" "bbbbbbbb", 2);
    DosTextReader reader(source);
    std::string line;
    (void)reader.read_line(line);
    int reads = source.reads();
    (void)reader.read_line(line);
    (void)reader.read_line(line);
    EXPECT_EQ(source.reads(), reads);
}

}  // namespace
}  // namespace kadrix
