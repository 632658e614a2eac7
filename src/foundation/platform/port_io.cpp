#include "foundation/platform/port_io.h"

#include "foundation/platform/system_calls.h"

namespace {
bool enabled = false;
// A driver may poll its ports often; the kernel's refusal is logged once, not at every access.
bool refusal_logged = false;

bool EnsureEnabled() { return enabled || PortIoEnable() == PlatformResult::Done; }
}  // namespace

bool PortIoEnabled() { return enabled; }

PlatformResult PortIoEnable() {
    if (Sys().Iopl(3) != 0) {
        if (refusal_logged) return PlatformResult::Refused;
        refusal_logged = true;
        return PlatformFailure("Port I/O privilege");
    }
    enabled = true;
    return PlatformResult::Done;
}

void PortIoDisable() {
    if (enabled) (void)Sys().Iopl(0);
    enabled = false;
}

PlatformResult PortOutByte(uint16_t port, int value) {
    if (!EnsureEnabled()) return PlatformResult::Refused;
#if defined(__x86_64__) || defined(__i386__)
    auto byte = static_cast<uint8_t>(value);
    asm volatile("outb %0, %1" : : "a"(byte), "Nd"(port));
    return PlatformResult::Done;
#else
    return PlatformResult::Unavailable;
#endif
}

std::optional<uint8_t> PortInByte(uint16_t port) {
    if (!EnsureEnabled()) return std::nullopt;
#if defined(__x86_64__) || defined(__i386__)
    uint8_t byte;
    asm volatile("inb %1, %0" : "=a"(byte) : "Nd"(port));
    return byte;
#else
    return std::nullopt;
#endif
}
