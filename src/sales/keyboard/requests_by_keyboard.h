#pragma once
// Requests by keyboard: the ordering screen of a terminal with a programmable keyboard. The
// employee keys a table, an employee, products and quantities, and sends or cancels the request,
// prints the bill, pays or pays in part without touching the screen. Every command is a key of the
// terminal's function-key table; digits, the point and backspace type into the entry.

// Runs the screen for the employee until another mode is requested (left in PendingToolbarCommand).
// A request with keyed lines that were not sent keeps the screen open.
void RequestsByKeyboard(int employee);
