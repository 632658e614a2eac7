#pragma once
// The sale as the customer screen lists it: the items of the lines handed to the display, in order,
// each with the amount shown beside it. One list for the process; the sale empties it and fills it
// again from a table's lines whenever what the customer sees changes.
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/text/string.h"

struct DisplayListItem {
    // The price of an item shown without an amount (a component, whose value is in its line's).
    static constexpr double kNoPrice = -1;

    int32_t product_code = 0;
    double quantity = 0;
    String description;
    double price = kNoPrice;  // the amount to show: a main item's is its whole line's net value
};

// Appends one line: main with price line_value, then each component with kNoPrice (whatever
// price the caller left in them).
void AddCustomerScreenLine(const DisplayListItem& main, double line_value,
                           std::span<const DisplayListItem> components);
// The items added since the list was last emptied.
std::span<const DisplayListItem> DisplayListItems();
// Empties the list.
void ClearDisplayList();
