#include "devices/protocol/checks.h"

uint8_t Xor8(std::span<const uint8_t> bytes, uint8_t seed) {
    for (uint8_t b : bytes) seed ^= b;
    return seed;
}

uint8_t Sum8(std::span<const uint8_t> bytes, uint8_t seed) {
    for (uint8_t b : bytes) seed = static_cast<uint8_t>(seed + b);
    return seed;
}

uint16_t Sum16(std::span<const uint8_t> bytes, uint16_t seed) {
    for (uint8_t b : bytes) seed = static_cast<uint16_t>(seed + b);
    return seed;
}

uint32_t FrameCheck::Compute(std::span<const uint8_t> bytes) const {
    switch (kind) {
        case CheckKind::None:
            return 0;
        case CheckKind::Xor8:
            return Xor8(bytes, static_cast<uint8_t>(seed));
        case CheckKind::Sum8:
            return Sum8(bytes, static_cast<uint8_t>(seed));
        case CheckKind::Sum16:
            return Sum16(bytes, static_cast<uint16_t>(seed));
        case CheckKind::Custom:
            return custom ? custom(bytes) : 0;
    }
    return 0;
}

int FrameCheck::SpelledLength() const {
    if (kind == CheckKind::None) return 0;
    switch (spelling) {
        case CheckSpelling::Binary:
        case CheckSpelling::BinaryBigEndian:
            return width;
        case CheckSpelling::Hex:
        case CheckSpelling::Nibbles:
            return 2 * width;
    }
    return width;
}

std::vector<uint8_t> FrameCheck::Spell(uint32_t value) const {
    std::vector<uint8_t> out;
    if (kind == CheckKind::None) return out;
    static const char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < width; ++i) {
        int byte_index = spelling == CheckSpelling::Binary ? i : width - 1 - i;
        uint8_t byte = static_cast<uint8_t>(value >> (8 * byte_index));
        switch (spelling) {
            case CheckSpelling::Binary:
            case CheckSpelling::BinaryBigEndian:
                out.push_back(byte);
                break;
            case CheckSpelling::Hex:
                out.push_back(static_cast<uint8_t>(kHex[byte >> 4]));
                out.push_back(static_cast<uint8_t>(kHex[byte & 15]));
                break;
            case CheckSpelling::Nibbles:
                out.push_back(static_cast<uint8_t>('0' + (byte >> 4)));
                out.push_back(static_cast<uint8_t>('0' + (byte & 15)));
                break;
        }
    }
    return out;
}

bool FrameCheck::Matches(uint32_t value, std::span<const uint8_t> spelled) const {
    std::vector<uint8_t> expected = Spell(value);
    if (spelled.size() != expected.size()) return false;
    for (size_t i = 0; i < expected.size(); ++i) {
        uint8_t got = spelled[i];
        // Hexadecimal digits may arrive in lower case.
        if (spelling == CheckSpelling::Hex && got >= 'a' && got <= 'f')
            got = static_cast<uint8_t>(got - 'a' + 'A');
        if (got != expected[i]) return false;
    }
    return true;
}
