#include "data/rpn/rpn_program.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint16_t Op(RpnOperation operation) { return static_cast<uint16_t>(operation); }

// Words of a program built item by item.
struct Words {
    std::vector<uint16_t> words;
    Words& Constant(double value) {
        words.push_back(RpnProgram::kConstant);
        uint16_t parts[4];
        std::memcpy(parts, &value, sizeof value);
        words.insert(words.end(), parts, parts + 4);
        return *this;
    }
    Words& Then(RpnOperation operation) {
        words.push_back(Op(operation));
        return *this;
    }
    Words& Word(uint16_t word) {
        words.push_back(word);
        return *this;
    }
};

double Evaluate(const Words& words, std::span<const uint8_t> record = {}) {
    std::optional<RpnProgram> program = ValidateProgram(words.words);
    EXPECT_TRUE(program.has_value());
    return program ? EvaluateProgram(record, *program) : -999;
}

TEST(RpnProgram, FindsOperationsWithoutRegardToCase) {
    EXPECT_EQ(FindOperation("add"), RpnOperation::Add);
    EXPECT_EQ(FindOperation("IfTe"), RpnOperation::IfThenElse);
    EXPECT_EQ(FindOperation("<>"), RpnOperation::NotEqual);
    EXPECT_EQ(FindOperation("locate"), RpnOperation::Locate);
    EXPECT_FALSE(FindOperation("ADDX").has_value());
    EXPECT_FALSE(FindOperation("").has_value());
}

TEST(RpnProgram, ValidationCountsTheStack) {
    EXPECT_FALSE(ValidateProgram(Words().Then(RpnOperation::Add).words));               // no operands
    EXPECT_FALSE(ValidateProgram(Words().Constant(1).Constant(2).words));               // two left
    EXPECT_FALSE(ValidateProgram(Words().Constant(1).Word(99).words));                  // unknown code
    EXPECT_FALSE(ValidateProgram(std::vector<uint16_t>{RpnProgram::kConstant, 0, 0}));  // cut constant
    EXPECT_FALSE(ValidateProgram(std::vector<uint16_t>{}));                             // nothing left
    EXPECT_TRUE(ValidateProgram(Words().Constant(1).Then(RpnOperation::Dup).Then(RpnOperation::Add).words));

    std::vector<uint16_t> deep(33, RpnProgram::kIntegerAt);
    EXPECT_FALSE(ValidateProgram(deep));  // depth 33
    std::vector<uint16_t> fits(32, RpnProgram::kIntegerAt);
    fits.insert(fits.end(), 31, Op(RpnOperation::Add));
    EXPECT_TRUE(ValidateProgram(fits));
    EXPECT_FALSE(ValidateProgram(std::vector<uint16_t>(129, Op(RpnOperation::Nop))));
}

