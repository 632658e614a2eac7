#pragma once
// The system printer of a terminal: the printer that reports and internal lists go to, named by the
// terminal parameter "IMPSIS".

// The printer number "IMPSIS" names for the terminal (0: this one) when a printer of that number
// is configured anywhere on the site; otherwise 1, after queuing an error for the user.
int GetSystemPrinter(int terminal = 0);
