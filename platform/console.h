// The console the program talks through: standard output, buffered.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kadrix {

/// What the program prints goes through a Console, so that tests can catch it.
class Console {
public:
    virtual ~Console() = default;

    /// Prints text as it is, byte for byte.
    virtual void print(std::string_view text) = 0;

    /// Sends everything pending to the screen or file.
    virtual void flush() = 0;

    /// True when what is printed goes to a terminal, where a carriage return
    /// goes back over the text of its line; false for a file or a pipe.
    virtual bool is_terminal() const { return false; }

    /// The reason (an errno value) why output first failed to reach the
    /// screen or file, or 0 while all of it has gone out. Output that fails
    /// is dropped; the program reports it when it ends.
    virtual int output_error() const { return 0; }

    /// Reads one answer line from standard input, whole however long, without
    /// its line end. Nothing once standard input has ended. What was printed
    /// is on the screen before the wait. The default has no input at all.
    virtual std::optional<std::string> read_line() { return std::nullopt; }

    /// Waits for one keystroke on the keyboard itself (never standard input),
    /// not echoed, and returns the bytes the key sent: one byte, or the whole
    /// escape sequence of an arrow or function key. Nothing when there is no
    /// keyboard. What was printed is on the screen before the wait. The
    /// default has no keyboard.
    virtual std::optional<std::string> read_key() { return std::nullopt; }
};

/// The process's standard output. Buffered; flushed by flush() and when the
/// object goes away.
std::unique_ptr<Console> make_stdout_console();

}  // namespace kadrix
