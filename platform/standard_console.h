// The console of the process's own standard streams: the part that is the
// same on every system.
#pragma once

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/line_input.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace kadrix {

/// Standard output gathered by print and sent by flush, answer lines from
/// standard input, keys from the keyboard. The first failure to send output
/// is kept as its reason, and so is the last failed wait for input. Each
/// system's console supplies the steps: gathering text (print), sending it
/// (write_pending) and one read of standard input; its destructor flushes.
class StandardConsole : public Console {
public:
    /// Sends what print gathered, once no output has failed; after a failure
    /// it is dropped unsent.
    void flush() final;

    int output_error() const final { return output_error_; }
    int input_error() const final { return input_error_; }

    /// Flushes first; a failed output fails the wait and nothing is read.
    InputStatus read_line(const std::function<void(std::string_view)>& take) final;

    /// Flushes once the keyboard is ready for the key. On a terminal, the
    /// last line of what was printed since the last read (the question) is
    /// printed again when the program goes on after being stopped (Ctrl+Z,
    /// then fg), as line editors redraw theirs; a file or a pipe gets no copy.
    InputStatus read_key(std::string& key) final;

protected:
    /// read_input is one read of standard input, as LineInput takes it.
    explicit StandardConsole(LineInput::Read read_input) : lines_(std::move(read_input)) {}

    /// How much print gathers before it flushes.
    static constexpr std::size_t out_buffer_size = 8 * 1024;

    /// Sends what print gathered to standard output and forgets it. 0, or
    /// the reason (an errno value) why it could not all be sent.
    virtual int write_pending() = 0;

    /// Forgets what print gathered, unsent.
    virtual void drop_pending() = 0;

    /// What print gathered and has not sent, as printed; empty where the
    /// system cannot stop and go on with a key awaited.
    virtual std::string_view pending_text() const { return {}; }

private:
    int output_error_ = 0;
    int input_error_ = 0;
    std::string question_;  // the last line of the latest question asked with a key
    LineInput lines_;
    Keyboard keyboard_;
};

}  // namespace kadrix
