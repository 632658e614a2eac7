#pragma once
// The two processes that keep the running program tidy: "Clock Update" (the toolbar clock, the
// status icon, the blinking LED and the wake-up for card reads) and "Automatic Imports" (the
// periodic save of the remembered values and the exit request of the keyboard). Both live from the
// input start-up to the end of the program.

// The toolbar's status icon: 0 none, 1 an error box is open, 2 the terminal is in maintenance mode,
// 3 network traffic.
extern int ToolbarStatusIcon;

void StartHousekeeping();
bool ClockUpdateTick(void* context);
bool AutomaticImportsTick(void* context);
