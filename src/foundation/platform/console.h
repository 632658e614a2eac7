#pragma once
// Linux console controls on an open console descriptor: the speaker, the keyboard lights and the
// active virtual terminal. A refusal or a descriptor that is no console is returned and logged.
#include "foundation/platform/platform_result.h"

// Sounds the console speaker with the timer divisor of the tone (KIOCSOUND); 0 silences it.
PlatformResult SetConsoleSpeaker(int fd, int divisor);
// Sets the keyboard lights (KDSETLED): bit 0 Scroll Lock, bit 1 Num Lock, bit 2 Caps Lock.
PlatformResult SetConsoleKeyboardLeds(int fd, int state);
// Makes virtual terminal number (counted from 1) the active one (VT_ACTIVATE).
PlatformResult ActivateVirtualTerminal(int fd, int number);
