// Tests of when what the conversion printed is sent to the console.
#include "convert/progress_flush.h"

#include "support.h"

#include <gtest/gtest.h>

#include <vector>

namespace kadrix {
namespace {

using namespace std::chrono_literals;
using testing::RecordingConsole;

TEST(ProgressFlush, SendsBeforeReadsWhenDue)
{
    // The cases pin an interval of 50ms, inclusive: 49ms after a send is too early, 50ms is due.
    // Counting restarts at each send: after the one at 70ms, the read at 110ms is only 40ms later
    // and sends nothing, while 120ms sends.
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
        // The lambda holds now by reference, so the assignments in the loop move the clock that
        // progress reads, and no real time has to pass.
        ProgressFlush progress(console, c.list_may_wait, [&now] { return now; });
        EXPECT_EQ(progress.list_may_wait(), c.list_may_wait);
        // Stops the test on unequal lists, because the loop indexes flushes by the positions of
        // reads.
        ASSERT_EQ(c.reads.size(), c.flushes.size());
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            now = start + c.reads[i];
            progress.before_read();
            // The count is a running total, so a read that sends nothing must leave it unchanged.
            EXPECT_EQ(console.flushes, c.flushes[i]) << "read " << i;
        }
    }
}

}  // namespace
}  // namespace kadrix
