#pragma once
// The one orderly end of the program. Shutdown stops what the start-up started, in reverse order,
// prints message (when not null) on the console, powers the machine off when asked (unless
// "VNCExclusive" is set), closes the log and exits with status 1. It never returns, and may be entered
// from anywhere, also from inside a scheduler callback.
[[noreturn]] void Shutdown(const char* message, bool power_off);
