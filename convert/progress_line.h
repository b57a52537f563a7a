// The progress line: its text, its width, its blanking before a message,
// and when what the conversion printed is sent to the console.
#pragma once

#include "convert/dos_text_reader.h"
#include "text/text_out.h"

#include <chrono>
#include <cstddef>
#include <functional>

namespace kadrix {

/// How long the progress line may wait for the console, at most, while the
/// list is read without waiting: well under the 0.1 s in which a changing
/// count still looks like it moves.
constexpr std::chrono::milliseconds progress_interval{50};

/// The line "Written N records", rewritten in place with a carriage return
/// after each entry the conversion writes.
///
/// What the conversion printed is sent to the console before a read of the
/// list, when that is due: before the first read (the banner); before every
/// read when the list may keep the read waiting (a pipe, a FIFO, a
/// terminal), so that all printed so far shows while it waits; and otherwise
/// once progress_interval has passed since the last time. In between, the
/// console sends its buffer when it is full.
class ProgressLine {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    ProgressLine(TextOut& console, bool list_may_wait, Clock clock = std::chrono::steady_clock::now);

    /// Prints the progress text for a directory of records entries:
    /// "Written N records" and a carriage return.
    void show(int records);

    /// Before a message: on a terminal, a message printed after the progress
    /// text would be printed over it, and the end of the progress would
    /// show through ("Too many entries.ords"), so that text is blanked
    /// first (spaces, then a carriage return), once. A file or a pipe gets
    /// the bytes as they always were; nothing is done before any progress.
    void clear_for_message();

    /// The length of the latest progress text printed, without its carriage
    /// return; 0 while none was printed.
    std::size_t width() const { return width_; }

    /// True when reads of the list may wait.
    bool list_may_wait() const { return list_may_wait_; }

    /// Called before each read of a line from reader: when the read will
    /// take more of the list (for a list that may wait, when it may), what
    /// was printed goes to the console, when that is due (before_read).
    void before_read_of(const DosTextReader& reader);

    /// Called when the list reader is about to read more of the list.
    void before_read();

private:
    TextOut& console_;
    bool list_may_wait_;
    Clock clock_;
    bool flushed_ = false;
    std::chrono::steady_clock::time_point last_{};
    std::size_t width_ = 0;
    bool cleared_ = false;
};

}  // namespace kadrix
