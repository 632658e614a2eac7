#include "foundation/format/stopwatch.h"

#include <chrono>

#include "foundation/messages/message_queue.h"
#include "foundation/text/string.h"

namespace {

void (*stopwatch_beep)() = nullptr;
int64_t (*stopwatch_clock)() = nullptr;
int64_t stopwatch_start = 0;

int64_t NowMicros() {
    if (stopwatch_clock) return stopwatch_clock();
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

}  // namespace

void SetStopwatchBeep(void (*beep)()) { stopwatch_beep = beep; }

void SetStopwatchClock(int64_t (*micros)()) { stopwatch_clock = micros; }

void StopwatchStart() { stopwatch_start = NowMicros(); }

void StopwatchShow() {
    int64_t elapsed = NowMicros() - stopwatch_start;
    if (elapsed <= 0) {
        if (stopwatch_beep) stopwatch_beep();
        return;
    }
    QueueWarning(String::Format("%.3lfms", static_cast<double>(elapsed) / 1000.0).CStr());
}
