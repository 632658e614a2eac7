#include "drivers/controllers/track_bits.h"

#include <bit>
#include <optional>
#include <vector>

namespace {

constexpr uint8_t kEndSentinel = 31;  // '?' with its parity bit, the same on both tracks

struct TrackEncoding {
    int bits_per_character;
    uint8_t start_sentinel;  // with its parity bit
    uint8_t data_mask;
    char text_base;
};

constexpr TrackEncoding kEncodings[] = {
    {7, 69, 0x3F, 0x20},  // track 1: '%'
    {5, 11, 0x0F, 0x30},  // track 2: ';'
};

std::optional<size_t> FirstSetBit(std::span<const uint8_t> bits) {
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i] != 0) return i * 8 + static_cast<size_t>(std::countr_zero(bits[i]));
    return std::nullopt;
}

}  // namespace

uint32_t ReadBitField(std::span<const uint8_t> bits, size_t first, int n) {
    uint32_t value = 0;
    for (int i = 0; i < n; ++i) {
        const size_t bit = first + static_cast<size_t>(i);
        if (bit / 8 < bits.size() && (bits[bit / 8] >> (bit % 8) & 1) != 0) value |= 1u << i;
    }
    return value;
}

bool CheckOddParity(std::span<const uint8_t> characters, int bits_per_character) {
    const unsigned mask = (1u << bits_per_character) - 1;
    for (uint8_t c : characters)
        if (std::popcount(c & mask) % 2 == 0) return false;
    return true;
}

bool CheckLrc(std::span<const uint8_t> characters, int bits_per_character) {
    const unsigned data_mask = (1u << (bits_per_character - 1)) - 1;
    unsigned sum = 0;
    for (uint8_t c : characters) sum ^= c;
    return (sum & data_mask) == 0;
}

String DecodeTrackBits(std::span<const uint8_t> bits, StripeTrack track) {
    const TrackEncoding& encoding = kEncodings[static_cast<int>(track)];
    const size_t width = static_cast<size_t>(encoding.bits_per_character);
    const size_t limit = bits.size() * 8;
    const std::optional<size_t> start = FirstSetBit(bits);
    if (!start) return {};

    // Only whole characters within the buffer are read: a track whose bits end before the LRC
    // yields nothing rather than characters padded with zero bits.
    std::vector<uint8_t> characters;
    size_t position = *start;
    const auto read_character = [&] {
        if (position + width > limit) return false;
        characters.push_back(static_cast<uint8_t>(ReadBitField(bits, position, encoding.bits_per_character)));
        position += width;
        return true;
    };
    if (!read_character() || characters.front() != encoding.start_sentinel) return {};
    // The end sentinel is followed by exactly one more character, the LRC.
    while (characters.size() < 3 || characters[characters.size() - 2] != kEndSentinel)
        if (!read_character()) return {};
    if (!CheckOddParity(characters, encoding.bits_per_character)) return {};
    if (!CheckLrc(characters, encoding.bits_per_character)) return {};

    String text;
    for (size_t i = 1; i + 2 < characters.size(); ++i)
        text.AppendChar(static_cast<char>((characters[i] & encoding.data_mask) + encoding.text_base));
    return text;
}

void ReverseBitBuffer(std::span<uint8_t> bits) {
    const auto mirror = [](uint8_t byte) {
        uint8_t out = 0;
        for (int i = 0; i < 8; ++i)
            if ((byte >> i & 1) != 0) out |= static_cast<uint8_t>(0x80 >> i);
        return out;
    };
    for (size_t i = 0, j = bits.size(); i < j;) {
        --j;
        const uint8_t a = mirror(bits[i]);
        bits[i] = mirror(bits[j]);
        bits[j] = a;
        ++i;
    }
}
