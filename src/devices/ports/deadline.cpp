/*
 * Times a wait from its start on the monotonic clock and tells whether it has run out.
 */
#include "devices/ports/deadline.h"

#include "foundation/time/clocks.h"

void Deadline::Start(int64_t duration_ms) {
    running_ = true;
    start_ms_ = MonotonicMillis();
    duration_ms_ = duration_ms;
}

bool Deadline::HasPassed() const { return running_ && TimeoutExpired(start_ms_, duration_ms_); }
