#pragma once
// The one way stored and sent layouts are written: appends fixed-width values to a String,
// little-endian unless the Be variant is used.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "foundation/text/string.h"

class ByteWriter {
  public:
    explicit ByteWriter(String& out) : out_(out) {}

    void U8(uint8_t v) { Put(v, 1, false); }
    void U16(uint16_t v) { Put(v, 2, false); }
    void U32(uint32_t v) { Put(v, 4, false); }
    void U64(uint64_t v) { Put(v, 8, false); }
    void U16Be(uint16_t v) { Put(v, 2, true); }
    void U32Be(uint32_t v) { Put(v, 4, true); }
    void U64Be(uint64_t v) { Put(v, 8, true); }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U64(bits);
    }
    void Bytes(std::string_view bytes) { out_.Append(bytes); }

  private:
    void Put(uint64_t value, int width, bool big_endian) {
        char bytes[8];
        for (int i = 0; i < width; ++i)
            bytes[i] = static_cast<char>(value >> (8 * (big_endian ? width - 1 - i : i)));
        out_.AppendBytes(bytes, width);
    }

    String& out_;
};
