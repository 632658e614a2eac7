#include "foundation/log/log_clock.h"

#include <time.h>

LogClockReading ReadLogClock() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    time_t seconds = time(nullptr);
    tm local{};
    localtime_r(&seconds, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            now.tv_sec * 1000 + now.tv_nsec / 1000000};
}
