#pragma once
// The sales mode of the main screen loop: the ordering screen of the programmable keyboard on a
// terminal that has one (parameter PEDTEC), else the terminal's default table or the table
// selection, then the sales screen, until another mode is asked for (left in PendingToolbarCommand)
// or the selection is left.
void SalesMode(int idle_seconds);
