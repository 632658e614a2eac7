#include "foundation/time/clocks.h"

#include <sys/time.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/platform/system_clock.h"
#include "foundation/time/clock_source.h"

int64_t CurrentTicks = 0;

namespace {

int64_t ReadClock(clockid_t id) {
    timespec now{};
    clock_gettime(id, &now);
    return int64_t{now.tv_sec} * kNanosPerSecond + now.tv_nsec;
}

ClockSource kernel_clock;
ClockSource* installed_clock = nullptr;

struct ClockState {
    bool monotonic_started = false;
    int64_t monotonic_base = 0;
    bool ticks_started = false;
    int64_t tick_base_second = 0;
    bool program_clock_set = false;
    int64_t program_utc_ns = 0;
    int64_t program_local_ns = 0;
    int64_t program_boot_ns = 0;
} state;

bool Expired(int64_t now, int64_t start, int64_t duration) {
    // A clock below start has been restarted (a replaced clock source); measure from its zero.
    return now >= start ? now > start + duration : now > duration;
}

}  // namespace

int64_t ClockSource::RealtimeNanos() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return int64_t{now.tv_sec} * kNanosPerSecond + int64_t{now.tv_usec} * 1000;
}

int64_t ClockSource::MonotonicNanos() { return ReadClock(CLOCK_MONOTONIC); }

int64_t ClockSource::BootNanos() {
    static const bool has_boot_clock = CompareKernelVersion({2, 6, 39}) >= 0;
    return ReadClock(has_boot_clock ? CLOCK_BOOTTIME : CLOCK_MONOTONIC);
}

int ClockSource::UtcOffsetSeconds(int64_t utc_seconds) {
    time_t t = static_cast<time_t>(utc_seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return static_cast<int>(local.tm_gmtoff);
}

ClockSource& Clock() { return installed_clock ? *installed_clock : kernel_clock; }

void SetClockSource(ClockSource* source) {
    installed_clock = source;
    state.monotonic_started = false;
    state.ticks_started = false;
}

int64_t RealtimeNanos() { return Clock().RealtimeNanos(); }
UnixSeconds RealtimeSeconds() { return RealtimeNanos() / kNanosPerSecond; }

int64_t LocalTimeNanos() {
    int64_t utc = RealtimeNanos();
    return utc + int64_t{Clock().UtcOffsetSeconds(utc / kNanosPerSecond)} * kNanosPerSecond;
}

UnixSeconds LocalTimeSeconds() { return LocalTimeNanos() / kNanosPerSecond; }

int64_t MonotonicNanos() {
    int64_t now = Clock().MonotonicNanos();
    if (!state.monotonic_started) {
        state.monotonic_started = true;
        state.monotonic_base = now - kNanosPerSecond;
    }
    return now - state.monotonic_base;
}

int64_t MonotonicMicros() { return MonotonicNanos() / 1000; }
int64_t MonotonicMillis() { return MonotonicNanos() / 1000000; }
int64_t BootClockNanos() { return Clock().BootNanos(); }

int64_t GetTicks() {
    int64_t now = Clock().MonotonicNanos();
    int64_t seconds = now / kNanosPerSecond, nanos = now % kNanosPerSecond;
    if (!state.ticks_started) {
        state.ticks_started = true;
        state.tick_base_second = seconds;
    }
    // 10989011 ns is 1/91 s.
    int64_t ticks = (seconds - state.tick_base_second) * kTicksPerSecond + nanos / 10989011;
    return ticks - ticks % 5;
}

int64_t MillisUntilTicks(int64_t tick) {
    int64_t now_ticks = GetTicks();  // also fixes the base second on a first call
    if (now_ticks >= tick) return 0;
    int64_t raw = tick + (5 - tick % 5) % 5;  // the first multiple of 5 from tick
    int64_t due =
        (state.tick_base_second + raw / kTicksPerSecond) * kNanosPerSecond + raw % kTicksPerSecond * 10989011;
    int64_t left = due - Clock().MonotonicNanos();
    return left <= 0 ? 0 : (left + 999999) / 1000000;
}

bool TimeoutExpired(int64_t start, int64_t duration) { return Expired(MonotonicMillis(), start, duration); }
bool TimeoutExpiredMicros(int64_t start, int64_t duration) {
    return Expired(MonotonicMicros(), start, duration);
}

std::array<int, 4> ParseKernelRelease(std::string_view release) {
    std::array<int, 4> v{};
    size_t i = 0;
    for (int& component : v) {
        if (i >= release.size() || release[i] < '0' || release[i] > '9') break;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9')
            component = component * 10 + (release[i++] - '0');
        if (i >= release.size() || release[i] != '.') break;
        ++i;
    }
    return v;
}

std::array<int, 4> KernelVersion() {
    utsname name{};
    if (uname(&name) != 0) return {};
    return ParseKernelRelease(name.release);
}

int CompareKernelVersion(const std::array<int, 3>& v) {
    std::array<int, 4> running = KernelVersion();
    for (int i = 0; i < 3; ++i)
        if (running[i] != v[i]) return running[i] - v[i];
    return 0;
}

bool RtcIsUtc(const char* adjtime_path) {
    FILE* file = std::fopen(adjtime_path, "r");
    if (!file) return false;
    char line[256];
    bool utc = false;
    while (!utc && std::fgets(line, sizeof line, file)) utc = std::strncmp(line, "UTC", 3) == 0;
    std::fclose(file);
    return utc;
}

PlatformResult SetSystemClock(int64_t ns) {
    int64_t seconds = ns / kNanosPerSecond;
    int microseconds = static_cast<int>(ns % kNanosPerSecond / 1000);
    time_t t = static_cast<time_t>(seconds);
    std::tm fields{};
    bool converted = RtcIsUtc() ? gmtime_r(&t, &fields) != nullptr : localtime_r(&t, &fields) != nullptr;
    // The hardware clock is a convenience for the next boot; its failure does not decide the result.
    if (converted) (void)WriteHardwareClock(fields);
    return SetSystemTime(seconds, microseconds);
}

void SetProgramClock(int64_t utc_ns, int64_t local_ns) {
    state.program_clock_set = true;
    state.program_utc_ns = utc_ns;
    state.program_local_ns = local_ns;
    state.program_boot_ns = BootClockNanos();
}

bool ProgramClockIsSet() { return state.program_clock_set; }
void ClearProgramClock() { state.program_clock_set = false; }

ProgramTime ProgramClockBoth() {
    int64_t elapsed = BootClockNanos() - state.program_boot_ns;
    return {state.program_utc_ns + elapsed, state.program_local_ns + elapsed};
}

int64_t ProgramUtcNs() { return ProgramClockBoth().utc_ns; }
int64_t ProgramLocalNs() { return ProgramClockBoth().local_ns; }
UnixSeconds ProgramUtcSeconds() { return ProgramUtcNs() / kNanosPerSecond; }
UnixSeconds ProgramLocalSeconds() { return ProgramLocalNs() / kNanosPerSecond; }

int ProgramUtcOffset() {
    ProgramTime both = ProgramClockBoth();
    return static_cast<int>(both.local_ns / kNanosPerSecond - both.utc_ns / kNanosPerSecond);
}

UnixSeconds NowLocalSeconds() { return ProgramClockIsSet() ? ProgramLocalSeconds() : LocalTimeSeconds(); }
DayAndTime CurrentDayAndTime() { return SplitUnixTime(NowLocalSeconds()); }
