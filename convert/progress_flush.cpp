// When what the conversion printed is sent to the console.
#include "convert/progress_flush.h"

#include <utility>

namespace kadrix {

ProgressFlush::ProgressFlush(Console& console, bool list_may_wait, Clock clock)
    : console_(console), list_may_wait_(list_may_wait), clock_(std::move(clock))
{
}

void ProgressFlush::before_read()
{
    if (list_may_wait_) {
        console_.flush();
        return;
    }
    const auto now = clock_();
    if (flushed_ && now - last_ < progress_interval)
        return;
    console_.flush();
    flushed_ = true;
    last_ = now;
}

}  // namespace kadrix
