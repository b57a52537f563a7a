// Tests of the progress line: its text, its blanking, and when what the
// conversion printed is sent to the console.
#include "convert/progress_line.h"

#include "support.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace kadrix {
namespace {

using namespace std::chrono_literals;
using testing::RecordingConsole;

TEST(ProgressLine, SendsBeforeReadsWhenDue)
{
    struct Case {
        const char* what;
        bool list_may_wait;
        std::vector<std::chrono::milliseconds> reads;  // the clock at each read of the list
        std::vector<int> flushes;                      // the console's flushes after each
    } cases[] = {
        {"the first read sends the banner", false, {0ms}, {1}},
        {"then only once the interval has passed",
         false,
         {0ms, 10ms, 49ms, 50ms, 60ms, 99ms, 100ms},
         {1, 1, 1, 2, 2, 2, 3}},
        {"a long wait sends at the next read", false, {0ms, 1000ms, 1001ms}, {1, 2, 2}},
        {"counted from the last send, not the first", false, {0ms, 70ms, 110ms, 120ms}, {1, 2, 2, 3}},
        {"a list that may wait: before every read", true, {0ms, 1ms, 1ms, 2ms}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingConsole console;
        std::chrono::steady_clock::time_point now{std::chrono::hours(5)};
        const auto start = now;
        ProgressLine progress(console, c.list_may_wait, [&now] { return now; });
        EXPECT_EQ(progress.list_may_wait(), c.list_may_wait);
        ASSERT_EQ(c.reads.size(), c.flushes.size());
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            now = start + c.reads[i];
            progress.before_read();
            EXPECT_EQ(console.flushes, c.flushes[i]) << "read " << i;
        }
    }
}

TEST(ProgressLine, ShowsTheCountInPlace)
{
    RecordingConsole console;
    ProgressLine progress(console, false);
    EXPECT_EQ(progress.width(), 0u);
    progress.show(1);
    progress.show(32767);
    EXPECT_EQ(console.out, "Written 1 records\rWritten 32767 records\r");
    EXPECT_EQ(progress.width(), 21u);
}

TEST(ProgressLine, BlanksItsTextOnceBeforeAMessageOnATerminalOnly)
{
    for (bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "a terminal" : "a file");
        RecordingConsole console;
        console.terminal = terminal;
        ProgressLine progress(console, false);
        progress.clear_for_message();  // nothing shown yet: nothing to blank
        EXPECT_EQ(console.out, "");
        progress.show(12);
        progress.clear_for_message();
        progress.clear_for_message();
        EXPECT_EQ(console.out, terminal ? "Written 12 records\r                  \r" : "Written 12 records\r");
    }
}

TEST(ProgressLine, SendsBeforeTheReadsThatTakeMoreOfTheList)
{
    // The list "one\ntwo" arrives in one read of the source. The second line
    // read lies in the buffer but has no line end there, so the read may
    // take more of the list, though it does not start by doing so: a list
    // that may wait sends before it, one that does not wait does not.
    for (bool may_wait : {false, true}) {
        SCOPED_TRACE(may_wait ? "may wait" : "does not wait");
        testing::MemorySource source("one\ntwo");
        DosTextReader reader(source);
        RecordingConsole console;
        std::chrono::steady_clock::time_point now{};
        ProgressLine progress(console, may_wait, [&now] { return now; });
        std::string_view line;
        std::vector<int> flushes;
        for (int i = 0; i < 2; ++i) {
            progress.before_read_of(reader);
            flushes.push_back(console.flushes);
            (void)reader.read_line_text(line);
            now += 1s;  // every send is due
        }
        EXPECT_EQ(flushes, (std::vector<int>{1, may_wait ? 2 : 1}));
    }
}

}  // namespace
}  // namespace kadrix
