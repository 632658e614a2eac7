#pragma once
// The parameters of the unattended work as the setup forms edit them: general values (the integer of
// a check box or number, the text of a time or an amount) and the per-cashier and per-employee marks
// of the automatic openings. Each store is one edit of the parameter table, committed whole.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

// What the forms show: the integer of the record (record, code) and the text of the general record
// (0, code), read inside an edit already open (the cashier setup's) as that edit has them so far, so
// that a form opened again shows what it stored into the edit.
int PendingParamInt(int record, std::string_view code, int fallback);
String PendingParamText(std::string_view code);

// One general parameter (terminal 0): its integer, or its text when text is set.
struct GeneralParamValue {
    std::string code;
    int value = 0;
    std::optional<std::string> text;
};
void StoreGeneralParams(const std::vector<GeneralParamValue>& values);

// Whether the record (record, code) marks its cashier or employee for automatic opening (value 0).
bool MarkedForAutomaticOpening(std::string_view code, int record);
// Marks with value 0; an unmarked record that exists keeps existing with value 1, since for "EMPAUT"
// any record keeps the employee's automatic tables open at a forced close. No record is made for an
// unmarked one.
struct OpeningMark {
    int record = 0;
    bool marked = false;
};
void StoreOpeningMarks(std::string_view code, const std::vector<OpeningMark>& marks);
// The integer records (record, code) for the given records, e.g. "CXDEMP" cashiers; 0 erases nothing
// and writes the value.
void StoreRecordValues(std::string_view code, const std::vector<std::pair<int, int>>& values);
