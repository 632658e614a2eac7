#pragma once
// The main screen loop: the home screen, where an employee identifies (employee key, card or the
// employee chooser, with his password), and the main modes he asks for through the toolbar or a
// screen's request (PendingToolbarCommand): 1 table map, 3 sales, 5 cashier operations. It returns
// when the program is to end (request 9).

// Runs until request 9 is left at the end of a pass.
void MainScreenLoop();
