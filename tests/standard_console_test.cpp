// Tests of what every system's console does alike: sending, failing, lines.
#include "standard_console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>

namespace kadrix {
namespace {

// Standard streams whose output is a string and whose input is given by the
// test; the nth send (from 1) fails with EPIPE.
class StringStreams final : public StandardStreams {
public:
    StringStreams(std::string input, int failing_send, std::string* seen = nullptr)
        : input_(std::move(input)), failing_send_(failing_send), seen_(seen)
    {
    }

    bool is_terminal() const override { return false; }
    void gather(std::string_view text) override { pending_ += text; }
    std::size_t gathered() const override { return pending_.size(); }

    int send() override
    {
        ++sends;
        const int error = sends == failing_send_ ? EPIPE : 0;
        if (error == 0)
            sent += pending_;
        if (error == 0 && seen_)
            *seen_ += pending_;
        pending_.clear();
        return error;
    }
    void drop() override { pending_.clear(); }

    long read(char* buf, std::size_t n, int&) override
    {
        ++reads;
        const std::size_t got = std::min(n, input_.size());
        input_.copy(buf, got);
        input_.erase(0, got);
        return static_cast<long>(got);
    }

    std::string sent;
    int sends = 0;
    int reads = 0;

private:
    std::string pending_;
    std::string input_;
    int failing_send_;
    std::string* seen_;
};

// A console over such streams, which the test can still look into.
class StringConsole {
public:
    explicit StringConsole(std::string input, int failing_send = 0)
        : streams_(new StringStreams(std::move(input), failing_send)),
          console_(std::unique_ptr<StandardStreams>(streams_))
    {
    }

    StandardConsole* operator->() { return &console_; }
    StringStreams& streams() { return *streams_; }

private:
    StringStreams* streams_;  // owned by console_
    StandardConsole console_;
};

std::string line_of(StringConsole& console, InputStatus want)
{
    std::string line;
    EXPECT_EQ(console->read_line([&line](std::string_view piece) { line += piece; }), want);
    return line;
}

TEST(StandardConsole, SendsWhatWasPrintedBeforeEachLineIsRead)
{
    StringConsole console("3\r\nk\n");
    console->print("Question [1] : ");
    EXPECT_EQ(line_of(console, InputStatus::ok), "3");
    EXPECT_EQ(console.streams().sent, "Question [1] : ");
    console->print("Next : ");
    EXPECT_EQ(line_of(console, InputStatus::ok), "k");
    EXPECT_EQ(line_of(console, InputStatus::ended), "");
    EXPECT_EQ(console.streams().sent, "Question [1] : Next : ");
    EXPECT_EQ(console->output_error(), 0);
    EXPECT_EQ(console->input_error(), 0);
}

TEST(StandardConsole, FirstFailedSendIsKeptAndLaterOutputDropped)
{
    StringConsole console("never read\n", 2);
    console->print("one");
    console->flush();
    console->print("two");
    console->flush();  // fails
    console->print("three");
    console->flush();
    EXPECT_EQ(console.streams().sent, "one");
    EXPECT_EQ(console->output_error(), EPIPE);
    EXPECT_EQ(console.streams().sends, 2);  // nothing more is tried after the failure
    // A question whose prompt was not seen is not waited for.
    EXPECT_EQ(line_of(console, InputStatus::failed), "");
    EXPECT_EQ(console.streams().reads, 0);
}

TEST(StandardConsole, PromptThatCannotBeSentFailsTheWait)
{
    StringConsole console("3\n", 1);
    console->print("Question : ");
    EXPECT_EQ(line_of(console, InputStatus::failed), "");
    EXPECT_EQ(console->output_error(), EPIPE);
    EXPECT_EQ(console.streams().reads, 0);
}

TEST(StandardConsole, SendsWhenTheBufferFillsAndWhenItGoesAway)
{
    std::string seen;  // outlives the streams, which go with the console
    auto* streams = new StringStreams("", 0, &seen);
    {
        StandardConsole console{std::unique_ptr<StandardStreams>(streams)};
        console.print(std::string(100, 'a'));
        EXPECT_EQ(streams->sends, 0);
        console.print(std::string(8 * 1024, 'b'));
        EXPECT_EQ(streams->sends, 1);
        EXPECT_EQ(seen.size(), 100u + 8 * 1024);
        console.print_path("tail");
        EXPECT_EQ(streams->sends, 1);
    }
    EXPECT_EQ(seen.size(), 100u + 8 * 1024 + 4);
    EXPECT_TRUE(seen.ends_with("btail"));
}

}  // namespace
}  // namespace kadrix
