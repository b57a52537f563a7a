// The keyboard of the controlling terminal, read one keystroke at a time.
#pragma once

#include "text/line_input.h"

#include <functional>
#include <memory>
#include <string>

namespace kadrix {

/// The terminal the program was started from (on Windows, the console's
/// input even when standard input is redirected), opened with the object.
class Keyboard {
public:
    Keyboard();
    ~Keyboard();

    /// False when the program has no terminal.
    bool present() const { return terminal_ != nullptr; }

    /// The terminal in key mode, unechoed, a key at a time, Enter as byte 13,
    /// for the life of the object: the mode it had is given back when the
    /// object goes away, also when a signal ends the program meanwhile, and
    /// while job control stops the program (key mode is set again when it
    /// goes on). Only for a keyboard that is present.
    class KeyMode {
    public:
        explicit KeyMode(Keyboard& keyboard);
        ~KeyMode();
        KeyMode(const KeyMode&) = delete;
        KeyMode& operator=(const KeyMode&) = delete;

        /// False when the terminal could not be put in key mode.
        bool active() const;

    private:
        struct State;
        std::unique_ptr<State> state_;
    };

    /// Waits in key mode for one key press and stores its bytes in key. An
    /// Esc followed within a short moment by more bytes comes back with all
    /// of them (the escape sequence of one key). When the program goes on
    /// after a stop during the wait, after_continue runs (where the system
    /// has job control), so that the question can be shown again. ended:
    /// the terminal has hung up; failed: it could not be read (error() then
    /// says why).
    InputStatus wait_key(std::string& key, const std::function<void()>& after_continue = {});

    /// The errno value of the read that failed, or 0.
    int error() const { return error_; }

private:
    struct Terminal;
    std::unique_ptr<Terminal> terminal_;
    int error_ = 0;
};

}  // namespace kadrix
