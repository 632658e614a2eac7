#pragma once
// The two levels of a driver that sends one request at a time and waits for its reply. The high
// level says whether the device is starting (its link not yet seen up), idle, or running an
// operation; the low level steps the running request: send it, wait for the reply, act on the
// reply, wait on the operator, wait before the next request of the same operation.
//
// Every change through SetHigh or SetLow is logged (category DEVICE, level 4) with the line the
// driver gives for that state; a state without a line is entered silently. The driver owns the
// lines, which must outlive it.
#include <array>
#include <cstdint>

enum class ExchangeHigh : uint8_t { Init, Idle, Active };
enum class ExchangeLow : uint8_t { Init, WaitReply, ProcessingReply, DialogOpen, WaitTimer };

struct ExchangeStateLines {
    std::array<const char*, 3> high;  // by ExchangeHigh
    std::array<const char*, 5> low;   // by ExchangeLow; nullptr for a state the driver never enters
};

class ExchangeStates {
  public:
    explicit constexpr ExchangeStates(const ExchangeStateLines& lines) : lines_(&lines) {}

    ExchangeHigh High() const { return high_; }
    ExchangeLow Low() const { return low_; }

    void SetHigh(ExchangeHigh state);
    void SetLow(ExchangeLow state);
    // The low level back at its start without a log line, for a driver that restarts its request
    // step as part of a larger reset.
    void ResetLow() { low_ = ExchangeLow::Init; }
    // The end of an operation: the low level at its start, then the high level idle (both logged).
    void ToIdle();

  private:
    const ExchangeStateLines* lines_;
    ExchangeHigh high_ = ExchangeHigh::Init;
    ExchangeLow low_ = ExchangeLow::Init;
};
