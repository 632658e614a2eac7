#pragma once
// Programs of calculated fields. A calculated field's value is computed from its record by a small
// reverse-Polish program of 16-bit words: operations, double constants and operands read from the
// record at byte offsets. A program exists only once it has been validated (ValidateProgram), so
// evaluation never runs off its stack; operands outside the record read as 0.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

class Table;

// Operation codes (words below 0x4000). The values are stored in programs, so they are fixed.
enum class RpnOperation : uint16_t {
    Nop = 0,
    Add = 1,
    Sub = 2,
    Mul = 3,
    Div = 4,
    Mod = 5,
    Round = 6,
    Pow = 7,
    Abs = 17,
    Inv = 18,
    Neg = 19,
    RoundMoney = 20,
    Int = 21,
    Drop = 33,
    Dup = 34,
    Swap = 35,
    Equal = 49,
    Greater = 50,
    Less = 51,
    GreaterOrEqual = 52,
    LessOrEqual = 53,
    NotEqual = 54,
    Or = 55,
    And = 56,
    Xor = 57,
    IfThenElse = 58,
    Locate = 64,
};

// The operation named name without regard to case ("ADD", "==", "IFTE", ...); nullopt when none.
std::optional<RpnOperation> FindOperation(std::string_view name);

class RpnProgram {
  public:
    static constexpr int kMaxWords = 128;
    static constexpr int kMaxDepth = 32;
    // Word forms other than operations.
    static constexpr uint16_t kConstant = 0x7FFF;      // a double follows in the next four words
    static constexpr uint16_t kDoubleAt = 0x4000;      // + offset: the double at that offset
    static constexpr uint16_t kIntegerAt = 0x8000;     // + offset: the 32-bit integer at that offset
    static constexpr uint16_t kTextNumberAt = 0xC000;  // + offset: the number written at that offset
    static constexpr int kMaxOffset = 0x3FFE;

    std::span<const uint16_t> Words() const { return {words_.data(), static_cast<size_t>(count_)}; }

    friend std::optional<RpnProgram> ValidateProgram(std::span<const uint16_t> words);

  private:
    RpnProgram() = default;
    std::array<uint16_t, kMaxWords> words_{};
    int count_ = 0;
};

// The program of the words when they form a valid program: at most kMaxWords words, known
// operations, each with enough operands, a stack never deeper than kMaxDepth, and exactly one value
// left at the end. nullopt otherwise.
std::optional<RpnProgram> ValidateProgram(std::span<const uint16_t> words);

// The value of the program for one record. Division, remainder and inverse by a magnitude up to
// 1e-6 give 0; operands that lie outside the record give 0.
double EvaluateProgram(std::span<const uint8_t> record, const RpnProgram& program);

// LOCATE's table reference b is the number by which the query language denotes an open table.
// The query language installs the look-up of those numbers; a number it does not know (or no
// look-up at all) makes LOCATE answer 0. The number is only ever an index, never an address.
using LocateTableLookup = std::function<const Table*(int reference)>;
void SetLocateTableLookup(LocateTableLookup lookup);
