#pragma once
// The VAT map of a business day by tax rate, or of the values given away in discounts, and the tax
// table that prints it. Lines of discount-percentage articles, lines that are not sales and lines
// without their document are left out.
#include <array>

class DayDocuments;
class PrintJob;
class Table;

struct VatEntry {
    double rate = 0;
    double base = 0;
    double vat = 0;
    double total = 0;
};

struct VatMap {
    static constexpr int kMaxRates = 20;

    // Entry 0 collects the lines of rates after the twentieth; 1..count hold one rate each.
    std::array<VatEntry, kMaxRates + 1> entries{};
    int count = 0;
    double without_discounts = 0;  // the lines' rounded gross values
    double discounts = 0;          // discounts on lines that keep a value
    double offers = 0;             // the value of lines given away whole

    // Sorts entries 1..count by rate, lowest first.
    void SortByRate();
};

// Orders VAT entries by rate.
bool CompareRates(const VatEntry& a, const VatEntry& b);

// Adds the day's lines to map. from_discounts totals only the value of lines given away whole, else
// the net values. The VAT is rounded per line, or with the setting "VATRoundPeriod" only on the
// sums; with prices kept without tax it is the rate applied to the value. Every entry's VAT ends
// rounded and its base is its total less its VAT. externals as for the family totals.
void AccumulateVatMap(VatMap& map, const Table* headers, const Table* details, bool from_discounts,
                      bool externals);

// Prints "TAX TABLE" (or "VAT MAP FROM DISCOUNTS") with one line per rate and, for more than one
// rate, their totals; then, unless stop_after_totals or from_discounts, the totals without
// discounts, the discounts, the offers and the grand total. Returns the map it printed.
VatMap PrintTaxTable(PrintJob& job, const DayDocuments& docs, bool stop_after_totals, bool from_discounts,
                     bool externals);
