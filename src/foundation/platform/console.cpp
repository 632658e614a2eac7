#include "foundation/platform/console.h"

#include <linux/kd.h>
#include <linux/vt.h>

#include <cstdint>

#include "foundation/platform/system_calls.h"

namespace {
// The speaker's timer runs at this rate; KIOCSOUND takes its divisor.
constexpr int kSpeakerClockHz = 1193180;

PlatformResult ConsoleIoctl(const char* what, int fd, unsigned long request, uintptr_t argument) {
    // These requests take their argument by value, in the pointer's place.
    if (Sys().Ioctl(fd, request, reinterpret_cast<void*>(argument)) != 0) return PlatformFailure(what);
    return PlatformResult::Done;
}
}  // namespace

PlatformResult ConsoleSound(int fd, int hertz) {
    uintptr_t divisor = hertz > 0 ? static_cast<uintptr_t>(kSpeakerClockHz / hertz) : 0;
    return ConsoleIoctl("Console speaker", fd, KIOCSOUND, divisor);
}

PlatformResult ConsoleSetLeds(int fd, uint8_t lights) {
    return ConsoleIoctl("Keyboard lights", fd, KDSETLED, lights & 7u);
}

PlatformResult ConsoleActivate(int fd, int terminal) {
    if (terminal < 1) {
        errno = EINVAL;
        return PlatformFailure("Activate terminal");
    }
    return ConsoleIoctl("Activate terminal", fd, VT_ACTIVATE, static_cast<uintptr_t>(terminal));
}