TEST(RpnProgram, EvaluatesEveryOperation) {
    struct Case {
        double a, b, c;
        RpnOperation operation;
        int operands;
        double expected;
    };
    const Case cases[] = {
        {7, 2, 0, RpnOperation::Add, 2, 9},
        {7, 2, 0, RpnOperation::Sub, 2, 5},
        {7, 2, 0, RpnOperation::Mul, 2, 14},
        {7, 2, 0, RpnOperation::Div, 2, 3.5},
        {7, 1e-7, 0, RpnOperation::Div, 2, 0},
        {7, 2, 0, RpnOperation::Mod, 2, 1},
        {7, 0, 0, RpnOperation::Mod, 2, 0},
        {7.3, 0.5, 0, RpnOperation::Round, 2, 7.5},
        {2, 10, 0, RpnOperation::Pow, 2, 1024},
        {-3, 0, 0, RpnOperation::Abs, 1, 3},
        {4, 0, 0, RpnOperation::Inv, 1, 0.25},
        {0, 0, 0, RpnOperation::Inv, 1, 0},
        {4, 0, 0, RpnOperation::Neg, 1, -4},
        {2.345, 0, 0, RpnOperation::RoundMoney, 1, 2.35},
        {-2.5, 0, 0, RpnOperation::Int, 1, -3},
        {1, 1 + 1e-7, 0, RpnOperation::Equal, 2, 1},
        {1, 1.1, 0, RpnOperation::Equal, 2, 0},
        {2, 1, 0, RpnOperation::Greater, 2, 1},
        {1, 2, 0, RpnOperation::Less, 2, 1},
        {1 - 1e-7, 1, 0, RpnOperation::GreaterOrEqual, 2, 1},
        {1 + 1e-7, 1, 0, RpnOperation::LessOrEqual, 2, 1},
        {1, 1 + 1e-7, 0, RpnOperation::NotEqual, 2, 0},
        {0, 1e-7, 0, RpnOperation::Or, 2, 0},
        {0, 2, 0, RpnOperation::Or, 2, 1},
        {3, 2, 0, RpnOperation::And, 2, 1},
        {3, 0, 0, RpnOperation::And, 2, 0},
        {3, 0, 0, RpnOperation::Xor, 2, 1},
        {3, 3, 0, RpnOperation::Xor, 2, 0},
        {1, 10, 20, RpnOperation::IfThenElse, 3, 10},
        {0, 10, 20, RpnOperation::IfThenElse, 3, 20},
    };
    for (const Case& c : cases) {
        Words words;
        const double operands[] = {c.a, c.b, c.c};
        for (int i = 0; i < c.operands; ++i) words.Constant(operands[i]);
        words.Then(c.operation);
        SCOPED_TRACE(static_cast<int>(c.operation));
        EXPECT_DOUBLE_EQ(Evaluate(words), c.expected);
    }
    // Stack words: a,b,DROP leaves a; a,b,SWAP,DROP leaves b; a,DUP,MUL squares.
    EXPECT_DOUBLE_EQ(Evaluate(Words().Constant(1).Constant(2).Then(RpnOperation::Drop)), 1);
    EXPECT_DOUBLE_EQ(
        Evaluate(Words().Constant(1).Constant(2).Then(RpnOperation::Swap).Then(RpnOperation::Drop)), 2);
    EXPECT_DOUBLE_EQ(Evaluate(Words().Constant(3).Then(RpnOperation::Dup).Then(RpnOperation::Mul)), 9);
}

TEST(RpnProgram, ReadsOperandsFromTheRecordAndNothingOutsideIt) {
    uint8_t record[24] = {};
    const int32_t quantity = 3;
    const double price = 2.5;
    std::memcpy(record, &quantity, 4);
    std::memcpy(record + 4, &price, 8);
    std::memcpy(record + 12, "AB12", 5);
    EXPECT_DOUBLE_EQ(
        Evaluate(
            Words().Word(RpnProgram::kIntegerAt + 0).Word(RpnProgram::kDoubleAt + 4).Then(RpnOperation::Mul),
            record),
        7.5);
    EXPECT_DOUBLE_EQ(Evaluate(Words().Word(RpnProgram::kTextNumberAt + 14), record), 12);
    // Reads that would leave the record give 0.
    EXPECT_DOUBLE_EQ(Evaluate(Words().Word(RpnProgram::kDoubleAt + 20), record), 0);
    EXPECT_DOUBLE_EQ(Evaluate(Words().Word(RpnProgram::kIntegerAt + 24), record), 0);
    EXPECT_DOUBLE_EQ(Evaluate(Words().Word(RpnProgram::kTextNumberAt + 100), record), 0);
    // A text without its terminator at the end of the record is read only up to the end.
    uint8_t unterminated[4] = {'4', '2', '4', '2'};
    EXPECT_DOUBLE_EQ(Evaluate(Words().Word(RpnProgram::kTextNumberAt + 2), unterminated), 42);
}

TEST(RpnProgram, LocateWithoutAKnownTableIsZero) {
    SetLocateTableLookup(nullptr);
    EXPECT_DOUBLE_EQ(Evaluate(Words().Constant(1).Constant(0).Constant(0).Then(RpnOperation::Locate)), 0);
    SetLocateTableLookup([](int) { return nullptr; });
    EXPECT_DOUBLE_EQ(Evaluate(Words().Constant(1).Constant(1e12).Constant(0).Then(RpnOperation::Locate)), 0);
    SetLocateTableLookup(nullptr);
}

}  // namespace
