#include "foundation/platform/console.h"

#include <linux/kd.h>
#include <linux/vt.h>

#include <cerrno>
#include <cstdint>

#include "foundation/platform/system_calls.h"

namespace {
PlatformResult ConsoleIoctl(const char* what, int fd, unsigned long request, uintptr_t argument) {
    // These requests take their argument by value, in the pointer's place.
    if (Sys().Ioctl(fd, request, reinterpret_cast<void*>(argument)) != 0) return PlatformFailure(what);
    return PlatformResult::Done;
}
}  // namespace

PlatformResult SetConsoleSpeaker(int fd, int divisor) {
    if (divisor < 0) {
        errno = EINVAL;
        return PlatformFailure("Console speaker");
    }
    return ConsoleIoctl("Console speaker", fd, KIOCSOUND, static_cast<uintptr_t>(divisor));
}

PlatformResult SetConsoleKeyboardLeds(int fd, int state) {
    return ConsoleIoctl("Keyboard lights", fd, KDSETLED, static_cast<uint8_t>(state));
}

PlatformResult ActivateVirtualTerminal(int fd, int number) {
    if (number < 1) {
        errno = EINVAL;
        return PlatformFailure("Activate terminal");
    }
    return ConsoleIoctl("Activate terminal", fd, VT_ACTIVATE, static_cast<uintptr_t>(number));
}
