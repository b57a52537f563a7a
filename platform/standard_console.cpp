// The console of the process's own standard streams: the part that is the
// same on every system.
#include "platform/standard_console.h"

namespace kadrix {

// Once output_error_ is set, write_pending is not called again, so the first reason stays and
// later text is dropped rather than sent after a gap.
void StandardConsole::flush()
{
    if (output_error_ == 0)
        output_error_ = write_pending();
    else
        drop_pending();
}

InputStatus StandardConsole::read_line(const std::function<void(std::string_view)>& take)
{
    flush();
    if (output_error_ != 0)
        return InputStatus::failed;
    return lines_.read_line(take, input_error_);
}

InputStatus StandardConsole::read_key(std::string& key)
{
    if (is_terminal()) {
        // Taken before the wait, because the flush inside it makes print's buffer forget the text.
        // With "Saved.\nGo on? " pending, question_ becomes "Go on? "; text ending in a newline
        // leaves it empty, and nothing is printed again.
        const std::string_view pending = pending_text();
        if (!pending.empty()) {
            const auto end = pending.rfind('\n');
            question_ = end == std::string_view::npos ? pending : pending.substr(end + 1);
        }
    }
    InputStatus status = keyboard_.read_key(
        key,
        [this] {
            flush();
            return output_error_ == 0;
        },
        [this] {
            if (!is_terminal() || question_.empty())
                return;
            print(question_);
            flush();
        });
    // A wait that did not fail clears the reason an earlier one left.
    input_error_ = status == InputStatus::failed ? keyboard_.error() : 0;
    return status;
}

}  // namespace kadrix
