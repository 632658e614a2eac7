#include "foundation/codecs/range_coder.h"

#include <cstdlib>

namespace {
constexpr uint32_t kTop = 1u << 24;
constexpr uint32_t kBottom = 1u << 16;
}  // namespace

void RangeCoder::SetOutput(PutByte put, void* user) {
    put_ = put;
    output_user_ = user;
}

void RangeCoder::SetInput(GetByte get, void* user) {
    get_ = get;
    input_user_ = user;
}

void RangeCoder::StartEncode() {
    low_ = 0;
    range_ = 0xFFFFFFFFu;
}

void RangeCoder::ShiftOut() {
    put_(output_user_, static_cast<uint8_t>(low_ >> 24));
    low_ <<= 8;
}

void RangeCoder::ShiftIn() {
    code_ = (code_ << 8) | get_(input_user_);
    low_ <<= 8;
}

// A range of zero (a size of zero, or damaged input) would shift for ever; it stays zero instead
// and the next decode answers past every model.
void RangeCoder::NormaliseEncoder() {
    while (range_ != 0 && ((low_ + range_) ^ low_) < kTop) {
        ShiftOut();
        range_ <<= 8;
    }
    if (range_ != 0 && range_ < kBottom) {
        ShiftOut();
        ShiftOut();
        range_ = 0u - low_;
    }
}

void RangeCoder::NormaliseDecoder() {
    while (range_ != 0 && ((low_ + range_) ^ low_) < kTop) {
        ShiftIn();
        range_ <<= 8;
    }
    if (range_ != 0 && range_ < kBottom) {
        ShiftIn();
        ShiftIn();
        range_ = 0u - low_;
    }
}

void RangeCoder::EncodeShift(uint32_t size, uint32_t start, int shift) {
    uint32_t r = range_ >> shift;
    low_ += start * r;
    range_ = size * r;
    NormaliseEncoder();
}

void RangeCoder::EncodeDiv(uint32_t size, uint32_t start, uint32_t total) {
    uint32_t r = range_ / total;
    low_ += start * r;
    range_ = size * r;
    NormaliseEncoder();
}

void RangeCoder::Flush() {
    for (int i = 0; i < 4; ++i) ShiftOut();
}

void RangeCoder::StartDecode() {
    low_ = 0;
    range_ = 0xFFFFFFFFu;
    code_ = 0;
    for (int i = 0; i < 4; ++i) ShiftIn();
}

uint32_t RangeCoder::Locate(uint32_t scaled) {
    range_ = scaled;
    // Only a damaged run collapses the range; answer a value past every model instead of dividing
    // by zero.
    if (range_ == 0) return 0xFFFFFFFFu;
    return (code_ - low_) / range_;
}

uint32_t RangeCoder::GetFreqShift(int shift) { return Locate(range_ >> shift); }

uint32_t RangeCoder::GetFreqDiv(uint32_t total) { return Locate(total == 0 ? 0 : range_ / total); }

void RangeCoder::Update(uint32_t size, uint32_t start) {
    low_ += start * range_;
    range_ = size * range_;
    NormaliseDecoder();
}

void AdaptiveBitModel::Encode(RangeCoder& coder, int bit) {
    coder.EncodeShift(count_[bit], bit ? count_[0] : 0, 8);
    Adapt(bit);
}

int AdaptiveBitModel::Decode(RangeCoder& coder) {
    uint32_t value = coder.GetFreqShift(8);
    int bit = value >= static_cast<uint32_t>(count_[0]) ? 1 : 0;
    coder.Update(count_[bit], bit ? count_[0] : 0);
    Adapt(bit);
    return bit;
}

void AdaptiveBitModel::Adapt(int bit) {
    if (count_[bit] >= 255) return;
    count_[bit] += 1;
    int r = std::rand() & 0xFF;
    int j = count_[0] <= r ? 1 : 0;
    if (count_[j] <= 1) j = 1 - j;
    count_[j] -= 1;
}
