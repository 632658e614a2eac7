/*
 * Sends symbols, raw bits and adaptive bits through RangeCoder and back, using a byte vector as
 * the stream. Encoder and Decoder return coders already started that hold a pointer to the
 * caller's Bytes, so the Bytes must outlive the coder. Encoding appends to data and decoding reads
 * on from position, which lets one Bytes serve both sides in turn. Decoding a symbol takes two
 * calls: a GetFreq call to find the value, then Update with the same size and start the encoder
 * used, or what follows decodes wrongly.
 */
#include "foundation/codecs/range_coder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

struct Bytes {
    std::vector<uint8_t> data;
    size_t position = 0;
};

void Put(void* user, uint8_t byte) { static_cast<Bytes*>(user)->data.push_back(byte); }
uint8_t Get(void* user) {
    auto* bytes = static_cast<Bytes*>(user);
    // Reads past the end give 0 and leave position at data.size(), so a decoder can look ahead
    // beyond the last byte.
    return bytes->position < bytes->data.size() ? bytes->data[bytes->position++] : 0;
}

RangeCoder Encoder(Bytes& out) {
    RangeCoder coder;
    coder.SetOutput(&Put, &out);
    coder.StartEncode();
    return coder;
}

RangeCoder Decoder(Bytes& in) {
    RangeCoder coder;
    coder.SetInput(&Get, &in);
    coder.StartDecode();
    return coder;
}

}  // namespace

TEST(RangeCoder, NothingCodedFlushesFourZeroBytesThatDecodeAsZero) {
    Bytes bytes;
    RangeCoder encoder = Encoder(bytes);
    encoder.Flush();
    EXPECT_EQ(bytes.data, (std::vector<uint8_t>{0, 0, 0, 0}));
    RangeCoder decoder = Decoder(bytes);
    EXPECT_EQ(decoder.GetFreqShift(16), 0u);
}

TEST(RangeCoder, SymbolsRawBitsAndDividedTotalsComeBackInOrder) {
    // A skewed model summing to 65536, so that ranges shrink fast and both normalisation steps run.
    const std::vector<uint32_t> frequencies = {60000, 4000, 1000, 500, 30, 5, 1};
    // Running sums of the sizes: 0, 60000, 64000, 65000, 65500, 65530, 65535.
    std::vector<uint32_t> starts(frequencies.size());
    for (size_t i = 1; i < frequencies.size(); ++i) starts[i] = starts[i - 1] + frequencies[i - 1];

    std::mt19937 random(7);
    std::vector<int> symbols;
    std::vector<uint32_t> raws, thirds;
    Bytes bytes;
    RangeCoder encoder = Encoder(bytes);
    for (int i = 0; i < 20000; ++i) {
        int s = std::discrete_distribution<int>(frequencies.begin(), frequencies.end())(random);
        if (i % 5 == 0) s = static_cast<int>(random() % frequencies.size());  // rare symbols too
        symbols.push_back(s);
        encoder.EncodeShift(frequencies[s], starts[s], 16);
        raws.push_back(random() & 0x1FFF);
        encoder.EncodeShift(1, raws.back(), 13);
        thirds.push_back(random() % 3);
        encoder.EncodeDiv(1, thirds.back(), 3);
    }
    encoder.Flush();

    RangeCoder decoder = Decoder(bytes);
    for (size_t i = 0; i < symbols.size(); ++i) {
        uint32_t value = decoder.GetFreqShift(16);
        // Finds the last symbol whose start is not above value: 64500 passes 60000 and 64000 but
        // not 65000, giving s = 2.
        int s = 0;
        while (s + 1 < static_cast<int>(frequencies.size()) && starts[s + 1] <= value) ++s;
        ASSERT_EQ(s, symbols[i]) << "symbol " << i;
        decoder.Update(frequencies[s], starts[s]);
        uint32_t raw = decoder.GetFreqShift(13);
        ASSERT_EQ(raw, raws[i]);
        decoder.Update(1, raw);
        uint32_t third = decoder.GetFreqDiv(3);
        ASSERT_EQ(third, thirds[i]);
        decoder.Update(1, third);
    }
    // Get stops at the end of the data, so equality shows that the whole stream was used; it does
    // not count reads beyond it.
    EXPECT_EQ(bytes.position, bytes.data.size());
}

TEST(RangeCoder, ASmallRangeAcrossAByteBoundaryWritesTwoBytesAndTakesTheRestOfTheSpace) {
    Bytes bytes;
    RangeCoder encoder = Encoder(bytes);
    // low = 0x7FFF8000, range = 0xFFFF: the top bytes differ and the range is below 2^16.
    encoder.EncodeShift(1, 0x8000, 16);
    EXPECT_EQ(bytes.data, (std::vector<uint8_t>{0x7F, 0xFF}));
    EXPECT_EQ(encoder.Low(), 0x80000000u);
    // Unsigned wrap-around makes 0 - low the distance up to 2^32. After two bytes go out, low is
    // 0x7FFF8000 shifted left by 16, or 0x80000000, and that distance is 0x80000000 too.
    EXPECT_EQ(encoder.Range(), 0u - encoder.Low());
    encoder.EncodeShift(1, 0x1234, 16);
    encoder.Flush();

    RangeCoder decoder = Decoder(bytes);
    EXPECT_EQ(decoder.GetFreqShift(16), 0x8000u);
    decoder.Update(1, 0x8000);
    EXPECT_EQ(decoder.GetFreqShift(16), 0x1234u);
}

TEST(RangeCoder, ACollapsedRangeAnswersPastEveryModelInsteadOfDividingByZero) {
    Bytes bytes{{0xFF, 0xFF, 0xFF, 0xFF}};
    RangeCoder decoder = Decoder(bytes);
    decoder.Update(0, 0);  // only a damaged stream gives a size of 0
    EXPECT_EQ(decoder.GetFreqShift(16), 0xFFFFFFFFu);
    EXPECT_EQ(decoder.GetFreqDiv(0), 0xFFFFFFFFu);
}

TEST(AdaptiveBitModel, BitsComeBackWhileBothSidesShareTheGenerator) {
    std::vector<int> bits;
    std::mt19937 random(3);
    // With eight ones in ten a bit carries about 0.72 bit of information, so 5000 bits need at
    // least some 451 bytes, against 625 when stored plainly.
    for (int i = 0; i < 5000; ++i) bits.push_back(random() % 10 < 8 ? 1 : 0);
    Bytes bytes;
    RangeCoder encoder = Encoder(bytes);
    AdaptiveBitModel encoding;
    // The same seed is set again before decoding, so numbers drawn from rand come in the same
    // sequence on both sides.
    std::srand(11);
    for (int bit : bits) encoding.Encode(encoder, bit);
    encoder.Flush();
    // A skewed source adapts to fewer bytes than one bit each.
    EXPECT_LT(bytes.data.size(), bits.size() / 8);

    RangeCoder decoder = Decoder(bytes);
    AdaptiveBitModel decoding;
    std::srand(11);
    for (size_t i = 0; i < bits.size(); ++i) ASSERT_EQ(decoding.Decode(decoder), bits[i]) << i;
}
