// Work that must be undone even when a signal ends the program.
#pragma once

namespace kadrix {

/// While it lives, SIGINT, SIGTERM, SIGHUP and SIGQUIT (those not ignored)
/// first run cleanup and then end the program as they would have without it.
/// cleanup runs inside a signal handler, so it may only make
/// async-signal-safe calls. Cleanups nest; the latest runs first. At most
/// four are in force at a time; beyond that a new one is not run.
class ScopedSignalCleanup {
public:
    explicit ScopedSignalCleanup(void (*cleanup)());
    ~ScopedSignalCleanup();
    ScopedSignalCleanup(const ScopedSignalCleanup&) = delete;
    ScopedSignalCleanup& operator=(const ScopedSignalCleanup&) = delete;

private:
    bool pushed_;
};

}  // namespace kadrix
