#pragma once
// The printed record of tables handed from one employee to another.
#include <vector>

#include "documents/jobs/print_job.h"
#include "foundation/time/calendar.h"

struct HandedTable {
    int table_number;
    double value;  // what was handed over on it
};

// The slip: title, business day and time, the two employees' internal names, one line for each
// table and the total.
PrintJob BuildTransferRecord(const char* from_name, const char* to_name,
                             const std::vector<HandedTable>& tables, DayNumber day, int hours, int minutes);
