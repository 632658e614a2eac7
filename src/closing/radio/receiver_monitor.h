#pragma once
// The receiver monitor of the back office: the employees clocked in with the hand-held each one
// holds, and the last radio message with its table, employee and lines.
#include <span>

#include "sales/printing/radio_request.h"

// Keeps the last radio message (at most 36 items); while the monitor is open a request's lines
// are shown in it.
void NoteRadioMessage(const RadioCommand& command, std::span<const RadioEntry> items);
// Refills the monitor's "Active employees" list, when it is open.
void ShowActiveEmployees();
// The "Receiver" window; runs until the screen is left.
void ReceiverMonitor();
