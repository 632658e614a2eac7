#pragma once
// The body of the daily report: the document numbering, the sales per family and per area, the
// tax table, the discounts and offers and the sales per hour of one business day, for the normal
// documents or for those of areas handled by external software.
#include <array>
#include <vector>

#include "foundation/text/string.h"

class DayDocuments;
class PrintJob;

struct DayTotalsOptions {
    int family_level = 0;  // 0 nothing, 1 group families, 2 and families, 3 and articles, 8 articles only
    int area_level = 0;    // 0 no areas, 1 totals only, 2 group families, 3 families, 4 articles
    int origin = -1;       // `source` of the lines; -1 for every origin
    bool discounts_detailed = false;  // discount and offer totals and the tax table of what was given away
    bool separate_zero = false;       // lines of value 0 add no quantity
    bool sales_per_hour = false;
};

// Prints the body for the day's documents; externals takes only the documents of type 8, else
// every other one. The numbering block prints when the parameter "ADNUMD" is set.
void PrintDayTotals(PrintJob& job, const DayDocuments& docs, const DayTotalsOptions& options, bool externals);

// The lowest and highest number of each document type and series, ordered by type and series.
// A document whose signature record is missing counts under an empty series.
struct NumberRange {
    int doc_type = 0;
    String series;
    int first = 0;
    int last = 0;
};
std::vector<NumberRange> DocumentNumberRanges(const DayDocuments& docs);

// The totals of the invoiced documents that are not cancelled by the hour they closed, 0..23.
struct HourlySales {
    std::array<double, 24> total{};
    std::array<bool, 24> used{};
};
HourlySales SalesByHour(const DayDocuments& docs, bool externals);
// "SALES PER HOUR": the hours of the business day (06:00 to 05:59) from the first to the last with
// sales, each with a bar of up to 24 '#' scaled to the best hour. Nothing when no hour has sales.
void PrintSalesPerHour(PrintJob& job, const HourlySales& sales);
