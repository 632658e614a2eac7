#pragma once
// List reports: a master file printed as a plain list by one of its saved configurations. A
// configuration (orvtlsdc) names the listed table and the line width; each of its column records
// (orvtlscp) places one field of that table in the line and says whether the field limits the
// records, orders them, how its numbers are scaled and whether it is totalled. The list has no
// title and no headings: one line per record, then a rule and the totals when any column is totalled.
#include <optional>
#include <span>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "data/tables/table.h"
#include "documents/jobs/print_job.h"
#include "foundation/text/string.h"

// Lines are cut to this width, whatever a configuration asks.
inline constexpr int kMaxListLineWidth = 500;

// The column records of a configuration by field index of the listed table; empty where the field
// is not printed.
using ListColumns = std::vector<std::optional<ListReportColumnRecord>>;

// How one field of the listed table selects and orders records.
struct ListFieldRule {
    int priority = 0;  // 0: takes no part in the order; higher decides first
    bool limited = false;
    String lower;
    String upper;
};

// True for a field that is never listed: the employees' scrambled passwords.
bool IsSecretListField(const Table& listed, int field);
// The configuration's column records for the listed table (records of fields it does not have, and
// of secret fields, are left out).
ListColumns LoadListColumns(const Table& listed, int configuration);
// The rules of the columns: a sorted column's priority is its stored priority + 1.
std::vector<ListFieldRule> ListFieldRules(const ListColumns& columns);

// True when every limited field of record lies between its limits, by the field's file type: texts
// byte by byte, dates against limits written day/month/year, numbers with decimals as decimal
// numbers, logical fields and whole numbers as integers; other types always pass.
bool PassesListLimits(const Table& listed, std::span<const ListFieldRule> rules, const void* record);
// Orders two records by the differing field of highest priority (the first in table order among
// equal priorities): texts by the program's collation, the others by value. 0 when none differs.
int CompareListRecords(const Table& listed, std::span<const ListFieldRule> rules, const void* a,
                       const void* b);
// The records that pass the limits: in table order when no field orders them, else ascending, a
// record equal to one already placed going before it.
std::vector<const uint8_t*> SelectListRecords(const Table& listed, std::span<const ListFieldRule> rules);

// One printed line of width blanks (0..kMaxListLineWidth) with each column's value placed in it.
// Numbers are multiplied and shifted by the column's factors and added to totals (one slot per
// field of the listed table).
String FormatListRow(const Table& listed, const ListColumns& columns, int width, const void* record,
                     std::vector<double>& totals);
// The totals line: each totalled number or money column placed like its values.
String FormatListTotals(const Table& listed, const ListColumns& columns, int width,
                        const std::vector<double>& totals);

enum class [[nodiscard]] ListReportBuild{
    Built,
    NoColumns,  // no such configuration, or none of its fields printed: nothing to show
    Empty,      // no record passes
};
// Fills job with the list of configuration over the listed table.
ListReportBuild BuildListReport(const Table& listed, int configuration, PrintJob& job);
// The remembered-value key of the printer last chosen for the table's lists: "LISTAGEM" and the
// table's name without its folders, since remembered keys keep only 15 characters.
String ListPrinterKey(const Table& listed);
// Prints the list on printer; an empty selection shows "Empty Report." and prints nothing.
void PrintListReport(const Table& listed, int configuration, int printer);
// Erases the configuration and its column records, saving both tables.
void DeleteListReport(int configuration);
