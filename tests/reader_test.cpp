// Tests of the DOS text reading rules of the list reader.
#include "convert/dos_text_reader.h"

#include "support.h"

#include <gtest/gtest.h>

#include <random>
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
        {"line feeds stay in the text",
         "ab\ncd\n",
         {{"ab\n", true, false}, {"cd\n", true, false}, {"cd\n", false, true}, {"cd\n", false, true}}},
        {"last line without a line end raises the flag",
         "ab\ncd",
         {{"ab\n", true, false}, {"cd", true, true}, {"cd", false, true}}},
        {"carriage returns are dropped",
         "a\r\rb\r\n\r\n",
         {{"ab\n", true, false}, {"\n", true, false}, {"\n", false, true}, {"\n", false, true}}},
        {"a carriage return alone gets nothing",
         "a\n\r",
         {{"a\n", true, false}, {"a\n", false, true}, {"a\n", false, true}}},
        {"0x1A ends the input",
         "ab\x1A"
         "cd\nef\n",
         {{"ab", true, true}, {"ab", false, true}}},
        {"0x1A first gets nothing",
         "\x1A"
         "ab\n",
         {{"<before>", false, true}, {"<before>", false, true}}},
        {"empty input gets nothing", "", {{"<before>", false, true}, {"<before>", false, true}}},
        {"a zero byte ends the line's text",
         std::string("ab\0cd\nef\n", 9),
         {{"ab", true, false}, {"ef\n", true, false}, {"ef\n", false, true}, {"ef\n", false, true}}},
        {"long lines come in pieces of 254 bytes",
         long_line,
         {{std::string(254, 'a'), true, false},
          {std::string(10, 'b') + "\n", true, false},
          {std::string(10, 'b') + "\n", false, true},
          {std::string(10, 'b') + "\n", false, true}}},
        {"a full piece at the very end does not raise the flag",
         std::string(254, 'z'),
         {{std::string(254, 'z'), true, false},
          {std::string(254, 'z'), false, true},
          {std::string(254, 'z'), false, true}}},
        {"dropped carriage returns do not count towards a piece",
         std::string(253, 'c') + "\r\rde\n",
         {{std::string(253, 'c') + "d", true, false},
          {"e\n", true, false},
          {"e\n", false, true},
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
    MemorySource source(
        "a\x1A"
        "bbbbbbbb",
        2);
    DosTextReader reader(source);
    std::string line;
    (void)reader.read_line(line);
    int reads = source.reads();
    (void)reader.read_line(line);
    (void)reader.read_line(line);
    EXPECT_EQ(source.reads(), reads);
}

// Lines handed out in place must read exactly as lines copied out: the same
// statuses and end flags, the same text less the line feed, and after a read
// that gets nothing, the text of before (even when the buffer that held it
// was refilled in between).
TEST(DosTextReader, TextsInPlaceReadAsCopiedLines)
{
    std::vector<std::string> inputs = {
        "ab\ncd\n",
        "ab\r\ncd\r\n\r\n",
        "ab\n\r\r\r\r\r\r\r\r\r",
        "ab\r\n\r",
        "ab\x1A"
        "cd\n",
        std::string("ab\0cd\r\nef\n", 11),
        std::string(253, 'a') + "\n" + std::string(254, 'b') + "\n" + std::string(253, 'c') + "\r\n",
        std::string(300, 'd') + "\r\n",
        "\r\n\n\r\r\n",
        // Read 7 bytes at a time: the data ends with a CR in a short last
        // read, and the byte after it in the buffer is a line feed left over
        // from the first read.
        "aa\n\n\n\n\nc\nb\r",
    };
    // And random lists of the bytes the reading rules care about.
    std::mt19937 random_bits(254);
    const char bytes[] = {'a', 'a', 'a', ' ', '\xB3', '\r', '\n', '\n', '\r', '\x1A', '\0'};
    for (int i = 0; i < 400; ++i) {
        std::string input(random_bits() % 700, 'a');
        for (char& c : input)
            c = random_bits() % 8 == 0 ? bytes[random_bits() % std::size(bytes)] : 'a';
        inputs.push_back(input);
    }

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        for (std::size_t chunk : {1, 2, 7, 64, 300, 1 << 20}) {
            SCOPED_TRACE("input " + std::to_string(i) + ", chunk " + std::to_string(chunk));
            MemorySource copied_source(inputs[i], chunk), in_place_source(inputs[i], chunk);
            DosTextReader copied(copied_source), in_place(in_place_source);
            std::string line = "<before>";
            std::string_view text = "<before>";
            for (int read = 0; read < 2000; ++read) {
                auto copied_status = copied.read_line(line);
                auto in_place_status = in_place.read_line_text(text);
                ASSERT_EQ(in_place_status, copied_status) << "read " << read;
                ASSERT_EQ(in_place.at_end(), copied.at_end()) << "read " << read;
                std::string_view expected = line;
                if (!expected.empty() && expected.back() == '\n')
                    expected.remove_suffix(1);
                ASSERT_EQ(text, expected) << "read " << read;
                if (copied_status == DosTextReader::Status::got_nothing)
                    break;
            }
        }
    }
}

