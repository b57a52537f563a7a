// Tests of what every system's console does alike: sending, failing, lines.
#include "platform/standard_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace kadrix {
namespace {

// A console whose standard output is a string and whose standard input is
// given by the test; the nth send (from 1) fails with EPIPE.
class StringConsole final : public StandardConsole {
public:
    explicit StringConsole(std::string input, int failing_send = 0)
        : StandardConsole([this](char* buf, std::size_t n, int& error) { return read_input(buf, n, error); }),
          input_(std::move(input)), failing_send_(failing_send)
    {
    }
    ~StringConsole() override { flush(); }

    void print(std::string_view text) override { pending_ += text; }

    std::string sent;
    int sends = 0;
    int reads = 0;

private:
    int write_pending() override
    {
        ++sends;
        const int error = sends == failing_send_ ? EPIPE : 0;
        if (error == 0)
            sent += pending_;
        pending_.clear();
        return error;
    }
    void drop_pending() override { pending_.clear(); }

    long read_input(char* buf, std::size_t n, int&)
    {
        ++reads;
        const std::size_t got = std::min(n, input_.size());
        input_.copy(buf, got);
        input_.erase(0, got);
        return static_cast<long>(got);
    }

    std::string pending_;
    std::string input_;
    int failing_send_;
};

std::string line_of(StringConsole& console, InputStatus want)
{
    std::string line;
    EXPECT_EQ(console.read_line([&line](std::string_view piece) { line += piece; }), want);
    return line;
}

TEST(StandardConsole, SendsWhatWasPrintedBeforeEachLineIsRead)
{
    StringConsole console("3\r\nk\n");
    console.print("Question [1] : ");
    EXPECT_EQ(line_of(console, InputStatus::ok), "3");
    EXPECT_EQ(console.sent, "Question [1] : ");
    console.print("Next : ");
    EXPECT_EQ(line_of(console, InputStatus::ok), "k");
    EXPECT_EQ(line_of(console, InputStatus::ended), "");
    EXPECT_EQ(console.sent, "Question [1] : Next : ");
    EXPECT_EQ(console.output_error(), 0);
    EXPECT_EQ(console.input_error(), 0);
}

TEST(StandardConsole, FirstFailedSendIsKeptAndLaterOutputDropped)
{
    StringConsole console("never read\n", 2);
    console.print("one");
    console.flush();
    console.print("two");
    console.flush();  // fails
    console.print("three");
    console.flush();
    EXPECT_EQ(console.sent, "one");
    EXPECT_EQ(console.output_error(), EPIPE);
    EXPECT_EQ(console.sends, 2);  // nothing more is tried after the failure
    // A question whose prompt was not seen is not waited for.
    EXPECT_EQ(line_of(console, InputStatus::failed), "");
    EXPECT_EQ(console.reads, 0);
}

TEST(StandardConsole, PromptThatCannotBeSentFailsTheWait)
{
    StringConsole console("3\n", 1);
    console.print("Question : ");
    EXPECT_EQ(line_of(console, InputStatus::failed), "");
    EXPECT_EQ(console.output_error(), EPIPE);
    EXPECT_EQ(console.reads, 0);
}

}  // namespace
}  // namespace kadrix
