#pragma once
// ByteBuffer: a positioned view over a String for reading and writing fixed-width numbers in
// little- or big-endian order. Reads never pass the end; writes overwrite bytes inside the size and
// never grow it (size the buffer first with Resize or AppendBytes). The data String is shared with
// the caller until the buffer writes, which makes it private.
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/text/string.h"

class ByteBuffer {
  public:
    explicit ByteBuffer(bool big_endian = false) : big_endian_(big_endian) {}
    explicit ByteBuffer(const String& data, bool big_endian = false) : data_(data), big_endian_(big_endian) {}

    // Empty data, position and mark 0.
    void Reset();
    // Clamps to 0..Size(); a position below the mark clears the mark.
    void Seek(int position);
    int Position() const { return position_; }
    int Size() const { return data_.Length(); }
    int Remaining() const { return Size() - position_; }
    bool HasRemaining() const { return Remaining() > 0; }
    // New bytes are zeros; a position beyond the new size moves back to it.
    void Resize(int size);
    // Drops the bytes before the position and seeks to 0.
    void Compact();
    void Mark() { mark_ = position_; }
    void ResetToMark() { Seek(mark_); }
    void Rewind() { Seek(0); }

    // Replace the data (copied or shared); position and mark 0.
    void AssignBytes(const void* bytes, int count);
    void AssignString(const String& data);
    // Grows the data at its end; the position stays.
    void AppendBytes(const void* bytes, int count);
    const String& Data() const { return data_; }

    void SetBigEndian(bool big_endian) { big_endian_ = big_endian; }
    bool IsBigEndian() const { return big_endian_; }

    // Offset from the start of the data of the first occurrence at or after the position, or -1.
    int Find(std::string_view needle) const;

    // The value, advancing, when enough bytes remain; else nullopt and nothing is read.
    [[nodiscard]] std::optional<uint8_t> ReadByte();
    [[nodiscard]] std::optional<uint16_t> ReadU16();
    [[nodiscard]] std::optional<uint32_t> ReadU32();
    [[nodiscard]] std::optional<uint64_t> ReadU64();
    // The value read, or 0 when not enough bytes remain.
    uint8_t GetByte() { return ReadByte().value_or(0); }
    uint16_t GetU16() { return ReadU16().value_or(0); }
    uint32_t GetU32() { return ReadU32().value_or(0); }
    uint64_t GetU64() { return ReadU64().value_or(0); }
    // As many whole values as remain, up to count; the number read.
    int ReadU16s(uint16_t* values, int count);
    int ReadU32s(uint32_t* values, int count);
    int ReadU64s(uint64_t* values, int count);
    // min(count, Remaining()) bytes; the number read.
    int Read(void* buffer, int count);
    // Fills target up to its length; the number read (the rest of target is unchanged).
    int ReadInto(String& target);
    // The next min(count, Remaining()) bytes; the whole data shared when that is all of it.
    [[nodiscard]] String ReadString(int count);

    // True, advancing, when the value fits before the end; else false and nothing is written.
    [[nodiscard]] bool WriteByte(uint8_t value);
    [[nodiscard]] bool WriteU16(uint16_t value);
    [[nodiscard]] bool WriteU32(uint32_t value);
    [[nodiscard]] bool WriteU64(uint64_t value);
    // As many whole values as fit; the number written.
    int WriteU16s(const uint16_t* values, int count);
    int WriteU32s(const uint32_t* values, int count);
    int WriteU64s(const uint64_t* values, int count);
    // min(count, Remaining()) bytes overwritten at the position; the number written.
    int Write(const void* bytes, int count);
    int WriteString(const String& text) { return Write(text.Data(), text.Length()); }

  private:
    std::optional<uint64_t> ReadUnsigned(int width);
    bool WriteUnsigned(uint64_t value, int width);

    String data_;
    int position_ = 0;
    int mark_ = 0;
    bool big_endian_;
};
