#include "drivers/access/pulse_machine.h"

void PulseMachine::Clear() {
    queue_.clear();
    state_ = State::Idle;
}

void PulseMachine::Enter(State state, int64_t now_ms) {
    state_ = state;
    since_ = now_ms;
    const int item = queue_.empty() ? 0 : queue_.front();
    switch (state) {
        case State::Idle:
            break;
        case State::SwitchingOn:
            driver_.Switch(item, true);
            break;
        case State::SwitchingOff:
            driver_.Switch(item, false);
            break;
        case State::HoldingOn:
            driver_.BeginHold(item, true);
            break;
        case State::HoldingOff:
            driver_.BeginHold(item, false);
            break;
    }
}

void PulseMachine::Step(int64_t now_ms, int64_t idle_ms) {
    if (queue_.empty()) {
        state_ = State::Idle;
        return;
    }
    const int item = queue_.front();
    const int64_t elapsed = now_ms - since_;
    switch (state_) {
        case State::Idle:
            if (elapsed >= idle_ms) Enter(State::SwitchingOn, now_ms);
            break;
        case State::SwitchingOn:
        case State::SwitchingOff: {
            const bool on = state_ == State::SwitchingOn;
            if (driver_.Acknowledged())
                Enter(on ? State::HoldingOn : State::HoldingOff, now_ms);
            else if (elapsed > kRetryMs)
                Enter(state_, now_ms);  // switched again
            break;
        }
        case State::HoldingOn:
        case State::HoldingOff: {
            const bool on = state_ == State::HoldingOn;
            switch (driver_.Hold(item, on, elapsed)) {
                case PulseVerdict::Wait:
                    break;
                case PulseVerdict::Repeat:
                    Enter(on ? State::SwitchingOn : State::SwitchingOff, now_ms);
                    break;
                case PulseVerdict::Advance:
                    if (on) {
                        Enter(State::SwitchingOff, now_ms);
                    } else {
                        queue_.pop_front();
                        driver_.Done(item);
                        state_ = State::Idle;
                        since_ = now_ms;
                    }
                    break;
            }
            break;
        }
    }
}
