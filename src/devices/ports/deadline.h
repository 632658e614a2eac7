#pragma once
// A time-out on the monotonic millisecond clock. A stopped deadline never passes, and asking a
// stopped deadline reads no clock.
#include <cstdint>

class Deadline {
  public:
    void Start(int64_t duration_ms);
    void Stop() { running_ = false; }
    bool IsRunning() const { return running_; }
    // Running and more than its duration has passed since Start.
    bool HasPassed() const;
    // Starts it unless it is running already.
    void StartUnlessRunning(int64_t duration_ms) {
        if (!running_) Start(duration_ms);
    }

  private:
    bool running_ = false;
    int64_t start_ms_ = 0;
    int64_t duration_ms_ = 0;
};
