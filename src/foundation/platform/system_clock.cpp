#include "foundation/platform/system_clock.h"

#include <fcntl.h>
#include <linux/rtc.h>

#include <cerrno>

#include "foundation/platform/system_calls.h"

PlatformResult SetSystemTime(long long seconds, int microseconds) {
    timeval time{static_cast<time_t>(seconds), static_cast<suseconds_t>(microseconds)};
    if (Sys().SetTimeOfDay(time) != 0) return PlatformFailure("Set system clock");
    return PlatformResult::Done;
}

PlatformResult WriteHardwareClock(const std::tm& fields) {
    int fd = Sys().Open("/dev/rtc", O_RDONLY);
    if (fd < 0) fd = Sys().Open("/dev/misc/rtc", O_RDONLY);
    if (fd < 0) return PlatformFailure("Open hardware clock");

    rtc_time record{};
    PlatformResult result = PlatformResult::Done;
    if (Sys().Ioctl(fd, RTC_RD_TIME, &record) != 0) {
        result = PlatformFailure("Read hardware clock");
    } else {
        record.tm_sec = fields.tm_sec;
        record.tm_min = fields.tm_min;
        record.tm_hour = fields.tm_hour;
        record.tm_mday = fields.tm_mday;
        record.tm_mon = fields.tm_mon;
        record.tm_year = fields.tm_year;
        if (Sys().Ioctl(fd, RTC_SET_TIME, &record) != 0) result = PlatformFailure("Set hardware clock");
    }
    Sys().Close(fd);
    return result;
}
