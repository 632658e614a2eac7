#pragma once
// The 32-bit range encoder of the remote-panel stream: carries are resolved through one held byte
// and a count of pending 0xFF bytes, so output can be pushed out at any symbol boundary by coding
// a few throw-away symbols. Bytes are appended to a caller-owned vector; the encoder never fails.
#include <cstdint>
#include <vector>

class PanelRangeEncoder {
  public:
    // Starts with low 0, range 2^31 and a held byte 0, so the first byte written is always 0.
    explicit PanelRangeEncoder(std::vector<uint8_t>& output) : output_(output) {}

    // Codes the interval [start, start + size) of total. The symbol that ends at the total takes
    // the whole rest of the range.
    void Encode(uint32_t size, uint32_t start, uint32_t total);
    // The same with a total of 2^bits.
    void EncodeShift(uint32_t size, uint32_t start, int bits);

  private:
    static constexpr uint32_t kTop = 1u << 31;
    static constexpr uint32_t kBottom = kTop >> 8;
    static constexpr int kShift = 23;

    void Normalize();

    std::vector<uint8_t>& output_;
    uint32_t low_ = 0;
    uint32_t range_ = kTop;
    uint8_t held_ = 0;
    uint32_t pending_ = 0;
};
