// Tests of the answer lines the consoles cut out of standard input.
#include "text/line_input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace kadrix {
namespace {

// What came of every read_line until the input ended or failed: each line,
// or "<ended>" / "<failed N>".
std::vector<std::string> lines_of(const std::string& input, std::size_t chunk, int fail_with = 0)
{
    // Offset of the next byte to hand out. The reader below holds it by reference, so it carries
    // over from one read to the next.
    std::size_t at = 0;
    LineInput in([&](char* buf, std::size_t n, int& error) -> long {
        // Tested before anything is copied, so the end or the error comes only once all of the
        // input has been handed out, and comes again on every later read.
        if (at == input.size()) {
            if (fail_with == 0)
                return 0;
            error = fail_with;
            return -1;
        }
        // At least one byte is left here, so with a nonzero n and chunk the result is never 0,
        // which would mean the end.
        std::size_t take = std::min({n, chunk, input.size() - at});
        input.copy(buf, take, at);
        at += take;
        return static_cast<long>(take);
    });
    std::vector<std::string> got;
    // Bounds the loop: a reader that never ended would give a list without its closing mark, and
    // the comparison would fail instead of hanging.
    for (int guard = 0; guard < 100; ++guard) {
        std::string line;
        // Starts at a value no case expects, so the check for 0 below shows that read_line sets it
        // on success too.
        int error = -1;
        InputStatus status = in.read_line([&](std::string_view piece) { line += piece; }, error);
        if (status == InputStatus::ended) {
            got.push_back("<ended>");
            // The end is for good.
            EXPECT_EQ(in.read_line([](std::string_view) {}, error), InputStatus::ended);
            break;
        }
        if (status == InputStatus::failed) {
            got.push_back("<failed " + std::to_string(error) + ">");
            EXPECT_EQ(in.read_line([](std::string_view) {}, error), InputStatus::failed);
            EXPECT_EQ(error, fail_with);
            break;
        }
        EXPECT_EQ(error, 0);
        got.push_back(line);
    }
    return got;
}

TEST(LineInput, LinesComeWholeWhateverTheReadsAndLoseOnlyTheirLineEnd)
{
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> lines;
    } cases[] = {
        {"unix line ends", "12\nabc\n", {"12", "abc", "<ended>"}},
        {"DOS line ends", "12\r\nabc\r\n", {"12", "abc", "<ended>"}},
        {"an empty line is an answer", "\n\r\n", {"", "", "<ended>"}},
        {"a last line without its end", "12\nabc", {"12", "abc", "<ended>"}},
        {"a carriage return inside a line stays", "a\rb\n", {"a\rb", "<ended>"}},
        {"a lone carriage return at the very end goes", "ab\r", {"ab", "<ended>"}},
        {"nothing at all", "", {"<ended>"}},
        {"a line longer than one read", std::string(10000, '7') + "\n3\n", {std::string(10000, '7'), "3", "<ended>"}},
    };
    for (const Case& c : cases) {
        // Small reads part a line end: in reads of 3, "12\r\nabc\r\n" comes as "12\r", "\nab",
        // "c\r\n". The largest chunk exceeds every input, leaving n as the only other limit.
        for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20}) {
            SCOPED_TRACE(std::string(c.what) + ", reads of " + std::to_string(chunk));
            EXPECT_EQ(lines_of(c.input, chunk), c.lines);
        }
    }
}

TEST(LineInput, AReadErrorIsNotTheEndAndStaysAnError)
{
    EXPECT_EQ(lines_of("12\n", 1, EIO), (std::vector<std::string>{"12", "<failed " + std::to_string(EIO) + ">"}));
    // Bytes before the error on the same line are never taken for a whole line.
    EXPECT_EQ(lines_of("12\n3", 2, EIO), (std::vector<std::string>{"12", "<failed " + std::to_string(EIO) + ">"}));
}

}  // namespace
}  // namespace kadrix
