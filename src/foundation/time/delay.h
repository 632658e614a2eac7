#pragma once
// Pauses that keep the program answering: the scheduler's restricted processes run meanwhile.
#include <cstdint>

// A restricted scheduler wait of ms milliseconds ("Small Delay"); above 1000000 returns at once,
// a negative ms is one pass.
void SmallDelay(int64_t ms);
// Above 1000 us a SmallDelay of the rounded milliseconds; shorter ones busy-wait on the clock.
void DelayMicros(int64_t us);
