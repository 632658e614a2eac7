/*
 * Evaluates typed keys strictly from left to right, without operator precedence. Key takes the
 * shown value in and hands the new one back; between keys the object holds the accumulator, the
 * pending operator (-1 for none), the decimal position and whether the next digit starts a new
 * number. Start has to precede a new calculation, otherwise an operator left pending would still
 * apply.
 */
#include "ui/components/edit_calculator.h"

#include <cmath>

#include "foundation/format/numbers.h"

namespace {
constexpr double kLargestTypedValue = 2e10;
}

void EditCalculator::Start() {
    accumulator_ = 0;
    pending_ = -1;
    decimals_ = 0;
    fresh_ = true;
}

double EditCalculator::ApplyPending(double v) {
    double result = v;
    switch (pending_) {
        case '*':
            result = accumulator_ * v;
            break;
        case '+':
            result = accumulator_ + v;
            break;
        case '-':
            result = accumulator_ - v;
            break;
        case '/':
            result = v == 0 ? v : accumulator_ / v;
            break;
        default:
            break;
    }
    pending_ = -1;
    return result;
}

double EditCalculator::Key(double v, unsigned char character, const Field& field) {
    if (character == '.') {
        decimals_ = 1;
        return RoundHalfAway(v);
    }
    if (character >= '0' && character <= '9') {
        int digit = character - '0';
        if (fresh_) {
            v = 0;
        } else if (v >= kLargestTypedValue) {
            return v;
        }
        fresh_ = false;
        if (decimals_ > 0) {
            // decimals_ is the place of the next decimal digit: after 12 and '.', a 5 adds 5 * 0.1
            // and moves on to place 2. With precision 2, digits are ignored from place 3 on.
            if (decimals_ == field.precision + 1) return v;
            v += digit * PowerOfTen(-decimals_);
            ++decimals_;
            return v;
        }
        double grown = v * 10 + digit;
        if (std::fabs(grown) < PowerOfTen(field.max_chars)) v = grown;
        return v;
    }
    // The keys below end decimal entry; an unknown key puts the position back so that typing can
    // go on.
    int saved_decimals = decimals_;
    decimals_ = 0;
    switch (character) {
        case '\r':
        case '=':
            v = ApplyPending(v);
            fresh_ = true;
            return v;
        case '*':
        case '+':
        case '-':
        case '/':
            // 2 + 3 * stores 5 and waits for the factor. ApplyPending clears pending_, so the new
            // operator has to be set after it.
            accumulator_ = ApplyPending(v);
            pending_ = character;
            fresh_ = true;
            return accumulator_;
        case '\\':
            fresh_ = true;
            return -v;
        case '%':
            // 200 + 10 % gives 220, 200 * 10 % gives 20.
            if (pending_ == '*' || pending_ == '+' || pending_ == '-') {
                // The percentage of the accumulator, the accumulator taken whole.
                double part = v * accumulator_ / 100;
                int op = pending_;
                pending_ = -1;
                fresh_ = true;
                if (op == '*') return part;
                return op == '+' ? accumulator_ + part : accumulator_ - part;
            }
            [[fallthrough]];
        case '\b':
            pending_ = -1;
            fresh_ = true;
            return 0;
        default:
            decimals_ = saved_decimals;
            return v;
    }
}
