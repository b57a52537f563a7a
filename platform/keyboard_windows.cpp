// The keyboard on Windows: key-down records of the console's input (CONIN$).
#include "platform/keyboard.h"

#include "platform/signal_cleanup.h"
#include "platform/wide_windows.h"

namespace kadrix {

namespace {

constexpr WORD key_esc = 27;

// The console input to put back when Ctrl+C or the closing of the console
// ends the program during a wait.
HANDLE signal_console = INVALID_HANDLE_VALUE;
DWORD signal_console_mode = 0;

void restore_console()
{
    if (signal_console != INVALID_HANDLE_VALUE)
        SetConsoleMode(signal_console, signal_console_mode);
}

/// The console input without line editing and echo for the life of the
/// object. Ctrl+C stays a signal (processed input).
class RawMode {
public:
    explicit RawMode(HANDLE in) : in_(in)
    {
        if (!GetConsoleMode(in, &saved_))
            return;
        signal_console_mode = saved_;
        signal_console = in;
        on_signal_.emplace(restore_console);
        DWORD raw = saved_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
        active_ = SetConsoleMode(in, raw) != 0;
    }
    ~RawMode()
    {
        if (active_)
            SetConsoleMode(in_, saved_);
        signal_console = INVALID_HANDLE_VALUE;
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    bool active() const { return active_; }

private:
    HANDLE in_;
    DWORD saved_ = 0;
    bool active_ = false;
    std::optional<ScopedSignalCleanup> on_signal_;
};

// The bytes of one key press: its character in UTF-8 (Enter is 13), or Esc,
// which some consoles report by its virtual key code alone. Nothing for a
// key that has no character (an arrow, Shift, a function key).
std::optional<std::string> key_bytes(const KEY_EVENT_RECORD& key)
{
    if (!key.bKeyDown)
        return std::nullopt;
    wchar_t c = key.uChar.UnicodeChar;
    if (c == 0)
        return key.wVirtualKeyCode == key_esc ? std::optional<std::string>("\x1B") : std::nullopt;
    return utf8_from_wide(std::wstring_view(&c, 1));
}

}  // namespace

Keyboard::~Keyboard() = default;

std::optional<std::string> Keyboard::read_key(const std::function<void()>& before_wait)
{
    // The console is opened for each key: CONIN$ is the keyboard even when
    // standard input is redirected. No console means no keyboard.
    UniqueHandle in(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    tried_ = true;
    if (!in) {
        before_wait();
        return std::nullopt;
    }

    RawMode raw(in.get());
    before_wait();
    if (!raw.active())
        return std::nullopt;

    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(in.get(), &record, 1, &got) || got == 0)
            return std::nullopt;
        if (record.EventType != KEY_EVENT)
            continue;
        if (auto key = key_bytes(record.Event.KeyEvent))
            return key;
    }
}

}  // namespace kadrix
