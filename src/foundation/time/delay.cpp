#include "foundation/time/delay.h"

#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clocks.h"

void SmallDelay(int64_t ms) {
    if (ms > 1000000) return;
    if (ms < 0) ms = 0;
    RunScheduler(ms, false, Restriction::Restricted, "Small Delay");
}

void DelayMicros(int64_t us) {
    if (us > 1000) return SmallDelay((us + 500) / 1000);
    int64_t start = MonotonicMicros();
    while (!TimeoutExpiredMicros(start, us)) {
    }
}
