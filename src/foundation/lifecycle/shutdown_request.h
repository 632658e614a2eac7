#pragma once
// A request to end the program in order. Code of any module that must stop the program (the terminal
// network's stop and power-off messages, the end of day, the automatic imports) calls
// RequestShutdown; the program's frame connects the shutdown sequence to it at start.

// Runs the shutdown sequence: prints message (when not null) on the console, powers the machine off
// when asked, closes the log and ends the process. Must not return.
using ShutdownHandler = void (*)(const char* message, bool power_off);
void SetShutdownHandler(ShutdownHandler handler);

// Ends the program through the connected handler; with none connected, closes the log and exits
// with status 1.
[[noreturn]] void RequestShutdown(const char* message, bool power_off);

// Work that a stop order from another terminal must not cut short (a sale on its way to the master)
// holds one of these while it runs. Holds nest.
class ShutdownHold {
  public:
    ShutdownHold();
    ~ShutdownHold();
    ShutdownHold(const ShutdownHold&) = delete;
    ShutdownHold& operator=(const ShutdownHold&) = delete;
};
// RequestShutdown(nullptr, power_off) at once when nothing holds the program; otherwise from an
// unrestricted scheduler pass once the last hold is gone (this call then returns).
void RequestShutdownWhenFree(bool power_off);

// Raised by the keyboard layer when the user holds the exit keys; the automatic imports process
// then shuts down, unless shutting down is not allowed.
inline bool ExitRequested = false;
// Cleared while the terminal is blocked from the Maintenance menu; set again when the block ends.
inline bool ShutdownAllowed = true;
