#pragma once
// The CashGuard line: one text message at a time in a frame STX, message, ETX, XOR check, with
// turns taken by ENQ/ACK/NAK/EOT. The machine's frames go up to the message layer whole; queued
// messages go out when the driver has the line. Nothing blocks: OnByte runs from the poll.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>

#include "devices/protocol/frame_scanner.h"
#include "foundation/text/string.h"

class CashGuardDataLink {
  public:
    using Writer = std::function<void(std::span<const uint8_t>)>;
    using Receiver = std::function<void(const String& message)>;

    enum class State : uint8_t { Idle = 0, TransEnq = 1, TransWait = 2, RcvWait = 3 };
    static constexpr int kMaxMessage = 252;

    CashGuardDataLink(Writer writer, Receiver receiver);

    // Appends a message; it goes out when the line is granted.
    void Queue(const String& message);
    // Empties the queue and returns to idle.
    void Reset();
    void ClearQueue() { queue_.clear(); }
    // Advances the link by one received byte, or only its timers with none.
    void OnByte(std::optional<uint8_t> byte);

    State GetState() const { return state_; }
    size_t Queued() const { return queue_.size(); }

  private:
    void SetState(State state);
    void SendControl(uint8_t byte);
    bool BuildNextFrame();
    void SendFrame();
    void StartTimer(int seconds);
    bool AnswerTimedOut() const;
    // The wait before bidding again after a refused or crossed bid runs from that moment: the
    // frames the machine sends meanwhile do not lengthen it.
    void WaitForLine(int seconds);
    bool LineWaitOver() const;
    void Receive(uint8_t byte);
    enum class RxState : uint8_t { WaitStx, DataIn, WaitCrc };
    void SetReceiverState(RxState state);

    Writer writer_;
    Receiver receiver_;
    FrameScanner scanner_;
    State state_ = State::Idle;
    RxState rx_state_ = RxState::WaitStx;
    std::deque<String> queue_;
    std::vector<uint8_t> frame_;
    int naks_ = 0;
    int64_t timer_start_ = 0;
    int answer_seconds_ = 0;
    int64_t line_wait_start_ = 0;
    int line_wait_seconds_ = 0;
};
