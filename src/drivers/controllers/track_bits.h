#pragma once
// Magnetic stripe tracks read as raw bits (clock and data lines sampled by a terminal controller,
// or bit buffers filled by a reader chip) turned into the text of one track. A buffer holds the bits
// in reading order, least significant bit of each byte first. Track 1 is the 7-bit alphanumeric
// encoding, track 2 the 5-bit numeric one; each character carries an odd parity bit as its highest
// bit and a track ends with the end sentinel and the longitudinal redundancy check (LRC).
#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/text/string.h"

enum class StripeTrack : uint8_t {
    One = 0,  // 7 bits per character, start sentinel '%'
    Two = 1,  // 5 bits per character, start sentinel ';'
};

// The text between the start and end sentinels; empty when the buffer holds no 1 bit, does not
// begin with the start sentinel, ends before the LRC, or fails a parity or LRC check. A card swiped
// the other way decodes only after ReverseBitBuffer.
[[nodiscard]] String DecodeTrackBits(std::span<const uint8_t> bits, StripeTrack track);
// The n bits (at most 32) from bit index first, the first one as bit 0 of the result; bits past
// the buffer read as 0.
[[nodiscard]] uint32_t ReadBitField(std::span<const uint8_t> bits, size_t first, int n);
// True when every character has an odd number of 1 bits.
[[nodiscard]] bool CheckOddParity(std::span<const uint8_t> characters, int bits_per_character);
// True when the exclusive-or of all characters (the LRC included) is 0 on the data bits (the low
// bits_per_character - 1 bits).
[[nodiscard]] bool CheckLrc(std::span<const uint8_t> characters, int bits_per_character);
// Reverses the buffer in place for a backward swipe: byte order reversed and each byte mirrored.
void ReverseBitBuffer(std::span<uint8_t> bits);
