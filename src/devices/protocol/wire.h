#pragma once
// WireReader and WireWriter: the one way device messages, records and answers are read and built.
// The reader never passes the end of its bytes: a read that does not fit returns nullopt (or the
// stated fallback) and leaves the position where it was, so a short answer can never be read as a
// long one. Numbers are little-endian unless the call says otherwise; digit fields are read in base
// 10 whatever their leading zeros; nothing is ever copied through a struct.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

class WireReader {
  public:
    WireReader() = default;
    explicit WireReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    explicit WireReader(std::string_view bytes)
        : bytes_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}

    int Size() const { return static_cast<int>(bytes_.size()); }
    int Position() const { return position_; }
    int Remaining() const { return Size() - position_; }
    bool AtEnd() const { return position_ >= Size(); }
    // True when count more bytes can be read from the position.
    bool Has(int count) const { return count >= 0 && count <= Remaining(); }
    // Moves to an absolute offset; false (and no move) beyond the end.
    [[nodiscard]] bool Seek(int offset);
    // Steps over count bytes; false (and no move) when fewer remain.
    [[nodiscard]] bool Skip(int count);

    [[nodiscard]] std::optional<uint8_t> U8();
    [[nodiscard]] std::optional<uint16_t> U16();
    [[nodiscard]] std::optional<uint32_t> U32();
    [[nodiscard]] std::optional<uint16_t> U16BigEndian();
    [[nodiscard]] std::optional<uint32_t> U32BigEndian();
    // The next count bytes as they are.
    [[nodiscard]] std::optional<std::span<const uint8_t>> Bytes(int count);
    // A fixed-width text field: count bytes, cut at the first NUL, trailing blanks kept.
    [[nodiscard]] std::optional<std::string> Text(int count);
    // A fixed-width text field with leading and trailing blanks (and NULs) removed.
    [[nodiscard]] std::optional<std::string> TrimmedText(int count);
    // A fixed-width field of decimal digits, optionally blank-padded and signed ('-' or '+' first).
    // nullopt when the field is short or holds anything else; an all-blank field is nullopt too.
    [[nodiscard]] std::optional<int64_t> Digits(int count);
    // The bytes up to (not including) the delimiter, stepping over it; nullopt when it never comes.
    [[nodiscard]] std::optional<std::string> TextUntil(uint8_t delimiter);
    // Everything from the position to the end.
    std::span<const uint8_t> Rest();

    // Byte at an absolute offset, without moving; nullopt beyond the end.
    std::optional<uint8_t> At(int offset) const;
    // Text of count bytes at an absolute offset, or fallback when the bytes are not all there.
    std::string TextAt(int offset, int count, std::string_view fallback = "") const;

  private:
    std::span<const uint8_t> bytes_;
    int position_ = 0;
};

class WireWriter {
  public:
    WireWriter() = default;

    void U8(uint8_t value) { bytes_.push_back(value); }
    void U16(uint16_t value);
    void U32(uint32_t value);
    void U16BigEndian(uint16_t value);
    void U32BigEndian(uint32_t value);
    void Bytes(std::span<const uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    void Text(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
    // Exactly width bytes: the text cut or padded on the right with pad.
    void FixedText(std::string_view text, int width, char pad = ' ');
    // Exactly width bytes: the text cut or padded on the left with pad (right-aligned).
    void RightText(std::string_view text, int width, char pad = ' ');
    // A non-negative number as exactly width decimal digits with leading zeros. False, writing
    // nothing, when the number is negative or needs more digits than width.
    [[nodiscard]] bool Digits(int64_t value, int width);
    // Overwrites bytes already written (a length or check filled in afterwards); false outside.
    [[nodiscard]] bool PutU8(int offset, uint8_t value);
    [[nodiscard]] bool PutU16(int offset, uint16_t value);
    [[nodiscard]] bool PutU16BigEndian(int offset, uint16_t value);

    int Size() const { return static_cast<int>(bytes_.size()); }
    const std::vector<uint8_t>& Data() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }
    std::span<const uint8_t> View() const { return bytes_; }
    std::string_view AsText() const {
        return std::string_view(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
    }
    void Clear() { bytes_.clear(); }

  private:
    std::vector<uint8_t> bytes_;
};

// Money in whole cents, rounded half away from zero after multiplying (0.29 is 29, never 28).
int64_t MoneyToCents(double amount);
