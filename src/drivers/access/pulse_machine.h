#pragma once
// PulseMachine: the pulses of a relay driver, one at a time, oldest first. A pulse switches an
// output on, holds it, switches it off and holds again; each switch is repeated until the box
// acknowledges it, and the driver decides when a hold is over (a time, the box's own state, a
// passage through a turnstile). A pulse stays at the head of the queue until it completes.
#include <cstddef>
#include <cstdint>
#include <deque>

enum class PulseVerdict : uint8_t {
    Wait,     // the hold goes on
    Advance,  // the hold is over
    Repeat,   // the output is not where it should be: switch again
};

class PulseDriver {
  public:
    virtual ~PulseDriver() = default;
    // Sends the switch of the item's output on or off, forgetting any earlier acknowledgement.
    virtual void Switch(int item, bool on) = 0;
    // True once the box has acknowledged the last switch.
    virtual bool Acknowledged() = 0;
    // Starts a hold after an acknowledged switch (a driver may ask the box its state here).
    virtual void BeginHold(int item, bool on) {}
    virtual PulseVerdict Hold(int item, bool on, int64_t held_ms) = 0;
    // The item's pulse is over and leaves the queue.
    virtual void Done(int item) {}
};

class PulseMachine {
  public:
    static constexpr int64_t kRetryMs = 1000;

    explicit PulseMachine(PulseDriver& driver) : driver_(driver) {}

    void Queue(int item) { queue_.push_back(item); }
    bool IsIdle() const { return state_ == State::Idle && queue_.empty(); }
    // The pulses not yet completed, the one under way among them.
    size_t Waiting() const { return queue_.size(); }
    void Clear();
    // One step at the time now_ms; an idle machine starts the next pulse only idle_ms after the last.
    void Step(int64_t now_ms, int64_t idle_ms = 0);

  private:
    enum class State : uint8_t { Idle, SwitchingOn, HoldingOn, SwitchingOff, HoldingOff };

    void Enter(State state, int64_t now_ms);

    PulseDriver& driver_;
    std::deque<int> queue_;
    State state_ = State::Idle;
    int64_t since_ = 0;
};
