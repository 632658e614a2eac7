#pragma once
// DisplayRecord: the one message every customer display takes (message code 1): two text lines,
// each with an optional amount, as the sale shows them. 146 bytes, little-endian, no padding:
// type 1, kind, four 32-byte NUL-terminated texts (text 1, amount 1, text 2, amount 2, in the
// program code page) and the two amounts as doubles.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "foundation/text/string.h"

// Which line a one-line display shows; the idle kinds mark what a display shows by itself.
enum class DisplayKind : uint8_t {
    FirstLineMain = 0,
    SecondLineMain = 1,
    IdleFirstLineMain = 2,
    IdleSecondLineMain = 3,
};

struct DisplayRecord {
    static constexpr uint8_t kMessageCode = 1;
    static constexpr size_t kSize = 146;
    static constexpr size_t kFieldSize = 32;  // a text holds at most 31 bytes

    uint8_t kind = 0;
    std::array<char, kFieldSize> text1{};
    std::array<char, kFieldSize> amount_text1{};
    std::array<char, kFieldSize> text2{};
    std::array<char, kFieldSize> amount_text2{};
    double amount1 = 0;
    double amount2 = 0;

    // Records of kind 0 and 1 come from the sale; 2 and 3 are idle screens.
    bool IsActivity() const { return kind <= 1; }

    // Copies text into a field, cut to 31 bytes and zero-filled.
    static void SetField(std::array<char, kFieldSize>& field, std::string_view text);
    // A field's text, up to its first NUL (at most 31 bytes even when a sender left none).
    static std::string_view FieldText(const std::array<char, kFieldSize>& field);

    // The 146 bytes.
    std::array<uint8_t, kSize> Encode() const;
    // A record from a message: nullopt when it is shorter than the layout or not of type 1.
    static std::optional<DisplayRecord> Decode(std::span<const uint8_t> message);

    friend bool operator==(const DisplayRecord&, const DisplayRecord&) = default;
};
