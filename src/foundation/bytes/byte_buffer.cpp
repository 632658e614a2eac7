/*
 * Moves numbers and byte runs in and out of a String at a moving position. Single values pass
 * through ReadUnsigned and WriteUnsigned, where the byte order is applied; the array calls repeat
 * the single-value calls. The position advances only when a value fits, so a refused read can be
 * repeated after more data is appended. The code keeps 0 <= mark_ <= position_ <= Size() and
 * relies on it when it adds position_ to the data pointer.
 */
#include "foundation/bytes/byte_buffer.h"

#include <algorithm>
#include <cstring>

#include "foundation/core/byte_reader.h"

void ByteBuffer::Reset() {
    data_.Clear();
    position_ = mark_ = 0;
}

// With 10 bytes and the mark at 6, Seek(4) puts the mark back to 0, while Seek(50) stops at 10 and
// keeps it.
void ByteBuffer::Seek(int position) {
    position_ = std::clamp(position, 0, Size());
    if (position_ < mark_) mark_ = 0;
}

void ByteBuffer::Resize(int size) {
    size = std::max(size, 0);
    // Taken before the data changes, since it tells where the added bytes start: growing from 4 to
    // 10 zeroes 6 bytes at offset 4.
    int old = Size();
    data_.Resize(size);
    if (size > old) std::memset(data_.Buffer() + old, 0, size - old);
    if (position_ > size) position_ = size;
    if (mark_ > size) mark_ = 0;
}

void ByteBuffer::Compact() {
    data_ = data_.Mid(position_, Remaining());
    position_ = mark_ = 0;
}

void ByteBuffer::AssignBytes(const void* bytes, int count) { AssignString(String(bytes, count)); }

void ByteBuffer::AssignString(const String& data) {
    data_ = data;
    position_ = mark_ = 0;
}

void ByteBuffer::AppendBytes(const void* bytes, int count) { data_.AppendBytes(bytes, count); }

int ByteBuffer::Find(std::string_view needle) const { return data_.Find(needle, position_); }

// Reads through a temporary reader over the remaining bytes, so a short read leaves position_
// alone. The default branch serves width 8.
std::optional<uint64_t> ByteBuffer::ReadUnsigned(int width) {
    ByteReader reader(data_.Data() + position_, Remaining());
    uint64_t value = 0;
    switch (width) {
        case 1:
            value = reader.U8();
            break;
        case 2:
            value = big_endian_ ? reader.U16Be() : reader.U16();
            break;
        case 4:
            value = big_endian_ ? reader.U32Be() : reader.U32();
            break;
        default:
            value = big_endian_ ? reader.U64Be() : reader.U64();
            break;
    }
    if (reader.Failed()) return std::nullopt;
    position_ += width;
    return value;
}

std::optional<uint8_t> ByteBuffer::ReadByte() { return ReadUnsigned(1); }
std::optional<uint16_t> ByteBuffer::ReadU16() { return ReadUnsigned(2); }
std::optional<uint32_t> ByteBuffer::ReadU32() { return ReadUnsigned(4); }
std::optional<uint64_t> ByteBuffer::ReadU64() { return ReadUnsigned(8); }

namespace {

template <typename T>
int ReadMany(ByteBuffer& buffer, T* values, int count) {
    // Counts whole values only: 7 bytes left give 3 values of 2 bytes and the last byte stays
    // unread. Fixing the count first keeps the 0 that the Get calls return on a short buffer out
    // of the results.
    int n = std::min(count, buffer.Remaining() / static_cast<int>(sizeof(T)));
    for (int i = 0; i < n; ++i) {
        if constexpr (sizeof(T) == 2) values[i] = buffer.GetU16();
        if constexpr (sizeof(T) == 4) values[i] = buffer.GetU32();
        if constexpr (sizeof(T) == 8) values[i] = buffer.GetU64();
    }
    return n;
}

}  // namespace

int ByteBuffer::ReadU16s(uint16_t* values, int count) { return ReadMany(*this, values, count); }
int ByteBuffer::ReadU32s(uint32_t* values, int count) { return ReadMany(*this, values, count); }
int ByteBuffer::ReadU64s(uint64_t* values, int count) { return ReadMany(*this, values, count); }

int ByteBuffer::Read(void* buffer, int count) {
    int n = std::clamp(count, 0, Remaining());
    std::memcpy(buffer, data_.Data() + position_, n);
    position_ += n;
    return n;
}

int ByteBuffer::ReadInto(String& target) {
    int n = std::min(target.Length(), Remaining());
    // Returns before Buffer() is called, so a target that would receive nothing is left alone.
    if (n == 0) return 0;
    return Read(target.Buffer(), n);
}

String ByteBuffer::ReadString(int count) {
    if (position_ == 0 && count >= Size()) {
        position_ = Size();
        return data_;
    }
    int n = std::clamp(count, 0, Remaining());
    String out = data_.Mid(position_, n);
    position_ += n;
    return out;
}

bool ByteBuffer::WriteUnsigned(uint64_t value, int width) {
    if (Remaining() < width) return false;
    char* bytes = data_.Buffer() + position_;
    // The shift picks the byte for each place: 0x1234 in 2 bytes becomes 12 34 in big-endian order
    // (shifts 8, 0) and 34 12 in little-endian order (shifts 0, 8).
    for (int i = 0; i < width; ++i)
        bytes[i] = static_cast<char>(value >> (8 * (big_endian_ ? width - 1 - i : i)));
    position_ += width;
    return true;
}

bool ByteBuffer::WriteByte(uint8_t value) { return WriteUnsigned(value, 1); }
bool ByteBuffer::WriteU16(uint16_t value) { return WriteUnsigned(value, 2); }
bool ByteBuffer::WriteU32(uint32_t value) { return WriteUnsigned(value, 4); }
bool ByteBuffer::WriteU64(uint64_t value) { return WriteUnsigned(value, 8); }

namespace {

template <typename T>
int WriteMany(ByteBuffer& buffer, const T* values, int count, bool (ByteBuffer::*write)(T)) {
    // The count is tested before the write, so values[count] is never read. The first value that
    // does not fit whole ends the loop.
    int n = 0;
    while (n < count && (buffer.*write)(values[n])) ++n;
    return n;
}

}  // namespace

int ByteBuffer::WriteU16s(const uint16_t* values, int count) {
    return WriteMany(*this, values, count, &ByteBuffer::WriteU16);
}
int ByteBuffer::WriteU32s(const uint32_t* values, int count) {
    return WriteMany(*this, values, count, &ByteBuffer::WriteU32);
}
int ByteBuffer::WriteU64s(const uint64_t* values, int count) {
    return WriteMany(*this, values, count, &ByteBuffer::WriteU64);
}

int ByteBuffer::Write(const void* bytes, int count) {
    int n = std::clamp(count, 0, Remaining());
    if (n == 0) return 0;
    std::memcpy(data_.Buffer() + position_, bytes, n);
    position_ += n;
    return n;
}
