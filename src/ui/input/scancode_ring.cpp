#include "ui/input/scancode_ring.h"

#include "foundation/log/log.h"
#include "foundation/time/clocks.h"

bool PasswordEditing = false;

void ScancodeRing::Record(uint8_t scancode, int64_t ticks) {
    // A reader that falls 512 behind loses the oldest scancodes rather than reading overwritten ones.
    if (write_count_ - read_position_ >= kCapacity) read_position_ = write_count_ - kCapacity + 1;
    codes_[write_count_ % kCapacity] = scancode;
    ticks_[write_count_ % kCapacity] = ticks;
    ++write_count_;
}

ScancodeRing& Scancodes() {
    static ScancodeRing ring;
    return ring;
}

void RecordScancode(uint8_t scancode) {
    Scancodes().Record(scancode, GetTicks());
    if (!PasswordEditing)
        Log(LogCategory::Debug, 4, "keyboard scancode %d %d", (scancode & 0x80) ? 0 : 1, scancode & 0x7F);
}

std::deque<uint8_t>& InjectedScancodes() {
    static std::deque<uint8_t> list;
    return list;
}

void InjectScancode(uint8_t scancode) { InjectedScancodes().push_back(scancode); }
