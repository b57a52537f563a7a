// Work that must be undone even when a signal ends the program.
#pragma once

namespace kadrix {

/// While it lives, the signals that end the program and can be caught
/// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
/// SIGVTALRM, SIGPROF; those whose action is still the default, neither
/// ignored nor handled) first run cleanup and then end the program as they
/// would have without it. cleanup runs inside a signal
/// handler, so it may only make async-signal-safe calls. Cleanups nest; the
/// latest runs first. At most four are in force at a time; beyond that a
/// new one is not run.
class ScopedSignalCleanup {
public:
    explicit ScopedSignalCleanup(void (*cleanup)());
    ~ScopedSignalCleanup();
    ScopedSignalCleanup(const ScopedSignalCleanup&) = delete;
    ScopedSignalCleanup& operator=(const ScopedSignalCleanup&) = delete;

private:
    bool pushed_;
};

/// While it lives, those same signals are held back: one that comes
/// meanwhile is taken when the object goes away. For a step that a cleanup
/// must see either not begun or complete (a file made and its name noted).
/// Nested, only the outermost one holds and lets go.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

}  // namespace kadrix
