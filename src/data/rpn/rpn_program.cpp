/*
 * Checks and runs the small stack programs behind calculated fields. ValidateProgram walks the
 * words once, tracking the stack depth without computing anything, and hands out an RpnProgram
 * when the walk succeeds. EvaluateProgram relies on that walk: it does not test again for unknown
 * words or missing operands. Both take operand counts from the same operation table, which
 * FindOperation searches by name. LOCATE reaches other tables through a process-wide look-up that
 * SetLocateTableLookup installs and LocateTable calls.
 */
#include "data/rpn/rpn_program.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "data/rpn/locate.h"
#include "foundation/format/money.h"
#include "foundation/format/numbers.h"

namespace {

constexpr double kTolerance = 1e-6;
constexpr int kMaxNumberText = 127;

// operands is how many values must be on the stack, depth_change the net effect: DUP needs 1 and
// adds 1, IFTE takes 3 and leaves 1, so -2. For operations whose result is pushed at the end of
// EvaluateProgram's loop, depth_change must equal 1 minus operands, or the validated depth would
// differ from the real one.
struct OperationInfo {
    RpnOperation code;
    int operands;
    int depth_change;
    std::string_view name;
};

constexpr OperationInfo kOperations[] = {
    {RpnOperation::Nop, 0, 0, "NOP"},         {RpnOperation::Add, 2, -1, "ADD"},
    {RpnOperation::Sub, 2, -1, "SUB"},        {RpnOperation::Mul, 2, -1, "MUL"},
    {RpnOperation::Div, 2, -1, "DIV"},        {RpnOperation::Mod, 2, -1, "MOD"},
    {RpnOperation::Round, 2, -1, "ROUND"},    {RpnOperation::Pow, 2, -1, "POW"},
    {RpnOperation::Abs, 1, 0, "ABS"},         {RpnOperation::Inv, 1, 0, "INV"},
    {RpnOperation::Neg, 1, 0, "NEG"},         {RpnOperation::RoundMoney, 1, 0, "ROUNDMONEY"},
    {RpnOperation::Int, 1, 0, "INT"},         {RpnOperation::Drop, 1, -1, "DROP"},
    {RpnOperation::Dup, 1, 1, "DUP"},         {RpnOperation::Swap, 2, 0, "SWAP"},
    {RpnOperation::Equal, 2, -1, "=="},       {RpnOperation::Greater, 2, -1, ">"},
    {RpnOperation::Less, 2, -1, "<"},         {RpnOperation::GreaterOrEqual, 2, -1, ">="},
    {RpnOperation::LessOrEqual, 2, -1, "<="}, {RpnOperation::NotEqual, 2, -1, "<>"},
    {RpnOperation::Or, 2, -1, "OR"},          {RpnOperation::And, 2, -1, "AND"},
    {RpnOperation::Xor, 2, -1, "XOR"},        {RpnOperation::IfThenElse, 3, -2, "IFTE"},
    {RpnOperation::Locate, 3, -2, "LOCATE"},
};

// Null marks an unknown word; ValidateProgram refuses it, which lets EvaluateProgram dereference
// the result directly.
const OperationInfo* FindInfo(uint16_t word) {
    for (const OperationInfo& info : kOperations) {
        if (static_cast<uint16_t>(info.code) == word) return &info;
    }
    return nullptr;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool IsTrue(double x) { return std::fabs(x) > kTolerance; }
double Truth(bool value) { return value ? 1.0 : 0.0; }

// Operand readers: a value that does not lie wholly inside the record reads as 0.
double DoubleAt(std::span<const uint8_t> record, int offset) {
    // The last byte must lie inside as well: in a 16-byte record offset 8 is read and offset 9
    // gives 0.
    if (offset + 8 > static_cast<int>(record.size())) return 0;
    double value;
    // memcpy because the offset need not be aligned for a double.
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

double IntegerAt(std::span<const uint8_t> record, int offset) {
    if (offset + 4 > static_cast<int>(record.size())) return 0;
    int32_t value;
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

double TextNumberAt(std::span<const uint8_t> record, int offset) {
    if (offset >= static_cast<int>(record.size())) return 0;
    char text[kMaxNumberText + 1];
    // strtod needs a terminator, which the rest of the record may not hold, so at most 127 bytes
    // are copied and terminated here. Text after the number is ignored: 12abc reads as 12, and
    // text without a leading number as 0.
    const size_t available = std::min<size_t>(record.size() - offset, kMaxNumberText);
    const uint8_t* start = record.data() + offset;
    const auto* end = static_cast<const uint8_t*>(std::memchr(start, 0, available));
    const size_t length = end ? static_cast<size_t>(end - start) : available;
    std::memcpy(text, start, length);
    text[length] = '\0';
    return std::strtod(text, nullptr);
}

// Halves away from zero, held inside the range of int so that any double is a safe operand.
int RoundedOperand(double x) {
    // Written as a negation so that NaN, for which the comparison is false, also gives 0. The
    // largest half still fits: 2147483646.5 rounds to 2147483647.
    if (!(std::fabs(x) < 2147483647.0)) return 0;
    return static_cast<int>(RoundHalfAway(x));
}

LocateTableLookup& LocateLookup() {
    static LocateTableLookup lookup;
    return lookup;
}

}  // namespace

std::optional<RpnOperation> FindOperation(std::string_view name) {
    for (const OperationInfo& info : kOperations) {
        if (EqualsNoCase(info.name, name)) return info.code;
    }
    return std::nullopt;
}

std::optional<RpnProgram> ValidateProgram(std::span<const uint16_t> words) {
    if (words.size() > static_cast<size_t>(RpnProgram::kMaxWords)) return std::nullopt;
    int depth = 0;
    for (size_t i = 0; i < words.size(); ++i) {
        const uint16_t word = words[i];
        // The constant marker 0x7FFF and the operand forms lie at or above 0x4000, so lower words
        // must be operations.
        if (word < RpnProgram::kDoubleAt) {
            const OperationInfo* info = FindInfo(word);
            if (!info || depth < info->operands) return std::nullopt;
            depth += info->depth_change;
        } else {
            ++depth;
            if (word == RpnProgram::kConstant) {
                // All four words of the double must be present; they are then skipped so that
                // their bits are not taken for operations.
                if (i + 4 >= words.size()) return std::nullopt;
                i += 4;
            }
        }
        if (depth > RpnProgram::kMaxDepth) return std::nullopt;
    }
    // For 2 3 ADD the depth runs 1, 2, 1 and passes; an empty program ends at 0 and is refused.
    if (depth != 1) return std::nullopt;
    RpnProgram program;
    std::copy(words.begin(), words.end(), program.words_.begin());
    program.count_ = static_cast<int>(words.size());
    return program;
}

void SetLocateTableLookup(LocateTableLookup lookup) { LocateLookup() = std::move(lookup); }

const Table* LocateTable(int reference) {
    const LocateTableLookup& lookup = LocateLookup();
    // Calling an empty std::function would throw, so having no installed look-up answers null.
    return lookup ? lookup(reference) : nullptr;
}

double EvaluateProgram(std::span<const uint8_t> record, const RpnProgram& program) {
    // Validation bounds the depth; one slot more keeps DUP's push inside the array regardless.
    double stack[RpnProgram::kMaxDepth + 1];
    int depth = 0;
    const std::span<const uint16_t> words = program.Words();
    for (size_t i = 0; i < words.size(); ++i) {
        const uint16_t word = words[i];
        // Tested before the range checks: 0x7FFF also falls in the kDoubleAt range, and its four
        // data words would then be run as program words. The other forms follow from the highest
        // base down.
        if (word == RpnProgram::kConstant) {
            double value;
            std::memcpy(&value, &words[i + 1], sizeof value);
            stack[depth++] = value;
            i += 4;
            continue;
        }
        if (word >= RpnProgram::kTextNumberAt) {
            stack[depth++] = TextNumberAt(record, word - RpnProgram::kTextNumberAt);
            continue;
        }
        if (word >= RpnProgram::kIntegerAt) {
            stack[depth++] = IntegerAt(record, word - RpnProgram::kIntegerAt);
            continue;
        }
        if (word >= RpnProgram::kDoubleAt) {
            stack[depth++] = DoubleAt(record, word - RpnProgram::kDoubleAt);
            continue;
        }
        const OperationInfo& info = *FindInfo(word);
        // For 10 4 SUB the depth is 2, so top is the bottom slot: top[0] is 10, top[1] is 4 and
        // the result is 6.
        double* top = stack + depth - info.operands;  // a, then b, then c
        double result = 0;
        switch (info.code) {
            case RpnOperation::Nop:
                // continue goes on with the next word and passes over the pop and push after the
                // switch; DROP, DUP and SWAP change the stack themselves and do the same.
                continue;
            case RpnOperation::Add:
                result = top[0] + top[1];
                break;
            case RpnOperation::Sub:
                result = top[0] - top[1];
                break;
            case RpnOperation::Mul:
                result = top[0] * top[1];
                break;
            case RpnOperation::Div:
                result = std::fabs(top[1]) <= kTolerance ? 0 : top[0] / top[1];
                break;
            case RpnOperation::Mod:
                // fmod keeps the sign of the dividend: -7 and 3 give -1.
                result = std::fabs(top[1]) <= kTolerance ? 0 : std::fmod(top[0], top[1]);
                break;
            case RpnOperation::Round:
                result = RoundToMultiple(top[0], top[1]);
                break;
            case RpnOperation::Pow:
                result = std::pow(top[0], top[1]);
                break;
            case RpnOperation::Abs:
                result = std::fabs(top[0]);
                break;
            case RpnOperation::Inv:
                result = std::fabs(top[0]) <= kTolerance ? 0 : 1 / top[0];
                break;
            case RpnOperation::Neg:
                result = -top[0];
                break;
            case RpnOperation::RoundMoney:
                result = RoundMoney(top[0]);
                break;
            case RpnOperation::Int:
                result = RoundHalfAway(top[0]);
                break;
            case RpnOperation::Drop:
                --depth;
                continue;
            case RpnOperation::Dup:
                stack[depth] = stack[depth - 1];
                ++depth;
                continue;
            case RpnOperation::Swap:
                std::swap(top[0], top[1]);
                continue;
            case RpnOperation::Equal:
                result = Truth(std::fabs(top[0] - top[1]) <= kTolerance);
                break;
            // No tolerance here, unlike >= and <=: 1.0000005 against 1 is both greater and equal.
            case RpnOperation::Greater:
                result = Truth(top[0] > top[1]);
                break;
            case RpnOperation::Less:
                result = Truth(top[0] < top[1]);
                break;
            case RpnOperation::GreaterOrEqual:
                result = Truth(top[0] > top[1] - kTolerance);
                break;
            case RpnOperation::LessOrEqual:
                result = Truth(top[0] < top[1] + kTolerance);
                break;
            case RpnOperation::NotEqual:
                result = Truth(std::fabs(top[0] - top[1]) > kTolerance);
                break;
            case RpnOperation::Or:
                result = Truth(IsTrue(top[0]) || IsTrue(top[1]));
                break;
            case RpnOperation::And:
                result = Truth(IsTrue(top[0]) && IsTrue(top[1]));
                break;
            case RpnOperation::Xor:
                result = Truth(IsTrue(top[0]) != IsTrue(top[1]));
                break;
            case RpnOperation::IfThenElse:
                // Both branches are already computed; 1 10 20 IFTE picks 10 and 0 10 20 IFTE picks
                // 20.
                result = IsTrue(top[0]) ? top[1] : top[2];
                break;
            case RpnOperation::Locate:
                // Pushed in the order key, table reference, field index; each is rounded to an
                // int.
                result = LocateValue(RoundedOperand(top[0]), RoundedOperand(top[1]), RoundedOperand(top[2]));
                break;
        }
        depth -= info.operands;
        stack[depth++] = result;
    }
    return depth > 0 ? stack[depth - 1] : 0;
}
