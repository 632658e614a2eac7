#pragma once
// The time written at the start of every log line, and the day that names new log files.
#include <cstdint>

struct LogClockReading {
    int year, month, day;
    int hours, minutes, seconds;
    int64_t millis;  // monotonic milliseconds
};

LogClockReading ReadLogClock();
