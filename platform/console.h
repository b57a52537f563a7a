// The console the program talks through: standard output, buffered.
#pragma once

#include "text/line_input.h"
#include "text/text_out.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kadrix {

/// What the program prints goes through a Console, so that tests can catch it.
class Console : public TextOut {
public:
    /// Prints a file name as the program was given it. Where the system's
    /// names are in another character set than the program's texts (UTF-8
    /// against code page 866 on Windows), it is converted; elsewhere the
    /// same as print.
    virtual void print_path(std::string_view path) { print(path); }

    /// The reason (an errno value) why output first failed to reach the
    /// screen or file, or 0 while all of it has gone out. Output that fails
    /// is dropped; the program reports it when it ends.
    virtual int output_error() const { return 0; }

    /// The reason (an errno value) why the last wait for input failed
    /// because the input could not be read, or 0.
    virtual int input_error() const { return 0; }

    /// Reads one answer line from standard input, without its line end ("\n"
    /// or "\r\n"), and hands it to take piece by piece as it arrives, so that
    /// no line is ever held whole however long it is. What was printed is
    /// sent first, so that it is on the screen before the wait. ok: a line
    /// was read (it may be empty, and the last one may lack its line end);
    /// ended: standard input had ended before any byte of it; failed: what
    /// was printed could not be sent (output_error() says why; nothing is
    /// read) or standard input could not be read (input_error() says why):
    /// the pieces handed out are then not a whole answer. The default has
    /// no input at all.
    virtual InputStatus read_line(const std::function<void(std::string_view)>& take)
    {
        (void)take;
        return InputStatus::ended;
    }

    /// Waits for one keystroke on the keyboard itself (never standard input),
    /// not echoed, and stores in key the bytes it sent: one byte, or the whole
    /// escape sequence of an arrow or function key. What was printed is sent
    /// first, once the keyboard is ready for the key. ended: there is no
    /// keyboard, or it has gone; failed: what was printed could not be sent
    /// (output_error(); no key is waited for) or the keyboard could not be
    /// read (input_error()). The default has no keyboard.
    virtual InputStatus read_key(std::string& key)
    {
        key.clear();
        return InputStatus::ended;
    }
};

/// The process's standard streams as each system reaches them: text gathered
/// for standard output and sent at once, and standard input one read at a
/// time. The console over them (standard_console.h) is the same everywhere.
class StandardStreams {
public:
    virtual ~StandardStreams() = default;

    /// True when standard output is a terminal (on Windows, a console): a
    /// carriage return goes back over its line.
    virtual bool is_terminal() const = 0;
    /// Gathers the program's text, in code page 866, for standard output.
    virtual void gather(std::string_view text) = 0;
    /// Gathers a file name as the program was given it (see Console::print_path).
    virtual void gather_path(std::string_view path) { gather(path); }
    /// How much is gathered and not sent.
    virtual std::size_t gathered() const = 0;
    /// What is gathered, as printed; empty where the system cannot stop and
    /// go on with a key awaited.
    virtual std::string_view gathered_text() const { return {}; }
    /// Sends what is gathered and forgets it: 0, or the reason (an errno
    /// value) why it could not all be sent.
    virtual int send() = 0;
    /// Forgets what is gathered, unsent.
    virtual void drop() = 0;
    /// One read of standard input, as LineInput takes it.
    virtual long read(char* buf, std::size_t n, int& error) = 0;
};

/// The process's own standard streams.
std::unique_ptr<StandardStreams> open_standard_streams();

}  // namespace kadrix
