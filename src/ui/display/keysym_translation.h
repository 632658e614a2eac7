#pragma once
// X keysyms as the program's scancodes, for the X11 window and the remote viewers. A code above
// 100 stands for the prefix 224 followed by the code minus 100.
#include <cstdint>

// The scancode for a keysym: F1..F12 by rule, the named keys from the table, other keysyms up to
// 255 as the layout types them; 0 when there is none.
int KeysymToScancode(uint32_t keysym);
// Records the scancode of a press, or of a release (bit 7 set); a keysym without one is ignored.
void VncInjectKeysym(uint32_t keysym, bool pressed);
