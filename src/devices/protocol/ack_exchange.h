#pragma once
// AckExchange: the send, ACK, answer exchange of a framed device link, as card terminals, cash
// machines and fiscal printers speak it. A message is sent framed; the peer answers ACK or NAK; a
// NAK or no ACK within the ACK time sends it again, up to a number of sends; after the ACK the
// peer's answer frame is awaited for the answer time. Received frames are acknowledged (after an
// optional pause of the link, during which nothing else goes out on it) or refused with NAK.
//
// The driver calls Step once per poll; it reads the link (at most one frame, or up to one ACK or
// NAK) and advances the exchange, and reports what happened. The acknowledgement is cleared just
// before every send, so an ACK or NAK that arrived while idle never counts for the next message.
#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "devices/ports/deadline.h"
#include "devices/protocol/frame_scanner.h"

class DeviceLinkEnd;

// What happens to a good frame that arrives while no answer is awaited.
enum class FrameOutsideAnswer : uint8_t {
    Nak,      // refused with NAK
    Deliver,  // handed to the driver like an answer (it decides)
};

struct ExchangeOptions {
    int sends = 3;                     // sends of one message before giving up
    int ack_ms = 2000;                 // wait for ACK or NAK after a send
    int answer_ms = 240000;            // wait for the answer after the ACK
    int ack_pause_ms = 0;              // pause of the link before our ACK
    bool ack_resets_attempts = false;  // an ACK sets the count of failed sends back to 0
    FrameOutsideAnswer outside_answer = FrameOutsideAnswer::Nak;
};

enum class ExchangeEvent : uint8_t {
    None,
    Acknowledged,   // the peer took the message; the answer time runs
    Frame,          // a good frame for the driver: Payload()
    GaveUp,         // the sends are used up; Answered() tells NAK (true) from silence
    AnswerTimeOut,  // the message was taken but no answer came within the answer time
};

// Why a NAK went out: a frame whose check failed, or a good frame that nothing awaited.
enum class NakReason : uint8_t { BadCheck, NotAwaited };
// Told of each ACK or NAK taken from the peer (sent false) or given to it (sent true), for the
// driver's trace; the reason counts only for a NAK given.
using ControlTrace = std::function<void(uint8_t control, bool sent, NakReason reason)>;

class AckExchange {
  public:
    AckExchange(const FrameRule& rule, const ExchangeOptions& options);

    void SetAnswerTime(int milliseconds) { options_.answer_ms = milliseconds; }
    void SetControlTrace(ControlTrace trace) { trace_ = std::move(trace); }
    const ExchangeOptions& Options() const { return options_; }

    // Starts a message: the next Step sends it, with the count of failed sends at 0.
    void Send(std::span<const uint8_t> payload);
    // Replaces the message without resetting the count (a peer's reset, a follow-up message that
    // takes the sends the previous one left).
    void SendAgain(std::span<const uint8_t> payload);
    // Counts a send as failed (a peer that took the message but reports itself not ready).
    void CountFailedSend() { ++attempts_; }
    // The next message of the operation gets sends of its own.
    void ResetAttempts() { attempts_ = 0; }
    // Nothing more is sent or awaited; frames that arrive are treated as outside an answer.
    void Stop();
    // Waits without time-outs (an operator question is open); Resume starts the answer time again.
    void Park();
    void Resume();
    // The answer time starts again (a keep-alive from the peer).
    void KeepAlive();

    ExchangeEvent Step(DeviceLinkEnd* link);

    // The unstuffed payload of the last Frame event.
    const std::vector<uint8_t>& Payload() const { return scanner_.Payload(); }
    // ACK (after the pause) and NAK for a received frame.
    void Acknowledge(DeviceLinkEnd* link) const;
    void Refuse(DeviceLinkEnd* link, NakReason reason = NakReason::NotAwaited) const;

    bool IsIdle() const { return state_ == State::Idle; }
    bool AwaitsAnswer() const { return state_ == State::AwaitAnswer; }
    bool IsParked() const { return state_ == State::Parked; }
    // The peer ACKed the message being served (it may act on it whatever comes next).
    bool MessageTaken() const { return taken_; }
    // The peer answered the last send with ACK or NAK.
    bool Answered() const { return answered_; }
    int Attempts() const { return attempts_; }
    const std::vector<uint8_t>& LastFrame() const { return frame_; }

  private:
    enum class State : uint8_t { Idle, Sending, AwaitAck, AwaitAnswer, Parked };

    ExchangeEvent Receive(DeviceLinkEnd* link);
    ExchangeEvent Advance(DeviceLinkEnd* link);

    FrameScanner scanner_;
    ExchangeOptions options_;
    State state_ = State::Idle;
    std::vector<uint8_t> frame_;
    Deadline deadline_;
    int acknowledgement_ = 0;  // 1 ACK, -1 NAK, 0 none
    int attempts_ = 0;
    bool answered_ = false;
    bool taken_ = false;
    ControlTrace trace_;
};