// The DOS text rules stated byte by byte, over bytes in memory: what each
// read gives, to hold the reader's word steps and in-place texts against.
class ReferenceReader {
public:
    explicit ReferenceReader(std::string data) : data_(std::move(data)) {}

    DosTextReader::Status read_line(std::string& line)
    {
        for (;;) {
            if (pos_ == data_.size()) {
                at_end_ = true;
                return DosTextReader::Status::got_nothing;
            }
            if (data_[pos_] == '\x1A')
                pos_ = data_.size();
            else if (data_[pos_] == '\r')
                ++pos_;
            else
                break;
        }
        line.clear();
        std::size_t counted = 0;
        while (counted < max_line_read) {
            if (pos_ == data_.size()) {
                at_end_ = true;
                break;
            }
            const char b = data_[pos_++];
            if (b == '\x1A') {
                pos_ = data_.size();
                continue;
            }
            if (b == '\r')
                continue;
            line.push_back(b);
            ++counted;
            if (b == '\n')
                break;
        }
        if (const std::size_t zero = line.find('\0'); zero != std::string::npos)
            line.erase(zero);
        return DosTextReader::Status::got_line;
    }
    bool at_end() const { return at_end_; }

private:
    std::string data_;
    std::size_t pos_ = 0;
    bool at_end_ = false;
};

// Random lists of the bytes the reading rules care about, in runs (of zero
// bytes, carriage returns, plain bytes) up to several pieces long.
std::vector<std::string> random_reader_inputs(std::uint32_t seed, int count)
{
    std::mt19937 random(seed);
    const char bytes[] = {'a', ' ', '\xB3', '\r', '\n', '\x1A', '\0', '\t'};
    std::vector<std::string> inputs;
    for (int i = 0; i < count; ++i) {
        std::string input;
        const std::size_t runs = random() % 12;
        for (std::size_t r = 0; r < runs; ++r) {
            // Mostly short runs; now and then one about a piece long or longer.
            const std::size_t length = random() % 4 == 0 ? 240 + random() % 600 : random() % 12;
            const char b = bytes[random() % (random() % 3 == 0 ? std::size(bytes) : 5)];
            input.append(length, b);
            if (random() % 2)
                input.append(random() % 2 ? "\r\n" : "\n");
        }
        inputs.push_back(input);
    }
    return inputs;
}

