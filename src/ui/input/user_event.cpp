#include "ui/input/user_event.h"

#include <list>

#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"
#include "ui/input/card_data.h"
#include "ui/input/input_link.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"

namespace {
struct IdleCall {
    IdleFunction function;
    void* argument;
    bool running;
};
std::list<IdleCall>& IdleCalls() {
    static std::list<IdleCall> calls;
    return calls;
}

struct WaitState {
    bool activity_set = false;
    int64_t activity = 0;
    bool pointer_seen = false;
    int screen_saver_seconds = 0;
    UserEventType last = UserEventType::None;
};
WaitState wait_state;
IdleLogout idle_logout;

// The next pointer sample, and whether its buttons changed. Every reader takes from the one queue
// (a button waiting for its release among them), so the change is judged against the sample taken
// last, by whoever took it: a press that came in one read with the release before it, or while
// nobody waited, is still a press.
struct TakenSample {
    PointerSample sample;
    bool changed;
};
TakenSample TakePointerSample() {
    const int before = Pointer().taken_buttons;
    const PointerSample sample = GetPointerState();
    return {sample, sample.buttons != before};
}

bool CheckPointer(UserEvent& event) {
    PointerState& p = Pointer();
    if (!p.cursor_shown && !p.touch_mode) {
        p.cursor_shown = true;
        InvalidatePointerCursor();
    }
    auto [sample, changed] = TakePointerSample();
    // The state the very first sample finds is no press: it may be held since before the start.
    if (!wait_state.pointer_seen) {
        wait_state.pointer_seen = true;
        changed = false;
    }
    if (p.cursor_shown && (sample.x != p.cursor.x || sample.y != p.cursor.y)) {
        InvalidatePointerCursor();
        p.cursor = sample;
        InvalidatePointerCursor();
    }
    if (!changed) return false;
    event = {sample.buttons ? UserEventType::PointerPressed : UserEventType::PointerReleased, sample.x,
             sample.y};
    return true;
}

bool CheckTouch(UserEvent& event) {
    const auto [sample, changed] = TakePointerSample();
    if (!changed) return false;
    event = {sample.buttons ? UserEventType::TouchPressed : UserEventType::TouchReleased, sample.x, sample.y};
    return true;
}

bool CheckCard(UserEvent& event) {
    const bool raised = CardEventRaised();
    IdleLogout& logout = idle_logout;
    const bool logout_due = logout.length != 0 && !logout.fired && GetTicks() > logout.start + logout.length;
    int& forced = ForcedCardEvents();
    if (!raised && !logout_due && forced <= 0) return false;
    if (!raised) {
        logout.fired = true;
        ClearCardData();
    }
    LowerCardEvent();
    if (forced > 0) --forced;
    event.type = UserEventType::Card;
    return true;
}

void RunOneIdleCall() {
    if (Link().idle_calls_suspended && Link().idle_calls_suspended()) return;
    auto& calls = IdleCalls();
    for (auto it = calls.begin(); it != calls.end(); ++it) {
        if (it->running) continue;
        it->running = true;
        it->function(it->argument);
        calls.erase(it);  // std::list: the iterator stays valid across nested calls of others
        return;
    }
}
}  // namespace

UserEvent WaitUserEvent(int mask, int64_t timeout_ms) {
    UserEvent event;
    const int64_t start = timeout_ms ? MonotonicMillis() : 0;
    if (!wait_state.activity_set) {
        wait_state.activity_set = true;
        wait_state.activity = GetTicks();
    }
    for (;;) {
        bool found = false;
        if ((mask & kWaitPointer) && PointerEnabled()) found = CheckPointer(event);
        if (!found && (mask & kWaitTouch)) found = CheckTouch(event);
        if (!found && (mask & kWaitKey) && KeyAvailable()) {
            event.type = UserEventType::Key;
            found = true;
        }
        if (!found && (mask & kWaitCard)) found = CheckCard(event);
        if (found) break;

        int64_t remaining = -1;
        if (timeout_ms) {
            remaining = start + timeout_ms - MonotonicMillis();
            if (remaining <= 0) return event;
        }
        RunScheduler(remaining, true, Restriction::Unrestricted, "WaitUserEvent");
        RunOneIdleCall();
        if (wait_state.screen_saver_seconds &&
            GetTicks() > wait_state.activity + int64_t{wait_state.screen_saver_seconds} * kTicksPerSecond) {
            if (Link().start_screen_saver) Link().start_screen_saver();
            wait_state.activity = GetTicks();
        }
    }
    if (event.type != UserEventType::Card) wait_state.activity = GetTicks();
    if (Link().refresh_if_due) Link().refresh_if_due();
    wait_state.last = event.type;
    return event;
}

namespace {

// Counts as work, once, so that a wait of the user events that sleeps returns and runs the call.
bool WakeForIdleCall(void*) {
    UnregisterProcess(&WakeForIdleCall, nullptr);
    return true;
}

}  // namespace

bool PostIdleCall(IdleFunction function, void* argument) {
    for (const IdleCall& call : IdleCalls())
        if (call.function == function) return false;
    IdleCalls().push_back({function, argument, false});
    RegisterProcess("Idle call", &WakeForIdleCall, nullptr, kProcessOrdinary);
    SetProcessDelay(&WakeForIdleCall, nullptr, 0);
    return true;
}

bool IdleCallQueued() { return !IdleCalls().empty(); }

bool IdleCallWaiting() {
    if (Link().idle_calls_suspended && Link().idle_calls_suspended()) return false;
    for (const IdleCall& call : IdleCalls())
        if (!call.running) return true;
    return false;
}

IdleLogout& IdleLogoutTimer() { return idle_logout; }

void SetScreenSaverSeconds(int seconds) { wait_state.screen_saver_seconds = seconds; }

bool UserTaskTick(void*) {
    SignalCardEvent();
    return true;
}

namespace {
int g_user_task_holders = 0;
}  // namespace

UserTaskGuard::UserTaskGuard(int period_ms) {
    if (g_user_task_holders++ == 0) {
        RegisterProcess("User Task", UserTaskTick, nullptr, 0);
        SetProcessPeriod(UserTaskTick, nullptr, period_ms);
    }
}

UserTaskGuard::~UserTaskGuard() {
    if (--g_user_task_holders == 0) UnregisterProcess(UserTaskTick, nullptr);
}

int UserTaskGuard::Holders() { return g_user_task_holders; }

UserEventType LastUserEventType() { return wait_state.last; }

bool InputReleased() {
    bool released = true;
    switch (wait_state.last) {
        case UserEventType::Key:
            for (int k = 0; k < 256 && released; ++k) {
                const bool modifier = k == 29 || k == 129 || k == 42 || k == 54 || k == 56 || k == 156;
                if (KeyState[k] && !modifier) released = false;
            }
            break;
        case UserEventType::PointerPressed:
        case UserEventType::TouchPressed:
            released = GetPointerState().buttons == 0;
            break;
        default:
            break;
    }
    if (released) return true;
    // Back as soon as a pass did work, which may have brought the release, and at the latest
    // after 25 ms: a press is answered once it is let go, not at the end of a fixed slice.
    RunScheduler(25, true, Restriction::Unrestricted, "InputReleased");
    return false;
}

void WaitInputRelease() {
    while (!InputReleased()) {
    }
}

void ResetUserEventState() {
    wait_state = {};
    idle_logout = {};
    IdleCalls().clear();
}
