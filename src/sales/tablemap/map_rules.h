#pragma once
// What the table map and the table selection share: the tables an employee is shown, and the
// table keys of the programmable keyboard.
#include <optional>

#include "data/catalogue/employee_records.h"
#include "foundation/text/string.h"

class RangeSet;

// The function of a key of table orvtttec that opens a table (its value).
inline constexpr int kTableKeyFunction = 1;

// The table of this terminal's table key with that code; nullopt for another key.
std::optional<int> TableOfKey(int key_code);

// A fixed text field without its trailing blanks.
String TrimmedText(const char* text);

// The employee, or nullopt.
std::optional<EmployeeRecord> FindEmployee(int code);

// The set without the blacklisted cards (exclusions of type 3 on tables).
void RemoveBlacklisted(RangeSet& set);

// The tables the employee's maps show: every table with "ALLTBM", else his table group, without
// blacklisted cards under "RMBK". False, after the box "Unknown employee" and request 7, when the
// employee is not known; all is then set for "ALLTBM" (the set stays empty).
[[nodiscard]] bool TablesShownTo(int employee, RangeSet& set, bool& all);
