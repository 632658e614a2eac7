#pragma once
// The limits that registering lines checks: the largest quantity of one new line, and the largest
// total of a table at its local or on its consumption card.
#include "data/catalogue/product_records.h"

class Mesa;

struct QuantityLimits {
    double by_unit = 999;    // "QTMAXN": articles sold by the unit
    double by_weight = 999;  // "QTMAXP": articles sold by weight or measure

    // The general parameters, 999 each when absent.
    static QuantityLimits Read();
    double For(const ProductRecord& article) const {
        return article.accounting_type == 0 ? by_unit : by_weight;
    }
};

// The largest total of the table, 0 for none: "LOCLIM" of its local, or for a consumption-card
// table the series' maxvalue (a negative maxvalue m gives -(m + 1), raised to the minimum
// consumption).
double TableTotalLimit(Mesa& table);

// The settings key "TimeProduct": start and end articles and the minutes of one unit. Read once.
struct TimeProductSetting {
    int start_article = 0;
    int end_article = 0;
    int unit_minutes = 0;
    bool IsOn() const { return unit_minutes > 0 && start_article != 0; }
};
const TimeProductSetting& TimeProduct();
// The quantity of a time-charged start line registered at start_minutes and ended at end_minutes
// (minutes of the day; an end before the start is on the next day).
double TimeProductQuantity(int start_minutes, int end_minutes, int unit_minutes);
