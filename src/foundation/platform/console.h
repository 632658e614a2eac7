#pragma once
// Linux console controls on an open console descriptor: the speaker, the keyboard lights and the
// active virtual terminal. A refusal or a descriptor that is no console is returned and logged.
#include <cstdint>

#include "foundation/platform/platform_result.h"

// Starts the console speaker at hertz (KIOCSOUND); 0 stops it.
PlatformResult ConsoleSound(int fd, int hertz);
// Sets the keyboard lights (KDSETLED): bit 0 Scroll Lock, bit 1 Num Lock, bit 2 Caps Lock.
PlatformResult ConsoleSetLeds(int fd, uint8_t lights);
// Switches to virtual terminal number (VT_ACTIVATE), counted from 1.
PlatformResult ConsoleActivate(int fd, int terminal);
