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

// The console input, once opened: CONIN$ is the keyboard even when standard
// input is redirected.
struct Keyboard::Terminal {
    UniqueHandle in;
};

Keyboard::Keyboard()
{
    if (UniqueHandle in(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
        in)
        terminal_ = std::make_unique<Terminal>(Terminal{std::move(in)});
}

Keyboard::~Keyboard() = default;

// Key mode: the console input without line editing and echo. Ctrl+C stays
// a signal (processed input).
struct Keyboard::KeyMode::State {
    explicit State(HANDLE in) : in_(in)
    {
        if (!GetConsoleMode(in, &saved_))
            return;
        signal_console_mode = saved_;
        signal_console = in;
        on_signal_.emplace(restore_console);
        DWORD raw = saved_ & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT);
        active_ = SetConsoleMode(in, raw) != 0;
    }
    ~State()
    {
        if (active_)
            SetConsoleMode(in_, saved_);
        signal_console = INVALID_HANDLE_VALUE;
    }

    HANDLE in_;
    DWORD saved_ = 0;
    bool active_ = false;
    std::optional<ScopedSignalCleanup> on_signal_;
};

Keyboard::KeyMode::KeyMode(Keyboard& keyboard) : state_(std::make_unique<State>(keyboard.terminal_->in.get())) {}
Keyboard::KeyMode::~KeyMode() = default;
bool Keyboard::KeyMode::active() const { return state_->active_; }

// No job control here: after_continue never runs.
InputStatus Keyboard::wait_key(std::string& key, const std::function<void()>&)
{
    key.clear();
    error_ = 0;
    const HANDLE in = terminal_->in.get();
    for (;;) {
        INPUT_RECORD record;
        DWORD got = 0;
        if (!ReadConsoleInputW(in, &record, 1, &got)) {
            error_ = errno_from_win32(GetLastError());
            return InputStatus::failed;
        }
        if (got == 0 || record.EventType != KEY_EVENT)
            continue;
        if (auto bytes = key_bytes(record.Event.KeyEvent)) {
            key = *bytes;
            return InputStatus::ok;
        }
    }
}

}  // namespace kadrix
