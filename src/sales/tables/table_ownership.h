#pragma once
// Who still owns open business on the tables: a waiter who does may not clock out.

// Whether the employee holds an open table, or, with "TVAPRM" 0 (lines belong to whoever ordered
// them), has a line or a pending line on one. Employee-consumption tables do not count, nor, with
// "AUTFOR" set, the tables of automatically opened locals whose holder has an "EMPAUT" entry.
bool EmployeeOwnsOpenTables(int employee);
