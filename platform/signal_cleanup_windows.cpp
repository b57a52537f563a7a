// Work undone on the console events that end the program, with SetConsoleCtrlHandler.
#include "platform/signal_cleanup.h"

#include <windows.h>

namespace kadrix {

namespace {

constexpr int max_cleanups = 4;

// The handler runs on a thread of its own while the main thread goes on:
// the list is read and changed under this lock. Each cleanup guards the
// state it undoes against the main thread itself.
SRWLOCK lock = SRWLOCK_INIT;
// Held shared while the main thread is in a step that must not be cut
// (SignalsHeld); the handler takes it whole before any cleanup, for good.
SRWLOCK held = SRWLOCK_INIT;
thread_local int held_depth = 0;
void (*cleanups[max_cleanups])();
int cleanup_count = 0;

// Ctrl+C, Ctrl+Break, the closing of the console, logoff and shutdown.
BOOL WINAPI run_cleanups(DWORD)
{
    void (*to_run[max_cleanups])();
    AcquireSRWLockExclusive(&lock);
    int n = cleanup_count;
    for (int i = 0; i < n; ++i)
        to_run[i] = cleanups[i];
    ReleaseSRWLockExclusive(&lock);
    // Not under the lock: a cleanup may wait for the main thread, which may
    // be ending a cleanup's scope. held is never given back: the main thread
    // goes on until the system ends the process, and it must start no step
    // that the cleanups have undone already (a file moved in, written).
    AcquireSRWLockExclusive(&held);
    for (int i = n; i > 0; --i)
        to_run[i - 1]();
    // The next handler, the system's own, ends the program as it would have.
    return FALSE;
}

}  // namespace

ScopedSignalCleanup::ScopedSignalCleanup(void (*cleanup)())
{
    AcquireSRWLockExclusive(&lock);
    pushed_ = cleanup_count < max_cleanups;
    if (pushed_) {
        cleanups[cleanup_count] = cleanup;
        if (++cleanup_count == 1)
            SetConsoleCtrlHandler(run_cleanups, TRUE);
    }
    ReleaseSRWLockExclusive(&lock);
}

ScopedSignalCleanup::~ScopedSignalCleanup()
{
    if (!pushed_)
        return;
    AcquireSRWLockExclusive(&lock);
    if (--cleanup_count == 0)
        SetConsoleCtrlHandler(run_cleanups, FALSE);
    ReleaseSRWLockExclusive(&lock);
}

SignalsHeld::SignalsHeld()
{
    if (held_depth++ == 0)
        AcquireSRWLockShared(&held);
}

SignalsHeld::~SignalsHeld()
{
    if (--held_depth == 0)
        ReleaseSRWLockShared(&held);
}

}  // namespace kadrix
