#pragma once
// A carry-less 32-bit range coder. It holds no model: every call names the symbol's interval
// [start, start + size) in a total of 2^shift (or of a given total). Bytes move one at a time
// through the callbacks; a new coder reads zeros and writes nowhere.
#include <cstdint>

class RangeCoder {
  public:
    using PutByte = void (*)(void* user, uint8_t byte);
    using GetByte = uint8_t (*)(void* user);

    void SetOutput(PutByte put, void* user);
    void SetInput(GetByte get, void* user);

    void StartEncode();
    void EncodeShift(uint32_t size, uint32_t start, int shift);
    void EncodeDiv(uint32_t size, uint32_t start, uint32_t total);
    // Writes the four bytes of low that end a coded run.
    void Flush();

    void StartDecode();
    // The value whose interval holds the code. A damaged run can give a value at or above the
    // total (or 0xFFFFFFFF when the range has collapsed); callers must check it before use.
    [[nodiscard]] uint32_t GetFreqShift(int shift);
    [[nodiscard]] uint32_t GetFreqDiv(uint32_t total);
    void Update(uint32_t size, uint32_t start);

    uint32_t Low() const { return low_; }
    uint32_t Range() const { return range_; }

  private:
    void NormaliseEncoder();
    void NormaliseDecoder();
    void ShiftOut();
    void ShiftIn();
    [[nodiscard]] uint32_t Locate(uint32_t scaled);

    PutByte put_ = [](void*, uint8_t) {};
    GetByte get_ = [](void*) -> uint8_t { return 0; };
    void* output_user_ = nullptr;
    void* input_user_ = nullptr;
    uint32_t low_ = 0, range_ = 0xFFFFFFFFu, code_ = 0;
};

// A binary model that adapts as bits pass: two counts summing to 256. Encoder and decoder stay
// in step only while they share the C library's rand() sequence.
class AdaptiveBitModel {
  public:
    void Encode(RangeCoder& coder, int bit);
    [[nodiscard]] int Decode(RangeCoder& coder);

  private:
    void Adapt(int bit);
    int count_[2] = {128, 128};
};
