#include "foundation/log/log_clock.h"

#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"

LogClockReading ReadLogClock() {
    // The program clock, so that the lines of every terminal carry the master's time.
    DayAndTime now = CurrentDayAndTime();
    PackedDate date = DayToDate(now.day);
    return {date.Year(),      date.Month(),     date.Day(),       now.time.hours,
            now.time.minutes, now.time.seconds, MonotonicMillis()};
}
