#pragma once
// A clock that moves only when told to, installed for the fixture's lifetime. The scheduler's wait
// looks at the descriptors without blocking and, when none is ready, moves the clock on by the whole
// wait, so timer tests run instantly and record every wait they would have made.
#include <poll.h>

#include <cstdint>
#include <vector>

#include "foundation/scheduler/scheduler.h"
#include "foundation/time/clock_source.h"

class FakeClock : public ClockSource {
  public:
    FakeClock() {
        SetClockSource(this);
        SetSchedulerWait(
            [this](pollfd* fds, nfds_t count, int timeout_ms) { return Wait(fds, count, timeout_ms); });
    }
    ~FakeClock() override {
        SetSchedulerWait(nullptr);
        SetClockSource(nullptr);
    }

    int64_t RealtimeNanos() override { return realtime_ns; }
    int64_t MonotonicNanos() override { return monotonic_ns; }
    int64_t BootNanos() override { return boot_ns; }
    int UtcOffsetSeconds(int64_t) override { return utc_offset_seconds; }

    // Moves every clock on; the wall clock can also be set alone.
    void AdvanceNs(int64_t ns) {
        monotonic_ns += ns;
        boot_ns += ns;
        realtime_ns += ns;
    }
    void AdvanceMs(int64_t ms) { AdvanceNs(ms * 1000000); }

    int64_t monotonic_ns = 1000 * int64_t{1000000000};
    int64_t boot_ns = 2000 * int64_t{1000000000};
    int64_t realtime_ns = 1700000000 * int64_t{1000000000};
    int utc_offset_seconds = 0;
    std::vector<int> waits;

  private:
    int Wait(pollfd* fds, nfds_t count, int timeout_ms) {
        waits.push_back(timeout_ms);
        int ready = poll(fds, count, 0);
        if (ready == 0) AdvanceMs(timeout_ms);
        return ready;
    }
};
