#pragma once
// Every scancode that reaches the program, with its arrival time in ticks. The card-reader wedge
// reads from the read position and moves it past a recognised read; the keyboard process takes
// the rest one by one. Counts grow without wrapping; the slot is the count modulo 512.
#include <array>
#include <cstdint>
#include <deque>

class ScancodeRing {
  public:
    static constexpr int kCapacity = 512;

    void Record(uint8_t scancode, int64_t ticks);
    int64_t WriteCount() const { return write_count_; }
    int64_t ReadPosition() const { return read_position_; }
    int64_t Unread() const { return write_count_ - read_position_; }
    // Scancode and arrival time at an absolute position (read position <= position < write count).
    uint8_t At(int64_t position) const { return codes_[position % kCapacity]; }
    int64_t TicksAt(int64_t position) const { return ticks_[position % kCapacity]; }
    void SetReadPosition(int64_t position) { read_position_ = position; }
    void Clear() { write_count_ = read_position_ = 0; }

  private:
    std::array<uint8_t, kCapacity> codes_{};
    std::array<int64_t, kCapacity> ticks_{};
    int64_t write_count_ = 0;
    int64_t read_position_ = 0;
};

ScancodeRing& Scancodes();

// Appends a scancode with the present ticks (the console, X11 and VNC readers call it). While a
// password field is being edited the scancode is not logged.
void RecordScancode(uint8_t scancode);
// Queues a scancode of the on-screen keyboard: translated before the ring, past the wedge.
void InjectScancode(uint8_t scancode);
std::deque<uint8_t>& InjectedScancodes();
// Forgets the injected scancodes and the translation state (prefix, accent, fake shift).
void ResetInjectedKeys();
// Set by the edit components while a password field is being edited.
extern bool PasswordEditing;
