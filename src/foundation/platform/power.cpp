#include "foundation/platform/power.h"

#include <sys/reboot.h>
#include <unistd.h>

#include "foundation/platform/system_calls.h"

PlatformResult PowerOff() {
    sync();
    if (Sys().Reboot(RB_POWER_OFF) != 0) return PlatformFailure("Power off");
    return PlatformResult::Done;
}
