#pragma once
// Byte-wide access to the machine's I/O ports for drivers of built-in terminal hardware. The I/O
// privilege (iopl 3, root or CAP_SYS_RAWIO) is taken at the first access; when the kernel refuses
// it, every access is refused and no port instruction runs.
#include <cstdint>
#include <optional>

#include "foundation/platform/platform_result.h"

// True while the process holds the I/O privilege.
bool PortIoEnabled();
// Takes the I/O privilege; Refused without the right.
PlatformResult PortIoEnable();
// Drops the privilege (run at exit).
void PortIoDisable();
// Writes the low byte of value to port, taking the privilege first when needed.
PlatformResult PortOutByte(uint16_t port, int value);
// Reads one byte from port, taking the privilege first when needed; nullopt when refused.
std::optional<uint8_t> PortInByte(uint16_t port);
