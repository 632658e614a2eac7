/*
 * Takes turns on the serial line as a state machine that OnByte steps once per call, with or
 * without a received byte. A queued message leads from Idle through a bid (TransEnq) to a frame
 * awaiting its answer (TransWait); a bid by the machine leads to RcvWait, where Receive feeds the
 * scanner and hands finished payloads to the receiver. Time-outs and new bids are acted on only
 * inside OnByte, so it must keep being called while the line is quiet. Sending and receiving share
 * one answer timer, since only one side has the turn.
 */
#include "cashmachines/cashguard/cashguard_link.h"

#include <utility>

#include "foundation/log/log.h"
#include "foundation/time/clocks.h"

namespace {

// The first two limit the wait for an answer to what was sent and for the machine's next frame;
// the next two hold back a new bid after a crossed and after a refused one. With kMaxNaks at 6,
// the sixth NAK with no ACK or EOT between gives the frame up.
constexpr int kSendSeconds = 15;
constexpr int kReceiveSeconds = 30;
constexpr int kBackOffSeconds = 1;
constexpr int kRefusedSeconds = 10;
constexpr int kMaxNaks = 6;

// The check byte always follows ETX, so a check of 0x04 is never taken for the end of a turn.
FrameRule CashGuardFrame() {
    // The check covers the payload and ETX but not STX: for the message "B" it is 0x42 ^ 0x03 =
    // 0x41.
    FrameRule rule;
    rule.shape = FrameShape::Delimited;
    rule.check.kind = CheckKind::Xor8;
    rule.check.covers_end = true;
    rule.max_size = CashGuardDataLink::kMaxMessage;
    return rule;
}

const char* ControlName(uint8_t byte) {
    switch (byte) {
        case ctl::kStx:
            return "[STX]";
        case ctl::kEtx:
            return "[ETX]";
        case ctl::kEot:
            return "[EOT]";
        case ctl::kEnq:
            return "[ENQ]";
        case ctl::kAck:
            return "[ACK]";
        case ctl::kNak:
            return "[NAK]";
        default:
            return nullptr;
    }
}

const char* StateBanner(CashGuardDataLink::State state) {
    switch (state) {
        case CashGuardDataLink::State::Idle:
            return "***    DL_STATE_IDLE         ***";
        case CashGuardDataLink::State::TransEnq:
            return "***    DL_STATE_TRANS_ENQ    ***";
        case CashGuardDataLink::State::TransWait:
            return "***    DL_STATE_TRANS_WAIT   ***";
        case CashGuardDataLink::State::RcvWait:
            return "***    DL_STATE_RCV_WAIT     ***";
    }
    return "";
}

}  // namespace

CashGuardDataLink::CashGuardDataLink(Writer writer, Receiver receiver)
    : writer_(std::move(writer)), receiver_(std::move(receiver)), scanner_(CashGuardFrame()) {}

void CashGuardDataLink::Queue(const String& message) {
    queue_.push_back(message);
    Log(LogCategory::Device, 1, "%s [%d]: |%s|", "-->(tx_queue)", message.Length(), message.CStr());
}

// Nothing is sent to the machine here, and the wait set by WaitForLine keeps running, so a refused
// bid still delays the next one after a reset.
void CashGuardDataLink::Reset() {
    Log(LogCategory::Debug, 1, "Initializing DataLink layer...");
    queue_.clear();
    frame_.clear();
    scanner_.Reset();
    SetReceiverState(RxState::WaitStx);
    SetState(State::Idle);
}

void CashGuardDataLink::SetState(State state) {
    if (state == state_) return;
    state_ = state;
    Log(LogCategory::Device, 3, "%s", StateBanner(state));
}

void CashGuardDataLink::SendControl(uint8_t byte) {
    writer_(std::span<const uint8_t>(&byte, 1));
    Log(LogCategory::Device, 5, "%s %s", "-->", ControlName(byte));
}

// The message leaves the queue before it is sent, so Queued() is 0 while its frame is on the line;
// the message layer relies on that to know its command has gone out. The frame stays in frame_ for
// repeats until the next call clears it.
bool CashGuardDataLink::BuildNextFrame() {
    frame_.clear();
    while (!queue_.empty()) {
        String message = std::move(queue_.front());
        queue_.pop_front();
        // An empty message is dropped; one longer than a frame holds is never queued by the driver.
        if (message.IsEmpty() || message.Length() > kMaxMessage) continue;
        frame_ = BuildFrame(
            scanner_.Rule(),
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(message.Data()), message.Length()));
        return true;
    }
    return false;
}

void CashGuardDataLink::SendFrame() {
    writer_(frame_);
    String shown;
    for (uint8_t byte : frame_) {
        if (const char* name = ControlName(byte))
            shown.AppendText(name);
        else
            shown.AppendChar(static_cast<char>(byte));
    }
    Log(LogCategory::Device, 1, "%s [%d]: |%s|", "-->", static_cast<int>(frame_.size()), shown.CStr());
    StartTimer(kSendSeconds);
}

void CashGuardDataLink::StartTimer(int seconds) {
    answer_seconds_ = seconds;
    timer_start_ = GetTicks();
}

bool CashGuardDataLink::AnswerTimedOut() const {
    return timer_start_ + answer_seconds_ * kTicksPerSecond < GetTicks();
}

bool CashGuardDataLink::LineWaitOver() const {
    return line_wait_start_ + line_wait_seconds_ * kTicksPerSecond < GetTicks();
}

void CashGuardDataLink::WaitForLine(int seconds) {
    line_wait_seconds_ = seconds;
    line_wait_start_ = GetTicks();
}

