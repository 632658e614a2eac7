#pragma once
// The two processes that keep the running program tidy: "Clock Update" (the toolbar clock, the
// status icon, the blinking LED and the wake-up for card reads) and "Automatic Imports" (on
// the master the pending import files, every "TIMIMP" seconds once the start-up has imported, and
// the periodic save of the remembered values; everywhere the meal check every 10 s and the exit
// request of the keyboard). Both live from
// the input start-up to the end of the program.

// The toolbar's status icon (ToolbarStatusIcon of ui/window/toolbar_state.h) is set by the clock
// update.
void StartHousekeeping();
bool ClockUpdateTick(void* context);
bool AutomaticImportsTick(void* context);
