#pragma once
// A stopwatch for timing a stretch of work by hand: StopwatchStart remembers the monotonic clock,
// StopwatchShow queues a warning with the milliseconds since then ("12.345ms"), or beeps when no
// time has passed. The display module connects the beep; the clock can be replaced for tests.
#include <cstdint>

void StopwatchStart();
void StopwatchShow();

// Sets what sounds the beep (null: nothing).
void SetStopwatchBeep(void (*beep)());
// Replaces the monotonic microsecond clock (null: the system's).
void SetStopwatchClock(int64_t (*micros)());
