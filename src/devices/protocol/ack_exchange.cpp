#include "devices/protocol/ack_exchange.h"

#include "devices/links/device_connection.h"

AckExchange::AckExchange(const FrameRule& rule, const ExchangeOptions& options)
    : scanner_(rule), options_(options) {}

void AckExchange::Send(std::span<const uint8_t> payload) {
    attempts_ = 0;
    taken_ = false;
    SendAgain(payload);
}

void AckExchange::SendAgain(std::span<const uint8_t> payload) {
    frame_ = BuildFrame(scanner_.Rule(), payload);
    state_ = State::Sending;
    taken_ = false;
    deadline_.Stop();
}

void AckExchange::Stop() {
    state_ = State::Idle;
    deadline_.Stop();
    taken_ = false;
}

void AckExchange::Park() {
    state_ = State::Parked;
    deadline_.Stop();
}

void AckExchange::Resume() {
    state_ = State::AwaitAnswer;
    deadline_.Start(options_.answer_ms);
}

void AckExchange::KeepAlive() {
    if (state_ == State::AwaitAnswer) deadline_.Start(options_.answer_ms);
}

void AckExchange::Acknowledge(DeviceLinkEnd* link) const {
    if (!link) return;
    if (options_.ack_pause_ms > 0) link->Pause(options_.ack_pause_ms);
    const uint8_t ack = ctl::kAck;
    link->Write({&ack, 1});
    if (trace_) trace_(ack, true, NakReason::NotAwaited);
}

void AckExchange::Refuse(DeviceLinkEnd* link, NakReason reason) const {
    if (!link) return;
    const uint8_t nak = ctl::kNak;
    link->Write({&nak, 1});
    if (trace_) trace_(nak, true, reason);
}

ExchangeEvent AckExchange::Step(DeviceLinkEnd* link) {
    const ExchangeEvent received = Receive(link);
    if (received != ExchangeEvent::None) return received;
    return Advance(link);
}

ExchangeEvent AckExchange::Receive(DeviceLinkEnd* link) {
    if (!link) return ExchangeEvent::None;
    for (int byte = link->ReadByte(); byte >= 0; byte = link->ReadByte()) {
        switch (scanner_.Feed(static_cast<uint8_t>(byte))) {
            case ScanEvent::None:
            case ScanEvent::Dropped:
                continue;
            case ScanEvent::Stray:
                if (scanner_.StrayByte() == ctl::kAck || scanner_.StrayByte() == ctl::kNak) {
                    acknowledgement_ = scanner_.StrayByte() == ctl::kAck ? 1 : -1;
                    if (trace_) trace_(scanner_.StrayByte(), false, NakReason::NotAwaited);
                    return ExchangeEvent::None;
                }
                continue;
            case ScanEvent::BadCheck:
                Refuse(link, NakReason::BadCheck);
                return ExchangeEvent::None;
            case ScanEvent::Frame:
                if (state_ == State::AwaitAnswer || options_.outside_answer == FrameOutsideAnswer::Deliver)
                    return ExchangeEvent::Frame;
                Refuse(link);
                return ExchangeEvent::None;
        }
    }
    return ExchangeEvent::None;
}

ExchangeEvent AckExchange::Advance(DeviceLinkEnd* link) {
    switch (state_) {
        case State::Idle:
        case State::Parked:
            return ExchangeEvent::None;
        case State::Sending:
            if (attempts_ >= options_.sends) {
                state_ = State::Idle;
                attempts_ = 0;
                return ExchangeEvent::GaveUp;
            }
            acknowledgement_ = 0;
            answered_ = false;
            if (link) link->Write(frame_);
            deadline_.Start(options_.ack_ms);
            state_ = State::AwaitAck;
            return ExchangeEvent::None;
        case State::AwaitAck:
            if (acknowledgement_ == 1) {
                acknowledgement_ = 0;
                answered_ = true;
                taken_ = true;
                if (options_.ack_resets_attempts) attempts_ = 0;
                state_ = State::AwaitAnswer;
                deadline_.Start(options_.answer_ms);
                return ExchangeEvent::Acknowledged;
            }
            if (acknowledgement_ == -1) {
                acknowledgement_ = 0;
                answered_ = true;
                ++attempts_;
                state_ = State::Sending;
                return ExchangeEvent::None;
            }
            if (deadline_.HasPassed()) {
                ++attempts_;
                state_ = State::Sending;
            }
            return ExchangeEvent::None;
        case State::AwaitAnswer:
            if (deadline_.HasPassed()) {
                state_ = State::Idle;
                deadline_.Stop();
                return ExchangeEvent::AnswerTimeOut;
            }
            return ExchangeEvent::None;
    }
    return ExchangeEvent::None;
}
