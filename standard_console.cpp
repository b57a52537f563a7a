// The console of the process's own standard streams, the same on every system.
#include "standard_console.h"

namespace kadrix {

namespace {

// How much print gathers before it flushes.
constexpr std::size_t out_buffer_size = 8 * 1024;

}  // namespace

StandardConsole::StandardConsole(std::unique_ptr<StandardStreams> streams)
    : streams_(std::move(streams)),
      lines_([s = streams_.get()](char* buf, std::size_t n, int& error) { return s->read(buf, n, error); })
{
}

StandardConsole::~StandardConsole() { flush(); }

void StandardConsole::print(std::string_view text)
{
    streams_->gather(text);
    flush_when_full();
}

void StandardConsole::print_path(std::string_view path)
{
    streams_->gather_path(path);
    flush_when_full();
}

void StandardConsole::flush_when_full()
{
    if (streams_->gathered() >= out_buffer_size)
        flush();
}

void StandardConsole::flush()
{
    if (output_error_ == 0)
        output_error_ = streams_->send();
    else
        streams_->drop();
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
    key.clear();
    input_error_ = 0;
    if (is_terminal()) {
        const std::string_view pending = streams_->gathered_text();
        if (!pending.empty()) {
            const auto end = pending.rfind('\n');
            question_ = end == std::string_view::npos ? pending : pending.substr(end + 1);
        }
    }
    if (!keyboard_)
        keyboard_.emplace();
    if (!keyboard_->present()) {
        flush();
        return output_error_ == 0 ? InputStatus::ended : InputStatus::failed;
    }
    // What was asked is sent once the terminal is in key mode, so that a
    // key typed as soon as the question is seen is not echoed.
    Keyboard::KeyMode mode(*keyboard_);
    flush();
    if (output_error_ != 0)
        return InputStatus::failed;
    if (!mode.active())
        return InputStatus::ended;
    InputStatus status = keyboard_->wait_key(key, [this] {
        if (!is_terminal() || question_.empty())
            return;
        print(question_);
        flush();
    });
    input_error_ = status == InputStatus::failed ? keyboard_->error() : 0;
    return status;
}

std::unique_ptr<Console> make_stdout_console() { return std::make_unique<StandardConsole>(open_standard_streams()); }

}  // namespace kadrix
