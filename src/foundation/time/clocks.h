#pragma once
// The program's clocks: wall clock, monotonic clock (counted from 1 s before its first reading),
// the tick counter of time-outs (91 a second in steps of 5), the boot clock, and the program clock
// that the master terminal's time sets without touching the system clock. Everything is 64-bit;
// 32-bit values appear only in files and messages.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/platform/platform_result.h"
#include "foundation/time/calendar.h"

inline constexpr int kTicksPerSecond = 91;

// The tick value of the latest clock reading (GetTicks); the scheduler refreshes it on every pass
// and many operations read it instead of the clock.
extern int64_t CurrentTicks;

int64_t RealtimeNanos();
UnixSeconds RealtimeSeconds();
// The wall clock shifted by the time zone's offset from UTC.
int64_t LocalTimeNanos();
UnixSeconds LocalTimeSeconds();
int64_t MonotonicNanos();
int64_t MonotonicMicros();
int64_t MonotonicMillis();
int64_t BootClockNanos();
// Starts near 0 at the first call, advances 91 a second, always a multiple of 5.
int64_t GetTicks();
// The milliseconds from now until GetTicks() reaches tick (rounded up), 0 once it has.
int64_t MillisUntilTicks(int64_t tick);

// True once more than duration has passed since start on the millisecond (or microsecond) clock.
bool TimeoutExpired(int64_t start, int64_t duration);
bool TimeoutExpiredMicros(int64_t start, int64_t duration);

// The release numbers of a kernel release text ("6.1.0-18-amd64" gives 6, 1, 0, 0); missing are 0.
std::array<int, 4> ParseKernelRelease(std::string_view release);
std::array<int, 4> KernelVersion();
// The running kernel against v: the difference of the first component that differs, 0 when equal.
int CompareKernelVersion(const std::array<int, 3>& v);

// True when a line of the adjtime file begins with "UTC" (the hardware clock keeps UTC).
bool RtcIsUtc(const char* adjtime_path = "/etc/adjtime");
// Sets the hardware clock (when there is one) and then the system clock to ns (UTC); the result is
// that of the system clock. Without CAP_SYS_TIME both are refused, which is harmless.
PlatformResult SetSystemClock(int64_t ns);

// The program clock: once set, it runs on from the values set with the boot clock, whatever later
// happens to the system clock.
void SetProgramClock(int64_t utc_ns, int64_t local_ns);
bool ProgramClockIsSet();
int64_t ProgramUtcNs();
int64_t ProgramLocalNs();
struct ProgramTime {
    int64_t utc_ns;
    int64_t local_ns;
};
// Both at one reading of the boot clock.
ProgramTime ProgramClockBoth();
UnixSeconds ProgramUtcSeconds();
UnixSeconds ProgramLocalSeconds();
int ProgramUtcOffset();
// Forgets the value set (for tests and for a terminal that leaves the network).
void ClearProgramClock();
// Local seconds of the program clock when it is set, else of the wall clock.
UnixSeconds NowLocalSeconds();
DayAndTime CurrentDayAndTime();
