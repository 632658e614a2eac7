#include "foundation/scheduler/scheduler.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/core/memory.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"

namespace {

struct FreeProcess {
    void operator()(SchedulerProcess* p) const { XFreePtr(p); }
};

struct Watch {
    size_t index;
    uint64_t serial;
};

// What one call's wait is built in; kept per nesting depth so that passes do not allocate.
struct WaitBuffers {
    std::vector<pollfd> fds;
    std::vector<Watch> watches;
};

struct SchedulerState {
    std::vector<std::unique_ptr<SchedulerProcess, FreeProcess>> processes;  // registration order
    int depth = 0;
    uint64_t next_serial = 1;
    int quick_calls = 0;
    int64_t quick_last_ticks = -1;
    std::function<void(bool)> busy_indicator;
    std::function<void()> deferred_messages;
    SchedulerWait wait;
    std::vector<std::unique_ptr<WaitBuffers>> buffers;  // one per nesting depth
};

SchedulerState& S() {
    static SchedulerState state;
    return state;
}

SchedulerProcess* Find(ProcessCallback callback, void* context) {
    for (auto& p : S().processes)
        if (p->callback == callback && p->context == context) return p.get();
    return nullptr;
}

// The entry with this serial if it is still at index (the common case) or anywhere else.
SchedulerProcess* StillThere(size_t index, uint64_t serial) {
    auto& list = S().processes;
    if (index < list.size() && list[index]->serial == serial) return list[index].get();
    for (auto& p : list)
        if (p->serial == serial) return p.get();
    return nullptr;
}

bool MayRun(const SchedulerProcess& p, bool restricted) {
    return !restricted || (p.flags & kRunsWhenRestricted);
}

bool IsSameEntryAt(size_t index, uint64_t serial) {
    auto& list = S().processes;
    return index < list.size() && list[index]->serial == serial;
}

// Timers that are due; returns whether any did work and lowers next to the earliest due time.
bool TimerPass(int64_t now, bool restricted, int64_t& next) {
    bool work = false;
    for (size_t i = 0; i < S().processes.size(); ++i) {
        SchedulerProcess* p = S().processes[i].get();
        if (p->period_ms == 0 || !MayRun(*p, restricted)) continue;
        if (now >= p->due_ms) {
            // The next multiple of the period, strictly after now.
            p->due_ms = now + p->period_ms - now % p->period_ms;
            uint64_t serial = p->serial;
            work |= p->callback(p->context);
            if (!IsSameEntryAt(i, serial) || p->period_ms == 0) continue;
        }
        next = std::min(next, p->due_ms);
    }
    return work;
}

bool IdlePass(bool restricted) {
    bool work = false;
    for (size_t i = 0; i < S().processes.size(); ++i) {
        SchedulerProcess* p = S().processes[i].get();
        if (!(p->flags & kIdleProcess) || !MayRun(*p, restricted)) continue;
        uint64_t serial = p->serial;
        bool did = p->callback(p->context);
        if (did) work = true;
        if (IsSameEntryAt(i, serial)) p->idle_count = did ? p->idle_count + 1 : 0;
    }
    return work;
}

// Waits until a watched descriptor is ready or wait_ms passed, then runs the processes of the ready
// ones. Only processes that may run in this call are watched: a ready descriptor nobody may serve
// would end every wait at once.
bool WaitAndDispatch(int wait_ms, bool restricted, WaitBuffers& buffers) {
    std::vector<pollfd>& fds = buffers.fds;
    std::vector<Watch>& watches = buffers.watches;
    fds.clear();
    watches.clear();
    auto& list = S().processes;
    for (size_t i = 0; i < list.size(); ++i) {
        const SchedulerProcess& p = *list[i];
        if (p.descriptor < 0 || !MayRun(p, restricted)) continue;
        short events = p.direction == WatchDirection::Readable ? POLLIN : POLLOUT;
        fds.push_back({p.descriptor, events, 0});
        watches.push_back({i, p.serial});
    }
    int ready = S().wait ? S().wait(fds.data(), fds.size(), wait_ms) : poll(fds.data(), fds.size(), wait_ms);
    if (ready <= 0) return false;  // time-out, interruption or error: nothing to dispatch

    CurrentTicks = GetTicks();
    bool work = false;
    for (size_t k = 0; k < fds.size() && ready > 0; ++k) {
        if (fds[k].revents == 0) continue;
        // An earlier callback may have unregistered this process or changed what it watches.
        SchedulerProcess* p = StillThere(watches[k].index, watches[k].serial);
        if (!p || p->descriptor != fds[k].fd || !MayRun(*p, restricted)) continue;
        if (fds[k].revents & POLLNVAL) {
            Log(LogCategory::General, 1, "Scheduler: %s watches closed descriptor %d; no longer watched",
                p->name, p->descriptor);
            p->descriptor = -1;
            continue;
        }
        --ready;
        work |= p->callback(p->context);
    }
    return work;
}

}  // namespace

