#include "ui/display/keysym_translation.h"

#include "foundation/log/log.h"
#include "ui/input/keyboard_layout.h"
#include "ui/input/scancode_ring.h"

namespace {

struct KeysymCode {
    uint32_t keysym;
    int code;
};

constexpr KeysymCode kKeysyms[] = {
    {0x20, 57},    {0xFF09, 15},  {0xFF0D, 28},  {0xFF1B, 1},   {0xFF08, 14},  {0xFF63, 182},
    {0xFFFF, 183}, {0xFF50, 171}, {0xFF57, 179}, {0xFF55, 173}, {0xFF56, 181}, {0xFF52, 172},
    {0xFF53, 177}, {0xFF54, 180}, {0xFF51, 175}, {0xFFE1, 42},  {0xFFE2, 54},  {0xFFE3, 29},
    {0xFFE4, 129}, {0xFFE9, 56},  {0xFF7E, 156}, {0xFFE5, 58},  {0xFE03, 156}, {0x20AC, 18},
    {0xE7, 39},    {0xBA, 40},    {0xFE50, 27},  {0xFE51, 27},  {0xFE52, 43},  {0xFE53, 43},
};

}  // namespace

int KeysymToScancode(uint32_t keysym) {
    if (keysym >= 0xFFBE && keysym <= 0xFFC7) return 59 + static_cast<int>(keysym - 0xFFBE);
    if (keysym == 0xFFC8) return 87;
    if (keysym == 0xFFC9) return 88;
    for (const KeysymCode& entry : kKeysyms)
        if (entry.keysym == keysym) return entry.code;
    if (keysym <= 255) return CharToScancode(keysym);
    return 0;
}

void VncInjectKeysym(uint32_t keysym, bool pressed) {
    int code = KeysymToScancode(keysym);
    if (code <= 0) return;
    // The code of a typed key is not logged: the key may be part of a password.
    Log(LogCategory::Vnc, 4, "translated scancode");
    if (code > 100) {
        RecordScancode(224);
        code -= 100;
    }
    RecordScancode(static_cast<uint8_t>(pressed ? code : (code | 0x80)));
}
