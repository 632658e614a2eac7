#pragma once
// Where the program reads time: the kernel's clocks unless a test installs its own source.
#include <cstdint>

class ClockSource {
  public:
    virtual ~ClockSource() = default;
    // Wall clock (UTC), nanoseconds since 1970-01-01, at the time-of-day call's microsecond grain.
    virtual int64_t RealtimeNanos();
    // CLOCK_MONOTONIC, nanoseconds.
    virtual int64_t MonotonicNanos();
    // CLOCK_BOOTTIME (also counts suspend) on kernels from 2.6.39, else CLOCK_MONOTONIC.
    virtual int64_t BootNanos();
    // Local time minus UTC, in seconds, at the given UTC second.
    virtual int UtcOffsetSeconds(int64_t utc_seconds);
};

ClockSource& Clock();
// Installs a source (null restores the kernel's) and starts the monotonic and tick counts afresh
// from it. The caller keeps ownership.
void SetClockSource(ClockSource* source);
