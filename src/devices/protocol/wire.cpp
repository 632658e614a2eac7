#include "devices/protocol/wire.h"

#include <cmath>

bool WireReader::Seek(int offset) {
    if (offset < 0 || offset > Size()) return false;
    position_ = offset;
    return true;
}

bool WireReader::Skip(int count) {
    if (!Has(count)) return false;
    position_ += count;
    return true;
}

std::optional<uint8_t> WireReader::U8() {
    if (!Has(1)) return std::nullopt;
    return bytes_[position_++];
}

std::optional<uint16_t> WireReader::U16() {
    if (!Has(2)) return std::nullopt;
    uint16_t value = static_cast<uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return value;
}

std::optional<uint32_t> WireReader::U32() {
    if (!Has(4)) return std::nullopt;
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes_[position_ + i];
    position_ += 4;
    return value;
}

std::optional<uint16_t> WireReader::U16BigEndian() {
    if (!Has(2)) return std::nullopt;
    uint16_t value = static_cast<uint16_t>((bytes_[position_] << 8) | bytes_[position_ + 1]);
    position_ += 2;
    return value;
}

std::optional<uint32_t> WireReader::U32BigEndian() {
    if (!Has(4)) return std::nullopt;
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | bytes_[position_ + i];
    position_ += 4;
    return value;
}

std::optional<std::span<const uint8_t>> WireReader::Bytes(int count) {
    if (!Has(count)) return std::nullopt;
    auto view = bytes_.subspan(position_, count);
    position_ += count;
    return view;
}

std::optional<std::string> WireReader::Text(int count) {
    auto bytes = Bytes(count);
    if (!bytes) return std::nullopt;
    std::string text;
    for (uint8_t b : *bytes) {
        if (b == 0) break;
        text.push_back(static_cast<char>(b));
    }
    return text;
}

std::optional<std::string> WireReader::TrimmedText(int count) {
    auto text = Text(count);
    if (!text) return std::nullopt;
    size_t first = text->find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    size_t last = text->find_last_not_of(' ');
    return text->substr(first, last - first + 1);
}

std::optional<int64_t> WireReader::Digits(int count) {
    if (!Has(count) || count <= 0 || count > 18) return std::nullopt;
    auto field = bytes_.subspan(position_, count);
    int i = 0;
    while (i < count && field[i] == ' ') ++i;
    bool negative = false;
    if (i < count && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    int end = count;
    while (end > i && field[end - 1] == ' ') --end;
    if (i >= end) return std::nullopt;
    int64_t value = 0;
    for (int k = i; k < end; ++k) {
        if (field[k] < '0' || field[k] > '9') return std::nullopt;
        value = value * 10 + (field[k] - '0');
    }
    position_ += count;
    return negative ? -value : value;
}

std::optional<std::string> WireReader::TextUntil(uint8_t delimiter) {
    for (int k = position_; k < Size(); ++k) {
        if (bytes_[k] == delimiter) {
            std::string text(reinterpret_cast<const char*>(bytes_.data()) + position_, k - position_);
            position_ = k + 1;
            return text;
        }
    }
    return std::nullopt;
}

std::span<const uint8_t> WireReader::Rest() {
    auto rest = bytes_.subspan(position_);
    position_ = Size();
    return rest;
}

std::optional<uint8_t> WireReader::At(int offset) const {
    if (offset < 0 || offset >= Size()) return std::nullopt;
    return bytes_[offset];
}

std::string WireReader::TextAt(int offset, int count, std::string_view fallback) const {
    if (offset < 0 || count < 0 || offset + count > Size()) return std::string(fallback);
    return std::string(reinterpret_cast<const char*>(bytes_.data()) + offset, count);
}

void WireWriter::U16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
}

void WireWriter::U32(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void WireWriter::U16BigEndian(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    bytes_.push_back(static_cast<uint8_t>(value));
}

void WireWriter::U32BigEndian(uint32_t value) {
    for (int i = 3; i >= 0; --i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void WireWriter::FixedText(std::string_view text, int width, char pad) {
    if (width <= 0) return;
    std::string_view cut = text.substr(0, static_cast<size_t>(width));
    Text(cut);
    bytes_.insert(bytes_.end(), width - cut.size(), static_cast<uint8_t>(pad));
}

void WireWriter::RightText(std::string_view text, int width, char pad) {
    if (width <= 0) return;
    std::string_view cut = text.substr(0, static_cast<size_t>(width));
    bytes_.insert(bytes_.end(), width - cut.size(), static_cast<uint8_t>(pad));
    Text(cut);
}

bool WireWriter::Digits(int64_t value, int width) {
    if (value < 0 || width <= 0 || width > 18) return false;
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) > width) return false;
    RightText(digits, width, '0');
    return true;
}

bool WireWriter::PutU8(int offset, uint8_t value) {
    if (offset < 0 || offset >= Size()) return false;
    bytes_[offset] = value;
    return true;
}

bool WireWriter::PutU16(int offset, uint16_t value) {
    if (offset < 0 || offset + 2 > Size()) return false;
    bytes_[offset] = static_cast<uint8_t>(value);
    bytes_[offset + 1] = static_cast<uint8_t>(value >> 8);
    return true;
}

bool WireWriter::PutU16BigEndian(int offset, uint16_t value) {
    if (offset < 0 || offset + 2 > Size()) return false;
    bytes_[offset] = static_cast<uint8_t>(value >> 8);
    bytes_[offset + 1] = static_cast<uint8_t>(value);
    return true;
}

int64_t MoneyToCents(double amount) { return static_cast<int64_t>(std::llround(amount * 100.0)); }
