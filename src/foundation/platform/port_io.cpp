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
    Sys().OutByte(port, static_cast<uint8_t>(value));
    return PlatformResult::Done;
}

std::optional<uint8_t> PortInByte(uint16_t port) {
    if (!EnsureEnabled()) return std::nullopt;
    return Sys().InByte(port);
}
