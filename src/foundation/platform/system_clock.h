#pragma once
// Setting the machine's clocks. Without CAP_SYS_TIME the kernel refuses; the refusal is logged and
// returned, and the program keeps its own clock (time/clocks.h) instead.
#include <ctime>

#include "foundation/platform/platform_result.h"

// Sets the system wall clock (UTC) to seconds and microseconds since 1970-01-01.
PlatformResult SetSystemTime(long long seconds, int microseconds);
// Writes the calendar fields (seconds to year, as struct tm counts them) into the hardware clock
// "/dev/rtc" (else "/dev/misc/rtc"), keeping the rest of its record. Unavailable without a device.
PlatformResult WriteHardwareClock(const std::tm& fields);
