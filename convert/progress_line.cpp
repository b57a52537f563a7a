// The progress line: its text, its width, its blanking before a message,
// and when what the conversion printed is sent to the console.
#include "convert/progress_line.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>

namespace kadrix {

// Prints the record count over itself on one line and paces console flushes around list reads. The
// width show stores tells clear_for_message how many spaces to print, and before_read_of passes on
// to before_read only reads that may take more input.
ProgressLine::ProgressLine(TextOut& console, bool list_may_wait, Clock clock)
    : console_(console), list_may_wait_(list_may_wait), clock_(std::move(clock))
{
}

void ProgressLine::show(int records)
{
    char progress[40] = "Written ";
    // Digits get bytes 8 to 29, ample for any int; the 10 bytes held back fit the 9-byte tail.
    char* end = std::to_chars(progress + 8, progress + sizeof progress - 10, records).ptr;
    constexpr std::string_view tail = " records\r";
    end = std::copy(tail.begin(), tail.end(), end);
    const std::size_t length = static_cast<std::size_t>(end - progress);
    console_.print(std::string_view(progress, length));
    width_ = length - 1;
}

void ProgressLine::clear_for_message()
{
    if (cleared_ || width_ == 0 || !console_.is_terminal())
        return;
    console_.print(std::string(width_, ' ') + "\r");
    cleared_ = true;
}

void ProgressLine::before_read_of(const DosTextReader& reader)
{
    if (list_may_wait_ ? reader.may_refill() : reader.about_to_refill())
        before_read();
}

void ProgressLine::before_read()
{
    if (list_may_wait_) {
        console_.flush();
        return;
    }
    const auto now = clock_();
    // Until the first flush last_ holds no real time, so flushed_ forces that one through.
    if (flushed_ && now - last_ < progress_interval)
        return;
    console_.flush();
    flushed_ = true;
    last_ = now;
}

}  // namespace kadrix
