#pragma once
// The check values device links put after their frames, and the ways they are spelled on the wire.
#include <cstdint>
#include <span>
#include <vector>

// Well-known control bytes of serial device links.
namespace ctl {
constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kEnq = 0x05;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kDle = 0x10;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kEtb = 0x17;
constexpr uint8_t kFs = 0x1c;
}  // namespace ctl

enum class CheckKind : uint8_t {
    None,
    Xor8,    // XOR of the covered bytes
    Sum8,    // sum of the covered bytes modulo 256
    Sum16,   // sum of the covered bytes modulo 65536
    Custom,  // a driver's own function (a CRC)
};

// How the value appears after the frame.
enum class CheckSpelling : uint8_t {
    Binary,           // width bytes, low byte first
    BinaryBigEndian,  // width bytes, high byte first
    Hex,              // 2 x width upper-case hexadecimal digits, high first
    Nibbles,          // 2 x width characters '0' + nibble, high first ('0'..'?')
};

using CheckFunction = uint32_t (*)(std::span<const uint8_t>);

struct FrameCheck {
    CheckKind kind = CheckKind::None;
    CheckSpelling spelling = CheckSpelling::Binary;
    int width = 1;                   // bytes of the value (1 or 2)
    bool covers_start = false;       // the start byte is part of the checked bytes
    bool covers_end = true;          // the end byte is part of the checked bytes
    CheckFunction custom = nullptr;  // for CheckKind::Custom
    uint32_t seed = 0;               // starting value of XOR and sums

    // The value over the bytes.
    uint32_t Compute(std::span<const uint8_t> bytes) const;
    // The number of characters the value takes on the wire (0 without a check).
    int SpelledLength() const;
    // The value spelled for the wire.
    std::vector<uint8_t> Spell(uint32_t value) const;
    // True when the spelled bytes hold value.
    bool Matches(uint32_t value, std::span<const uint8_t> spelled) const;
};

uint8_t Xor8(std::span<const uint8_t> bytes, uint8_t seed = 0);
uint8_t Sum8(std::span<const uint8_t> bytes, uint8_t seed = 0);
uint16_t Sum16(std::span<const uint8_t> bytes, uint16_t seed = 0);
