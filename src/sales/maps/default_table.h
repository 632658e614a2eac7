#pragma once
// The table that the sales mode opens without asking on this terminal.

// The terminal parameter "MDEF" as a number: 0 for none; -1 there means the first table of the
// current employee's table group (0 when the group is empty, -1 when the employee is unknown).
int DefaultTable();
