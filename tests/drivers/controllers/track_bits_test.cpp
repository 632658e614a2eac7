#include "drivers/controllers/track_bits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Packs characters of the given width after lead zero bits, least significant bit first.
std::vector<uint8_t> Pack(const std::vector<uint8_t>& characters, int width, int lead = 0,
                          int tail_bytes = 0) {
    std::vector<uint8_t> bits((static_cast<size_t>(lead) + characters.size() * width + 7) / 8 + tail_bytes);
    size_t position = static_cast<size_t>(lead);
    for (uint8_t c : characters)
        for (int i = 0; i < width; ++i, ++position)
            if ((c >> i & 1) != 0) bits[position / 8] |= static_cast<uint8_t>(1 << (position % 8));
    return bits;
}

// Adds the odd parity bit above the data bits.
uint8_t WithParity(uint8_t data, int data_bits) {
    return static_cast<uint8_t>(__builtin_popcount(data) % 2 == 0 ? data | 1 << data_bits : data);
}

// A whole track: start sentinel, the data characters, end sentinel and LRC, all with parity.
std::vector<uint8_t> Track(StripeTrack track, std::string_view text) {
    const int data_bits = track == StripeTrack::One ? 6 : 4;
    const char base = track == StripeTrack::One ? 0x20 : 0x30;
    std::vector<uint8_t> characters{static_cast<uint8_t>(track == StripeTrack::One ? 69 : 11)};
    for (char c : text) characters.push_back(WithParity(static_cast<uint8_t>(c - base), data_bits));
    characters.push_back(31);
    uint8_t lrc = 0;
    for (uint8_t c : characters) lrc ^= c;
    characters.push_back(WithParity(lrc & ((1 << data_bits) - 1), data_bits));
    return characters;
}

std::string Decode(const std::vector<uint8_t>& bits, StripeTrack track) {
    return std::string(DecodeTrackBits(bits, track).View());
}

TEST(TrackBits, DecodesBothTracksAfterLeadingZeros) {
    EXPECT_EQ(Decode(Pack(Track(StripeTrack::Two, "1234"), 5, 13, 2), StripeTrack::Two), "1234");
    EXPECT_EQ(Decode(Pack(Track(StripeTrack::One, "B4000^DOE/J"), 7, 3), StripeTrack::One), "B4000^DOE/J");
    // Start sentinel, end sentinel and LRC only: an empty text.
    EXPECT_EQ(Decode(Pack(Track(StripeTrack::Two, ""), 5), StripeTrack::Two), "");
    // The wrong track's encoding does not pass.
    EXPECT_EQ(Decode(Pack(Track(StripeTrack::Two, "1234"), 5), StripeTrack::One), "");
}

TEST(TrackBits, BackwardSwipeDecodesOnlyAfterReversing) {
    std::vector<uint8_t> bits = Pack(Track(StripeTrack::Two, "4711"), 5, 6, 1);
    // Stored as a backward swipe would deliver them.
    std::vector<uint8_t> backward(bits.rbegin(), bits.rend());
    for (uint8_t& byte : backward) {
        uint8_t mirrored = 0;
        for (int i = 0; i < 8; ++i) mirrored |= static_cast<uint8_t>((byte >> i & 1) << (7 - i));
        byte = mirrored;
    }
    EXPECT_EQ(Decode(backward, StripeTrack::Two), "");
    ReverseBitBuffer(backward);
    EXPECT_EQ(backward, bits);
    EXPECT_EQ(Decode(backward, StripeTrack::Two), "4711");
}

TEST(TrackBits, ReverseMirrorsTheMiddleByteOfAnOddCount) {
    std::vector<uint8_t> bits{0x01, 0x0F, 0x80};
    ReverseBitBuffer(bits);
    EXPECT_EQ(bits, (std::vector<uint8_t>{0x01, 0xF0, 0x80}));
}

TEST(TrackBits, FailedChecksDecodeNothing) {
    struct Case {
        const char* what;
        size_t index;  // character changed
        uint8_t flip;  // bits flipped in it
    };
    const std::vector<uint8_t> good = Track(StripeTrack::Two, "1234");
    const Case cases[] = {
        {"parity of a data character", 2, 0x10},
        {"parity of the start sentinel", 0, 0x10},
        {"a data bit and its parity (LRC catches it)", 3, 0x11},
        {"the LRC's data bit", good.size() - 1, 0x01 | 0x10},
        {"the LRC's parity bit alone", good.size() - 1, 0x10},
        {"noise as the first character", 0, 0x03},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> characters = good;
        characters[c.index] ^= c.flip;
        EXPECT_EQ(Decode(Pack(characters, 5), StripeTrack::Two), "") << c.what;
    }
}

TEST(TrackBits, BitsEndingBeforeTheLrcDecodeNothing) {
    // Eight characters filling five bytes exactly, each of odd parity and with a zero LRC sum, but
    // no end sentinel: the buffer ends before the track does.
    const std::vector<uint8_t> unfinished{11, 0x01, 0x02, 0x13, 0x0B, 0x01, 0x02, 0x13};
    ASSERT_EQ(Pack(unfinished, 5).size(), 5u);
    EXPECT_EQ(Decode(Pack(unfinished, 5), StripeTrack::Two), "");
    // The LRC cut off.
    std::vector<uint8_t> characters = Track(StripeTrack::Two, "1234");
    characters.pop_back();
    EXPECT_EQ(Decode(Pack(characters, 5), StripeTrack::Two), "");
    EXPECT_EQ(Decode(std::vector<uint8_t>{0x0B}, StripeTrack::Two), "");  // a lone start sentinel
    EXPECT_EQ(Decode(std::vector<uint8_t>(8, 0), StripeTrack::Two), "");
    EXPECT_EQ(Decode({}, StripeTrack::Two), "");
}

TEST(TrackBits, CharacterChecks) {
    const std::vector<uint8_t> odd{0x01, 0x07, 0x1F};
    EXPECT_TRUE(CheckOddParity(odd, 5));
    EXPECT_FALSE(CheckOddParity(std::vector<uint8_t>{0x01, 0x03}, 5));
    // Only data bits count toward the LRC.
    EXPECT_TRUE(CheckLrc(std::vector<uint8_t>{0x13, 0x03}, 5));
    EXPECT_FALSE(CheckLrc(std::vector<uint8_t>{0x13, 0x02}, 5));
    const std::vector<uint8_t> bits{0xB4, 0x01};
    EXPECT_EQ(ReadBitField(bits, 2, 8), 0x6Du);
    EXPECT_EQ(ReadBitField(bits, 12, 8), 0u);
}

}  // namespace
