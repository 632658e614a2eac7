#pragma once
// Switching the machine off. Without CAP_SYS_BOOT the kernel refuses; the refusal is returned and
// logged and the program goes on running.
#include "foundation/platform/platform_result.h"

// Flushes the file systems and powers the machine off; returns only when that was refused or failed.
PlatformResult PowerOff();
