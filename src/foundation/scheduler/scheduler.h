#pragma once
// The program's event loop. One thread runs everything: every periodic task and every wait for a
// descriptor (sockets, serial ports, pipes, input devices) is a process of this scheduler, and every
// wait of the program runs RunScheduler, nested when a callback itself waits. Nothing else sleeps.
//
// A process is identified by its (callback, context) pair. Restricted calls (waits inside an
// operation that is still in progress) run only processes flagged kRunsWhenRestricted, so ordinary
// processes (sales timers, integration tasks, screen savers) never run in the middle of one; the
// descriptors of processes that may not run are not watched by such a call.
#include <poll.h>

#include <cstdint>
#include <functional>

// A process's work; true when it did some (the loop then does not sleep).
using ProcessCallback = bool (*)(void* context);

enum ProcessFlags : int {
    kProcessOrdinary = 0,
    kRunsWhenRestricted = 1,  // also runs inside restricted calls
    kIdleProcess = 2,         // runs on the first pass of a call and after every pass that did work
};

enum class WatchDirection : uint8_t { Readable, Writable };

enum class Restriction : int8_t {
    Unrestricted = 0,
    Restricted = 1,
    WhenNested = -1,  // restricted exactly when called from inside another RunScheduler
};

struct SchedulerProcess {
    char name[64];
    ProcessCallback callback;
    void* context;
    int flags;
    int64_t period_ms;  // 0 = not timed; else runs on every multiple of the period
    int descriptor;     // -1 = none
    WatchDirection direction;
    int64_t due_ms;   // MonotonicMillis of the next timed run; 0 = at once
    int idle_count;   // consecutive idle runs that did work
    uint64_t serial;  // tells an entry from a later one at the same address
};

inline constexpr int64_t kSchedulerDayMs = 86400000;

// Adds a process at the end of the list (not timed, no descriptor). A pair already registered keeps
// its name and flags. The name is cut to 63 bytes.
void RegisterProcess(const char* name, ProcessCallback callback, void* context, int flags);
// A changed period takes effect at once (the process runs on the next pass); 0 stops the timing.
void SetProcessPeriod(ProcessCallback callback, void* context, int64_t period_ms);
// Runs the process once after delay_ms and then once a day, unless its callback changes that.
void SetProcessDelay(ProcessCallback callback, void* context, int64_t delay_ms);
// Watches descriptor (-1 = none) for the direction.
void SetProcessHandle(ProcessCallback callback, void* context, int descriptor,
                      WatchDirection direction = WatchDirection::Readable);
void SetProcessFlags(ProcessCallback callback, void* context, int flags);
// Removes the process; safe from inside any callback, the process's own too.
void UnregisterProcess(ProcessCallback callback, void* context);
// The entry, or null. Valid until the process is unregistered.
const SchedulerProcess* FindProcess(ProcessCallback callback, void* context);
// Number of RunScheduler calls in progress.
int SchedulerDepth();

// Runs passes over the processes: timers that are due, idle processes, then a wait for the watched
// descriptors no longer than the next due time, one day, or the call's time-out. Returns after one
// pass when timeout_ms is 0, after the first pass that did work when stop_when_work is set, or once
// more than timeout_ms (-1 = none) has passed since the first pass. label names the wait.
void RunScheduler(int64_t timeout_ms, bool stop_when_work, Restriction restriction, const char* label);
// For long loops: one restricted pass at most once per tick step; 31 calls of 32 cost a counter.
void QuickScheduler();

// Connected by the modules above: the toolbar's busy indicator shows whether the running call is
// restricted; the terminal network hands over the messages it held back during restricted calls
// at the start of every unrestricted call.
void SetBusyIndicatorHandler(std::function<void(bool restricted)> handler);
void SetDeferredMessagesHandler(std::function<void()> handler);
// The wait of each pass (poll by default); tests install one that advances a fake clock.
using SchedulerWait = std::function<int(pollfd* descriptors, nfds_t count, int timeout_ms)>;
void SetSchedulerWait(SchedulerWait wait);
