#pragma once
// The wait of every modal loop that waits for the user: it runs the scheduler until a pointer
// button changes, a key waits, card data arrives, the idle logout runs out or the time-out expires,
// and meanwhile runs deferred idle calls and starts the screen saver.
#include <cstdint>

enum UserEventMask : int {
    kWaitPointer = 1,
    kWaitTouch = 2,
    kWaitKey = 4,
    kWaitCard = 16,
};

enum class UserEventType : int {
    None = -1,  // time-out
    PointerPressed = 0,
    PointerReleased = 1,
    TouchPressed = 2,
    TouchReleased = 3,
    Key = 4,
    Card = 16,  // card data, a forced event or the idle logout
};

struct UserEvent {
    UserEventType type = UserEventType::None;
    int x = 0;  // pixel position for the pointer and touch events
    int y = 0;
};

// Waits for one of the events in mask; timeout_ms 0 waits without limit.
UserEvent WaitUserEvent(int mask, int64_t timeout_ms = 0);

// Queues a one-shot call for the next idle moment of the wait; false when that function already
// waits.
using IdleFunction = void (*)(void* argument);
bool PostIdleCall(IdleFunction function, void* argument);
bool IdleCallQueued();
// True while a posted call has yet to begin and the wait may run it: it runs at the end of the
// current pass of the wait.
bool IdleCallWaiting();

// The idle logout: screens that want one set a length in ticks (0 = off); the dialog loop restarts
// it while it waits.
struct IdleLogout {
    int64_t length = 0;
    int64_t start = 0;
    bool fired = false;
};
IdleLogout& IdleLogoutTimer();

// Seconds without an event before the screen saver starts (0 = never).
void SetScreenSaverSeconds(int seconds);

// Scheduler callback that wakes the dialog loop each period ("User Task" of the drivers).
bool UserTaskTick(void* context);

// Keeps the scheduler's "User Task" registered while any holder lives, so that waits of several
// drivers nest without one ending another's.
class UserTaskGuard {
  public:
    explicit UserTaskGuard(int period_ms = 1000);
    ~UserTaskGuard();
    UserTaskGuard(const UserTaskGuard&) = delete;
    UserTaskGuard& operator=(const UserTaskGuard&) = delete;
    static int Holders();
};

// Whether the input behind the last event has been let go; while not, runs the scheduler until a
// pass does work (at most 25 ms) and answers false.
bool InputReleased();
void WaitInputRelease();
UserEventType LastUserEventType();
// Forgets the wait's remembered pointer state (tests, and a new display).
void ResetUserEventState();
