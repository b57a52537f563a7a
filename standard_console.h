// The console of the process's own standard streams, the same on every
// system over what each system supplies (platform/console.h).
#pragma once

#include "platform/console.h"
#include "platform/keyboard.h"
#include "text/line_input.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kadrix {

/// Standard output gathered by print and sent by flush, answer lines from
/// standard input, keys from the keyboard. The first failure to send output
/// is kept as its reason, and so is the last failed wait for input. What is
/// gathered is sent when it grows past a buffer's size and when the console
/// goes away.
class StandardConsole final : public Console {
public:
    explicit StandardConsole(std::unique_ptr<StandardStreams> streams);
    ~StandardConsole() override;

    bool is_terminal() const override { return streams_->is_terminal(); }
    void print(std::string_view text) override;
    void print_path(std::string_view path) override;

    /// Sends what print gathered, once no output has failed; after a failure
    /// it is dropped unsent.
    void flush() override;

    int output_error() const override { return output_error_; }
    int input_error() const override { return input_error_; }

    /// Flushes first; a failed output fails the wait and nothing is read.
    InputStatus read_line(const std::function<void(std::string_view)>& take) override;

    /// Flushes once the keyboard is ready for the key. On a terminal, the
    /// last line of what was printed since the last read (the question) is
    /// printed again when the program goes on after being stopped (Ctrl+Z,
    /// then fg), as line editors redraw theirs; a file or a pipe gets no copy.
    InputStatus read_key(std::string& key) override;

private:
    void flush_when_full();

    std::unique_ptr<StandardStreams> streams_;
    int output_error_ = 0;
    int input_error_ = 0;
    std::string question_;  // the last line of the latest question asked with a key
    LineInput lines_;
    std::optional<Keyboard> keyboard_;  // opened at the first key asked for
};

/// The process's standard output, a StandardConsole over its own streams.
std::unique_ptr<Console> make_stdout_console();

}  // namespace kadrix
