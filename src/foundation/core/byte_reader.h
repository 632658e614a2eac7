#pragma once
// The one way bytes from outside (files, the network, archives) are read: every read is checked
// against the bytes present, and a short read leaves the reader failed instead of reading past the
// end. Little-endian unless the Be variant is used.
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

class ByteReader {
  public:
    ByteReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
    explicit ByteReader(std::string_view bytes) : ByteReader(bytes.data(), bytes.size()) {}

    size_t Position() const { return position_; }
    size_t Remaining() const { return failed_ ? 0 : size_ - position_; }
    bool AtEnd() const { return Remaining() == 0; }
    // True once any read asked for more bytes than remained; later reads return zeros.
    bool Failed() const { return failed_; }
    bool Has(size_t count) const { return !failed_ && count <= size_ - position_; }

    uint8_t U8() { return static_cast<uint8_t>(Unsigned(1, false)); }
    uint16_t U16() { return static_cast<uint16_t>(Unsigned(2, false)); }
    uint32_t U32() { return static_cast<uint32_t>(Unsigned(4, false)); }
    uint64_t U64() { return Unsigned(8, false); }
    uint16_t U16Be() { return static_cast<uint16_t>(Unsigned(2, true)); }
    uint32_t U32Be() { return static_cast<uint32_t>(Unsigned(4, true)); }
    uint64_t U64Be() { return Unsigned(8, true); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    double F64() {
        uint64_t bits = U64();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // count bytes as a view into the data, or nullopt (and failed) when fewer remain.
    std::optional<std::string_view> Bytes(size_t count) {
        if (!Has(count)) return Fail(), std::nullopt;
        std::string_view view(reinterpret_cast<const char*>(data_ + position_), count);
        position_ += count;
        return view;
    }
    bool Skip(size_t count) {
        if (!Has(count)) return Fail(), false;
        position_ += count;
        return true;
    }
    bool Seek(size_t position) {
        if (failed_ || position > size_) return Fail(), false;
        position_ = position;
        return true;
    }

  private:
    void Fail() { failed_ = true; }
    uint64_t Unsigned(size_t width, bool big_endian) {
        if (!Has(width)) return Fail(), 0;
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            uint64_t byte = data_[position_ + i];
            value |= big_endian ? byte << (8 * (width - 1 - i)) : byte << (8 * i);
        }
        position_ += width;
        return value;
    }

    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
    bool failed_ = false;
};
