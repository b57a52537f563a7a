// The keyboard of the controlling terminal, read one keystroke at a time.
#pragma once

#include "platform/console.h"

#include <functional>
#include <memory>
#include <string>

namespace kadrix {

/// The terminal the program was started from, opened on first use.
class Keyboard {
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    /// Waits for one key press and stores its bytes in key, unechoed, with
    /// Enter as byte 13. before_wait runs once the terminal is ready for the
    /// key, so that a key typed as soon as a prompt is seen is not echoed;
    /// when it returns false, no key is waited for and the result is failed.
    /// An Esc followed within a short moment by more bytes comes back with
    /// all of them (the escape sequence of one key). The terminal's mode is
    /// restored before returning, also when a signal ends the program during
    /// the wait, and while job control stops it there (key mode is set again
    /// when it goes on; after_continue then runs, where the system has job
    /// control, so that the question can be shown again). ended: the
    /// program has no controlling terminal, or it has hung up; failed:
    /// before_wait said so, or the terminal could not be read (error() then
    /// says why).
    InputStatus read_key(std::string& key, const std::function<bool()>& before_wait,
                         const std::function<void()>& after_continue = {});

    /// The errno value of the read that failed, or 0.
    int error() const { return error_; }

private:
    struct Terminal;
    std::unique_ptr<Terminal> terminal_;
    bool tried_ = false;
    int error_ = 0;
};

}  // namespace kadrix
