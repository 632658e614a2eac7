#pragma once
// Petrotec S900 card terminal over TCP on a Socket Port. The connection is open only while a
// payment runs: the payment request ('!' with the amount in cents), then result queries ('?') every
// 3 s while the terminal answers "in progress", until it accepts, refuses, or the attempts or the
// payment's time run out. Frames are a 4-byte little-endian length and the body. It prints nothing
// and has no operator menu. A payment that ends unanswered leaves nothing queued for the terminal.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "devices/ports/deadline.h"
#include "devices/protocol/frame_scanner.h"
#include "payments/terminal/payment_terminal.h"
#include "sales/payment/device_money.h"

struct DeviceType;

// What an answer body says, by the positions the terminal fills.
enum class S900Result : uint8_t { None = 0, Accepted = 1, Error = 2, InProgress = 3 };
struct S900Answer {
    S900Result result = S900Result::None;
    std::string message;  // the terminal's error text, as it came (ISO 8859-15)
};
S900Answer ReadS900Answer(std::span<const uint8_t> body);
// The frame rule of the link: length 1 to 519, nothing around it.
FrameRule S900FrameRule();
// The body of a payment request (letter '!', with cents) or a result query ('?', no amount).
std::vector<uint8_t> S900RequestBody(const std::string& terminal_id, char letter, const std::string& amount);

class PetrotecS900Terminal : public PaymentTerminal, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0B100002;

    PetrotecS900Terminal();
    void Init() override;
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;
    bool IsBusy() const override { return state_ != State::Idle; }
    // Refused while a payment runs, unless forced.
    [[nodiscard]] bool Close(bool force) override;
    // After a restart: the result query '?' asks the terminal what became of the payment, as long
    // as it reports it in progress, up to the result ceiling.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

  protected:
    StartResult StartFromRequest(const XmlNode& request, String& reason) override;
    void StopOperation() override;
    void EndSession() override;
    bool RequestTaken() const override { return state_ == State::AskResult; }
    double RequestAmount() const override { return static_cast<double>(cents_) / 100; }

  private:
    enum class State : uint8_t { Idle, Requesting, AskResult };
    // Whether the receiver reads a frame's length or its body.
    enum class Receiver : uint8_t { Header, Frame };

    void SetState(State next);
    // Writes the request of letter ('!' the payment, '?' the result query) and starts its reply time.
    void SendRequest(char letter);
    void Step();
    // The receiver, fed every byte the link has.
    void ReceiveByte(uint8_t byte);
    void SetReceiverState(Receiver next);
    // The running request went unanswered for one reply time; true when attempts are left.
    bool RetryOrGiveUp(char letter);
    void End(const TerminalOutcome& outcome);
    void EndUnknown();
    void Connect(bool on);

    FrameScanner scanner_;
    std::string terminal_id_;
    int64_t cents_ = 0;
    State state_ = State::Idle;
    Receiver receiver_ = Receiver::Header;
    S900Answer answer_;
    bool answer_received_ = false;
    Deadline operation_;          // the time left to the payment's current phase
    Deadline step_;               // the 3 s between steps
    Deadline reply_;              // the 3 s a request waits for its answer
    int operation_seconds_ = 60;  // until the terminal takes the payment
    int result_seconds_ = 600;    // from then on, while it reports the payment in progress
    int attempts_limit_ = 3;
    int attempts_ = 0;
    DeviceMoneySettled settled_;  // while the query runs for an unsettled record, its answer's taker
};

extern const DeviceType kPetrotecS900Type;
