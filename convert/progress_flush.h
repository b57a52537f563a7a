// When what the conversion printed is sent to the console.
#pragma once

#include "platform/console.h"

#include <chrono>
#include <functional>

namespace kadrix {

/// How long the progress line may wait for the console, at most, while the
/// list is read without waiting: well under the 0.1 s in which a changing
/// count still looks like it moves.
constexpr std::chrono::milliseconds progress_interval{50};

/// Sends what the conversion printed to the console before a read of the
/// list, when that is due: before the first read (the banner); before every
/// read when the list may keep the read waiting (a pipe, a FIFO, a
/// terminal), so that all printed so far shows while it waits; and otherwise
/// once progress_interval has passed since the last time. In between, the
/// console sends its buffer when it is full.
class ProgressFlush {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    ProgressFlush(Console& console, bool list_may_wait, Clock clock = std::chrono::steady_clock::now);

    /// True when reads of the list may wait.
    bool list_may_wait() const { return list_may_wait_; }

    /// Called when the list reader is about to read more of the list.
    void before_read();

private:
    Console& console_;
    bool list_may_wait_;
    Clock clock_;
    bool flushed_ = false;
    std::chrono::steady_clock::time_point last_{};
};

}  // namespace kadrix
