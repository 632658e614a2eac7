#pragma once
// The arithmetic of the picker dialogs, kept apart from their windows: reading a time field,
// splitting an amount into banknotes and coins, and the totals of the counts.
#include <string_view>
#include <vector>

struct PickerTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
};
// "h:m:s", else "h:m", else 0:0; hours clamped to 0..23, minutes and seconds to 0..59.
PickerTime ParsePickerTime(std::string_view text);

// Counts for face values (largest first) that make up amount, taken greedily; each count is the
// whole part of the remaining amount over the value, with 1e-6 of slack so that 0.15 over 0.05 is
// 3. The remaining amount is rounded as money after each value.
std::vector<int> SplitIntoFaceValues(double amount, const std::vector<double>& values);
// The sum of count x value, rounded as money.
double FaceValueTotal(const std::vector<int>& counts, const std::vector<double>& values);
// How a row of the counter shows its count: a row with a count has both buttons; a row at 0 is
// collapsed, and only an editable counter keeps its "+" and its field, so that it can be raised.
struct FaceValueRowLook {
    bool collapsed = false;
    bool field_editable = true;
    bool minus_shown = true;
    bool plus_shown = true;
};
FaceValueRowLook LookOfFaceValueRow(int count, bool editable_counter);

// Rows in one column of the counter for n face values: ceil(n / ceil(n / 7)).
int FaceValueRowsPerColumn(int n);
