// The keyboard of the controlling terminal, read one keystroke at a time.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kadrix {

/// The terminal the program was started from, opened on first use.
class Keyboard {
public:
    Keyboard() = default;
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    /// Waits for one key press and returns its bytes, unechoed, with Enter as
    /// byte 13. before_wait runs once the terminal is ready for the key, so
    /// that a key typed as soon as a prompt is seen is not echoed. An Esc followed within a short moment by more bytes
    /// comes back with all of them (the escape sequence of one key). The terminal's mode is restored before returning,
    /// and also when a signal ends the program during the wait. Nothing when the program has no controlling terminal or
    /// it has gone.
    std::optional<std::string> read_key(const std::function<void()>& before_wait);

private:
    int fd_ = -1;
    bool tried_ = false;
};

}  // namespace kadrix
