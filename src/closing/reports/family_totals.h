#pragma once
// The totals of a business day's sold lines per group family, family and article, for the whole
// day or per area. Lines whose article, family or group family is unknown go under
// "Invalid" / "Invalid" / "Invalid"; lines without their document are left out.
#include <climits>
#include <cstdint>
#include <memory>

#include "closing/reports/report_group_tree.h"

class DayDocuments;
class PrintJob;

// Which value of a line is totalled; the numbers are those report options store.
enum class FamilyTotalKind : uint8_t {
    Net = 1,
    Discount = 2,  // the discount of lines that keep a value
    Offer = 4,     // the value of lines given away whole
};

// Which sold lines a section takes in.
struct FamilySelection {
    int employee = 0;  // 0 for every employee
    int from_abs = 0;  // operation numbers [from_abs, to_abs)
    int to_abs = INT_MAX;
    int origin = -1;  // -1 for every origin (`source`)
    int area = 0;     // 0 for every area (`local` of the document)
    FamilyTotalKind kind = FamilyTotalKind::Net;
    bool separate_zero = false;  // lines of value 0 add no quantity, also to the net totals
    bool externals = false;      // only documents handled by external software (type 8), else only the others
};

// The summed tree of the selected lines. The root has an empty name, or '#' and the area's
// description when the selection names an area that exists.
std::unique_ptr<ReportGroupNode> BuildFamilyTree(const DayDocuments& docs, const FamilySelection& selection);

// Prints one family-totals section down to max_depth levels (1 group families, 2 families, 3
// articles) and returns its total value. For every area it prints the title of the kind first;
// for one origin it ends with the total in double width.
double PrintFamilyTotals(PrintJob& job, const DayDocuments& docs, int max_depth,
                         const FamilySelection& selection);

// The "RESULTS BY AREA" section: one family-totals block for each area 1..99 that exists, at level 1
// (area name and total), 2 (and group families), 3 (and families) or 4 (and articles).
void PrintAreaResults(PrintJob& job, const DayDocuments& docs, int level, FamilyTotalKind kind,
                      bool externals);
