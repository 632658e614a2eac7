#pragma once
// The clock-out dialog: choose whom to clock out and the commission option, confirm, and report
// what refused it.
#include "closing/sessions/clock_out.h"

// menu_employee 0, or one who may clock anybody out, chooses among everybody clocked in; anybody
// else clocks himself out. unattended shows nothing and takes the first of the list, for the
// automatic day close. True when the employee was clocked out.
bool ClockOutDialog(int menu_employee, bool unattended, ClockOutMode mode);
