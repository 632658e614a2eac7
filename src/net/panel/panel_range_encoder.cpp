#include "net/panel/panel_range_encoder.h"

void PanelRangeEncoder::Normalize() {
    while (range_ <= kBottom) {
        if (low_ < (0xFFu << kShift)) {
            // No carry can reach the held byte any more.
            output_.push_back(held_);
            for (; pending_ > 0; --pending_) output_.push_back(0xFF);
            held_ = static_cast<uint8_t>(low_ >> kShift);
        } else if ((low_ & kTop) != 0) {
            // A carry arrived: it ripples through the pending 0xFF bytes.
            output_.push_back(static_cast<uint8_t>(held_ + 1));
            for (; pending_ > 0; --pending_) output_.push_back(0x00);
            held_ = static_cast<uint8_t>(low_ >> kShift);
        } else {
            // The byte is 0xFF and a carry may still come: hold it back.
            ++pending_;
        }
        range_ <<= 8;
        low_ = (low_ << 8) & (kTop - 1);
    }
}

void PanelRangeEncoder::Encode(uint32_t size, uint32_t start, uint32_t total) {
    Normalize();
    uint32_t r = range_ / total;
    uint32_t offset = r * start;
    low_ += offset;
    range_ = start + size < total ? r * size : range_ - offset;
}

void PanelRangeEncoder::EncodeShift(uint32_t size, uint32_t start, int bits) {
    Normalize();
    uint32_t r = range_ >> bits;
    uint32_t offset = r * start;
    low_ += offset;
    range_ = ((start + size) >> bits) == 0 ? r * size : range_ - offset;
}
