#pragma once
// Netpay card terminal on the DLE link. Every message carries a 16-bit sequence number; the
// terminal acknowledges a purchase, refund, account close or reprint request and later sends its
// REPLY, whose result byte decides the outcome (the acknowledgement alone never counts as paid).
// The driver prints the slips itself: merchant and customer copy of a purchase, two copies of a
// refund, the account report. Its operator menu offers payment, refund, account close and reprint.
// A cancel only drops the waiting reply: the terminal finishes the operation, whose outcome is then
// shown (a slip, or "Payment not successful.").
#include <cstdint>
#include <string>
#include <vector>

#include "devices/protocol/ack_exchange.h"
#include "payments/terminal/payment_terminal.h"
#include "sales/payment/device_money.h"

struct DeviceType;
class WireReader;

class Netpay : public PaymentTerminal, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0B010001;

    // Idle, or the operation the driver runs with the terminal (one at a time).
    enum class State : uint8_t { Idle, Purchase, Refund, AccountClose, Reprint };

    Netpay();
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    bool IsBusy() const override { return state_ != State::Idle; }
    void OperatorMenu() override;

    // The operations of the operator menu; false (and "Terminal busy. Try again later" queued) when
    // an operation runs. Amounts that do not fit eight digits are refused with "Invalid ammount".
    bool StartMenuPurchase(double amount);
    struct RefundData {
        double amount = 0;
        int64_t tml = 0;        // 0: not given
        std::string date;       // "YYYYMMDD" of the refunded sale; empty: not given
        std::string auth_code;  // empty: not given
    };
    bool StartRefund(const RefundData& refund);
    bool StartAccountClose();
    bool StartReprint();
    uint16_t Sequence() const { return sequence_; }
    // After a restart: "RPR" asks the terminal for its last operation's whole answer. An accepted
    // purchase of the record's amount settles it as approved; anything else, or no answer, leaves
    // it to the operator.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

  protected:
    StartResult StartFromRequest(const XmlNode& request, String& reason) override;
    void StopOperation() override;
    void EndSession() override;
    bool CancelEndsOperation() const override { return false; }
    bool RequestTaken() const override { return state_ == State::Purchase && exchange_.MessageTaken(); }
    double RequestAmount() const override { return static_cast<double>(cents_) / 100; }

  private:
    enum class Answer : uint8_t { None, Cancel, Reset, Busy, Reply };

    bool MenuStartAllowed();
    // Logs every change.
    void SetState(State next);
    void Begin(State operation, const std::vector<uint8_t>& message);
    void HandleFrame(const std::vector<uint8_t>& message);
    void HandleAnswer();
    void HandleReply();
    void End(const TerminalOutcome& outcome);
    void SetSequenceBytes();
    std::string SequenceText() const;
    static void PrintPurchase(const WireReader& reply);
    static void PrintRefund(const WireReader& reply);
    static void PrintAccount(const WireReader& reply);

    AckExchange exchange_;
    State state_ = State::Idle;
    Answer answer_ = Answer::None;  // the terminal's answer that stands until the next poll handles it
    std::vector<uint8_t> message_;  // the request being served, sequence at offsets 3 and 4
    std::vector<uint8_t> reply_;    // the REPLY that answered it
    uint16_t sequence_ = 0;
    DeviceMoneySettled settled_;  // while "RPR" asks about an unsettled payment
    int64_t settle_cents_ = 0;
    DeviceMoneyOutcome settle_outcome_;
    int64_t cents_ = 0;
    bool unsent_ = false;  // the request waits for its first send (or its send after a RESET)
};

extern const DeviceType kNetpayType;
