/*
 * Computes what the pickers show from plain values, without touching a window or keeping state
 * between calls.
 */
#include "ui/components/pickers/picker_rules.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/format/money.h"
#include "foundation/time/calendar.h"

namespace {
constexpr double kTolerance = 1e-6;
constexpr int kMostRowsPerColumn = 7;
}  // namespace

PickerTime ParsePickerTime(std::string_view text) {
    std::string s(text);
    PickerTime time;
    // A failed scan may already have filled some fields, so "7" ends in the reset to 0:0:0 and
    // does not keep its 7 as the hour.
    if (std::sscanf(s.c_str(), "%d:%d:%d", &time.hours, &time.minutes, &time.seconds) != 3) {
        time.seconds = 0;
        if (std::sscanf(s.c_str(), "%d:%d", &time.hours, &time.minutes) != 2) time = {};
    }
    time.hours = Clamp(time.hours, 0, 23);
    time.minutes = Clamp(time.minutes, 0, 59);
    time.seconds = Clamp(time.seconds, 0, 59);
    return time;
}

// Greedy, without going back: 60 in values of 50 and 20 gives one 50 and leaves 10, although three
// 20s would fit. An amount of 0 or less gives zero counts, still one per value.
std::vector<int> SplitIntoFaceValues(double amount, const std::vector<double>& values) {
    std::vector<int> counts;
    double remaining = amount;
    for (double value : values) {
        int count = 0;
        if (remaining > kTolerance && value > kTolerance && remaining >= value) {
            count = static_cast<int>(std::floor(remaining / value + kTolerance));
        }
        counts.push_back(count);
        remaining = RoundMoney(remaining - count * value);
    }
    return counts;
}

double FaceValueTotal(const std::vector<int>& counts, const std::vector<double>& values) {
    double total = 0;
    for (size_t i = 0; i < counts.size() && i < values.size(); ++i) total += counts[i] * values[i];
    return RoundMoney(total);
}

// Nine values need (9 + 6) / 7 = 2 columns, so (9 + 1) / 2 = 5 rows in each.
int FaceValueRowsPerColumn(int n) {
    if (n <= 0) return 0;
    int columns = (n + kMostRowsPerColumn - 1) / kMostRowsPerColumn;
    return (n + columns - 1) / columns;
}

FaceValueRowLook LookOfFaceValueRow(int count, bool editable_counter) {
    if (count > 0) return {};
    return {true, editable_counter, false, editable_counter};
}