void RegisterProcess(const char* name, ProcessCallback callback, void* context, int flags) {
    if (Find(callback, context)) return;
    auto* p = static_cast<SchedulerProcess*>(XMalloc(sizeof(SchedulerProcess)));
    std::memset(p, 0, sizeof *p);
    std::strncpy(p->name, name ? name : "", sizeof p->name - 1);
    p->callback = callback;
    p->context = context;
    p->flags = flags;
    p->descriptor = -1;
    p->direction = WatchDirection::Readable;
    p->serial = S().next_serial++;
    S().processes.emplace_back(p);
}

void SetProcessPeriod(ProcessCallback callback, void* context, int64_t period_ms) {
    SchedulerProcess* p = Find(callback, context);
    if (!p || p->period_ms == period_ms) return;
    p->period_ms = std::max<int64_t>(period_ms, 0);
    p->due_ms = 0;
}

void SetProcessDelay(ProcessCallback callback, void* context, int64_t delay_ms) {
    SchedulerProcess* p = Find(callback, context);
    if (!p) return;
    p->period_ms = kSchedulerDayMs;
    p->due_ms = MonotonicMillis() + std::max<int64_t>(delay_ms, 0);
}

void SetProcessHandle(ProcessCallback callback, void* context, int descriptor, WatchDirection direction) {
    SchedulerProcess* p = Find(callback, context);
    if (!p) return;
    p->descriptor = descriptor < 0 ? -1 : descriptor;
    p->direction = direction;
}

void SetProcessFlags(ProcessCallback callback, void* context, int flags) {
    if (SchedulerProcess* p = Find(callback, context)) p->flags = flags;
}

void UnregisterProcess(ProcessCallback callback, void* context) {
    auto& list = S().processes;
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const auto& p) { return p->callback == callback && p->context == context; });
    if (it == list.end()) return;
    (*it)->descriptor = -1;
    (*it)->period_ms = 0;
    list.erase(it);
}

const SchedulerProcess* FindProcess(ProcessCallback callback, void* context) {
    return Find(callback, context);
}

int SchedulerDepth() { return S().depth; }

void RunScheduler(int64_t timeout_ms, bool stop_when_work, Restriction restriction, const char* label) {
    // What the processes queue is the till's, even while an outside call waits in this loop.
    TillMessages till;
    bool restricted =
        restriction == Restriction::WhenNested ? S().depth > 0 : restriction == Restriction::Restricted;
    if (S().busy_indicator) S().busy_indicator(restricted);
    ++S().depth;
    if (!restricted && S().deferred_messages) S().deferred_messages();

    if (S().buffers.size() < static_cast<size_t>(S().depth))
        S().buffers.push_back(std::make_unique<WaitBuffers>());
    WaitBuffers& buffers = *S().buffers[S().depth - 1];
    int64_t start = -1;
    bool run_idle = true;
    for (;;) {
        int64_t now = MonotonicMillis();
        if (start < 0) start = now;
        if (timeout_ms >= 0 && now > start + timeout_ms) break;
        int64_t next = now + kSchedulerDayMs;
        CurrentTicks = GetTicks();

        bool work = TimerPass(now, restricted, next);
        if (run_idle) work |= IdlePass(restricted);
        if (work) next = now;
        // The call ends once more than timeout_ms have passed: wait until then rather than spin
        // through the last millisecond.
        int64_t end = timeout_ms > 0 ? start + timeout_ms + 1 : start;
        if (timeout_ms >= 0 && end < next) next = end;
        if (next < now) next = now;

        work |= WaitAndDispatch(static_cast<int>(next - now), restricted, buffers);
        if (timeout_ms == 0) break;
        if (stop_when_work && work) break;
        run_idle = work;
    }
    --S().depth;
}

void QuickScheduler() {
    if (++S().quick_calls <= 31) return;
    S().quick_calls = 0;
    CurrentTicks = GetTicks();
    if (CurrentTicks == S().quick_last_ticks) return;
    S().quick_last_ticks = CurrentTicks;
    RunScheduler(0, true, Restriction::Restricted, "QuickScheduler");
}

void SetBusyIndicatorHandler(std::function<void(bool)> handler) { S().busy_indicator = std::move(handler); }
void SetDeferredMessagesHandler(std::function<void()> handler) { S().deferred_messages = std::move(handler); }
void SetSchedulerWait(SchedulerWait wait) { S().wait = std::move(wait); }
