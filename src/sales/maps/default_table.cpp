/*
 * Takes the number from the terminal parameter and turns to the employee's table group only for
 * -1; group text that fails to parse gives 0, as an empty group does.
 */
#include "sales/maps/default_table.h"

#include "data/access/current_employee.h"
#include "data/params/parameters.h"
#include "foundation/regex/range_set.h"
#include "sales/tablemap/map_rules.h"

int DefaultTable() {
    const int table = TextAsNumber(GetTerminalParamText("MDEF", "0").View());
    if (table != -1) return table;
    const auto employee = FindEmployee(CurrentEmployee());
    if (!employee) return -1;
    RangeSet group;
    if (!group.Parse(TrimmedText(employee->table_group).CStr())) return 0;
    const int first = group.First();
    return first < 0 ? 0 : first;
}
