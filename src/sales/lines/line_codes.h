#pragma once
// How the lines of a table sit in a list box: the item code of a line's item, and the form of the
// texts that the list box's width allows.
class ListBox;

inline constexpr int kLineCodeStep = 4096;  // one line
inline constexpr int kItemCodeStep = 16;    // one position inside a line; the low four bits are free

constexpr int LineItemCode(int line_index, int position) {
    return line_index * kLineCodeStep + position * kItemCodeStep;
}
constexpr int LineIndexOfCode(int code) { return code / kLineCodeStep; }
constexpr int PositionOfCode(int code) { return code % kLineCodeStep / kItemCodeStep; }

enum LineListForm : int {
    kLineFormShort = 0,     // quantity and description
    kLineFormDetailed = 1,  // order code, description, quantity, value, time, employee
    kLineFormPrices = 2,    // order code, description, quantity, unit price, value
};
// Form 2 for a list exactly 42 cells wide, 1 above 30 cells, else 0.
LineListForm LineListFormOf(const ListBox& list);