// The receiver state only feeds the log; the scanner alone decides where a frame starts and ends.
void CashGuardDataLink::SetReceiverState(RxState state) {
    if (state == rx_state_) return;
    rx_state_ = state;
    switch (state) {
        case RxState::WaitStx:
            Log(LogCategory::Device, 4, "***    RX_STATE_WAIT_STX   ***");
            break;
        case RxState::DataIn:
            Log(LogCategory::Device, 4, "***    RX_STATE_DATA_IN    ***");
            break;
        case RxState::WaitCrc:
            Log(LogCategory::Device, 4, "***    RX_STATE_WAIT_CRC   ***");
            break;
    }
}

void CashGuardDataLink::Receive(uint8_t byte) {
    const ScanEvent event = scanner_.Feed(byte);
    if (!scanner_.InFrame())
        SetReceiverState(RxState::WaitStx);
    else
        // Nothing but the check byte follows ETX.
        SetReceiverState(byte == ctl::kEtx ? RxState::WaitCrc : RxState::DataIn);
    switch (event) {
        case ScanEvent::Frame: {
            const std::vector<uint8_t>& payload = scanner_.Payload();
            Log(LogCategory::Device, 4, "CRC ok");
            // Handed up first: what the message says is noted before the machine hears it arrived.
            receiver_(
                String(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size())));
            SendControl(ctl::kAck);
            // The 30 seconds run anew from each finished or refused frame, not from each byte.
            StartTimer(kReceiveSeconds);
            break;
        }
        case ScanEvent::BadCheck: {
            const std::vector<uint8_t>& payload = scanner_.Payload();
            // The last raw byte is the check as received; the calculated one folds in ETX, as the
            // frame rule does.
            const uint8_t received = scanner_.Raw().empty() ? 0 : scanner_.Raw().back();
            const uint8_t calculated = static_cast<uint8_t>(Xor8(payload) ^ ctl::kEtx);
            Log(LogCategory::Device, 4, "Invalid CRC. Received: %02X Calculated: %02X", received, calculated);
            SendControl(ctl::kNak);
            StartTimer(kReceiveSeconds);
            break;
        }
        case ScanEvent::Dropped:
            Log(LogCategory::Device, 4, "Invalid CRC");
            SendControl(ctl::kNak);
            StartTimer(kReceiveSeconds);
            break;
        case ScanEvent::Stray:
            // Outside a frame an EOT ends the machine's turn.
            if (scanner_.StrayByte() == ctl::kEot) {
                SetState(State::Idle);
            }
            break;
        case ScanEvent::None:
            break;
    }
}

void CashGuardDataLink::OnByte(std::optional<uint8_t> byte) {
    if (byte) {
        if (const char* name = ControlName(*byte)) Log(LogCategory::Device, 5, "%s %s", "<--", name);
    }
    const bool enq = byte && *byte == ctl::kEnq;
    switch (state_) {
        case State::Idle:
            // The driver's own message goes first: a bid from the machine is refused with NAK and
            // answered with a bid. While the line wait runs, the machine's ENQ is granted instead
            // even with messages queued, which is what resolves two crossed bids.
            if (!queue_.empty() && LineWaitOver()) {
                if (enq) SendControl(ctl::kNak);
                SendControl(ctl::kEnq);
                StartTimer(kSendSeconds);
                SetState(State::TransEnq);
            } else if (enq) {
                SendControl(ctl::kAck);
                StartTimer(kReceiveSeconds);
                // Bytes left of an earlier, broken frame must not run into the first frame of this
                // turn.
                scanner_.Reset();
                SetReceiverState(RxState::WaitStx);
                SetState(State::RcvWait);
            }
            break;
        case State::TransEnq:
            if (byte && *byte == ctl::kAck) {
                naks_ = 0;
                if (BuildNextFrame()) {
                    SendFrame();
                    SetState(State::TransWait);
                } else {
                    // The queue can be emptied by ClearQueue between the bid and its grant; the
                    // line is then given back unused.
                    SendControl(ctl::kEot);
                    SetState(State::Idle);
                }
            } else if (byte && *byte == ctl::kNak) {
                // The message is still in the queue, as only a granted bid takes it out, so it
                // goes out with a later bid.
                WaitForLine(kRefusedSeconds);
                SetState(State::Idle);
            } else if (enq) {
                WaitForLine(kBackOffSeconds);
                SetState(State::Idle);
            } else if (AnswerTimedOut()) {
                SendControl(ctl::kEot);
                SetState(State::Idle);
            }
            break;
        case State::TransWait:
            if (!byte) {
                // An unanswered frame is given up and not queued again; the reply time-out of the
                // message layer is what reports the loss.
                if (AnswerTimedOut()) {
                    SendControl(ctl::kEot);
                    SetState(State::Idle);
                }
            } else if (*byte == ctl::kAck || *byte == ctl::kEot) {
                // An EOT from the machine counts as an ACK here: the frame is taken as delivered
                // and the next message follows in the same turn.
                naks_ = 0;
                if (BuildNextFrame()) {
                    SendFrame();
                } else {
                    SendControl(ctl::kEot);
                    SetState(State::Idle);
                }
            } else if (*byte == ctl::kNak) {
                if (++naks_ >= kMaxNaks) {
                    SendControl(ctl::kEot);
                    SetState(State::Idle);
                } else {
                    SendFrame();
                }
            } else {
                // Any other byte is taken as a spoilt answer: the frame is repeated without
                // counting a NAK.
                SendFrame();
            }
            break;
        case State::RcvWait:
            if (!byte) {
                if (AnswerTimedOut()) {
                    scanner_.Reset();
                    SetReceiverState(RxState::WaitStx);
                    SetState(State::Idle);
                }
            } else {
                Receive(*byte);
            }
            break;
    }
}