// Both ways of reading give what the rules say, read by read, in whatever
// pieces the source hands out the bytes.
TEST(DosTextReader, ReadsAsTheRulesSayByteByByte)
{
    std::vector<std::string> inputs = random_reader_inputs(20261222, 600);
    inputs.push_back(std::string(100000, '\0') + "\r\nab\n");
    inputs.push_back(std::string(70000, '\r') + "ab\n" + std::string(300, '\r') + "\n");
    inputs.push_back(std::string(70000, '-') + "\n");
    inputs.push_back("ab" + std::string(600, '\0') + "\x1A" + "cd\n");
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        for (std::size_t chunk : {1, 5, 64, 253, 254, 255, 1 << 20}) {
            SCOPED_TRACE("input " + std::to_string(i) + ", chunk " + std::to_string(chunk));
            ReferenceReader reference(inputs[i]);
            MemorySource copied_source(inputs[i], chunk), in_place_source(inputs[i], chunk);
            DosTextReader copied(copied_source), in_place(in_place_source);
            std::string want = "<before>", line = "<before>";
            std::string_view text = "<before>";
            for (int read = 0; read < 5000; ++read) {
                const auto status = reference.read_line(want);
                ASSERT_EQ(copied.read_line(line), status) << "read " << read;
                ASSERT_EQ(in_place.read_line_text(text), status) << "read " << read;
                ASSERT_EQ(copied.at_end(), reference.at_end()) << "read " << read;
                ASSERT_EQ(in_place.at_end(), reference.at_end()) << "read " << read;
                ASSERT_EQ(line, want) << "read " << read;
                std::string_view expected = want;
                if (!expected.empty() && expected.back() == '\n')
                    expected.remove_suffix(1);
                ASSERT_EQ(text, expected) << "read " << read;
                if (status == DosTextReader::Status::got_nothing)
                    break;
            }
        }
    }
}

// The reader shows the bytes it holds, passes over those it is told to, and
// says when its next read takes more of the list.
TEST(DosTextReader, ShowsItsBytesAndPassesOverThem)
{
    MemorySource source("ab\ncd\nef", 6);
    DosTextReader reader(source);
    EXPECT_TRUE(reader.buffered().empty());
    EXPECT_TRUE(reader.about_to_refill());
    EXPECT_TRUE(reader.may_refill());
    std::string_view text;
    ASSERT_EQ(reader.read_line_text(text), DosTextReader::Status::got_line);
    EXPECT_EQ(text, "ab");
    const auto rest = reader.buffered();
    EXPECT_EQ(std::string(rest.begin(), rest.end()), "cd\n");
    EXPECT_FALSE(reader.about_to_refill());
    EXPECT_FALSE(reader.may_refill());  // the line feed is there
    reader.pass_over(3);
    EXPECT_EQ(text, "ab");  // still valid
    EXPECT_TRUE(reader.about_to_refill());
    ASSERT_EQ(reader.read_line_text(text), DosTextReader::Status::got_line);
    EXPECT_EQ(text, "ef");
    EXPECT_TRUE(reader.at_end());
    EXPECT_FALSE(reader.about_to_refill());  // the data is over
    EXPECT_FALSE(reader.may_refill());
}

TEST(DosTextReader, MayRefillWhenTheNextReadIsNotAllInTheBuffer)
{
    struct Case {
        const char* what;
        std::string after_first;  // what follows the first line, in one read
        bool may_refill;
    } cases[] = {
        {"a whole line", "cd\r\n", false},
        {"a line without its end", "cd", true},
        {"a carriage return before the end", "cd\r", true},
        {"a whole piece", std::string(254, 'x'), false},
        {"a piece less one", std::string(253, 'x'), true},
        {"a piece with a carriage return in it", std::string(200, 'x') + "\r" + std::string(60, 'x'), true},
        {"a line feed past a piece", std::string(260, 'x') + "\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemorySource source("ab\n" + c.after_first + "\n", 3 + c.after_first.size());
        DosTextReader reader(source);
        std::string_view text;
        ASSERT_EQ(reader.read_line_text(text), DosTextReader::Status::got_line);
        EXPECT_EQ(reader.may_refill(), c.may_refill);
    }
}

}  // namespace
}  // namespace kadrix
