#pragma once
// Petrotec card terminal on a Socket Port, on the "M000/P051" link. The first operation asks the
// terminal's status and keeps its header and footer lines; once the terminal has answered ready,
// later operations send their request at once (with receipts left to the terminal, never). It runs
// purchases, and the close (or close and reopen) of the accounting period from a command, a control
// message or its operator menu. When the till prints the receipt, the card number shows only its
// last four digits. Every request for the terminal gets one answer. A purchase reply that comes
// while no operation awaits it (the terminal repeats one that a restart left unread) is taken: it
// settles the unsettled payment of this terminal when its amount and control number are that
// payment's, or it is told. A purchase reply that comes after the till gave up waiting for it (a
// time-out answered "No"), alone or during the next operation, is recorded on that payment by its
// control number before it is acknowledged.
#include <cstdint>
#include <span>
#include <string>

#include "devices/ports/deadline.h"
#include "payments/m000/m000_link.h"
#include "payments/terminal/payment_terminal.h"
#include "sales/payment/device_money.h"

struct DeviceType;
class PrintJob;

// The user's text for the error number at the start of text, and for the status words in a
// 16-character text.
String PetrotecErrorText(std::string_view text);
String PetrotecStatusText(std::string_view text);
// The amount line of the receipt from the request's 8 amount characters.
std::string PetrotecAmountLine(std::string_view amount);

struct PetrotecSlipSettings {
    bool full = true;       // the long layout
    bool status_ok = true;  // the terminal data's header lines are printed
};
// The purchase receipt from the reply's fields, the terminal data of the last accepted status reply
// and the purchase request.
PrintJob PetrotecPurchaseSlip(const CutRecord& fields, std::string_view terminal_data,
                              std::string_view request, PetrotecSlipSettings settings);

class Petrotec : public PaymentTerminal, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0B100001;

    Petrotec();
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;
    void OperatorMenu() override;
    bool IsBusy() const override { return operation_ != Operation::None || settled_ != nullptr; }
    // After a restart: the terminal has no query for an earlier purchase, but its reply may still
    // wait on the line. For a while such a reply of the record's amount and control number settles
    // it; silence leaves it to the operator.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

    static std::span<const CutField> PurchaseFields();

  protected:
    StartResult StartFromRequest(const XmlNode& request, String& reason) override;
    void StopOperation() override;
    void EndSession() override;
    bool RequestTaken() const override { return session_.RequestTaken(); }
    double RequestAmount() const override {
        return operation_ == Operation::Purchase ? static_cast<double>(cents_) / 100 : 0;
    }

  private:
    int NextControl();
    enum class Operation : uint8_t { None, Purchase, PeriodClose, PeriodCloseOpen };

    void Begin(Operation operation);
    // The operation starters: each builds its request and begins it. StartPurchase is false,
    // starting nothing, when the amount has no request.
    bool StartPurchase(int64_t cents);
    void StartPeriodClose();
    void StartPeriodCloseOpen();
    // The state lines of the trace: high-level 0 init, 1 idle, 3 to 5 the operations; low-level
    // 0 send, 1 waiting for the acknowledgement, 2 waiting for the reply, 3 given up.
    void TraceState(int high) const;
    void TraceLink(int low) const;
    void TraceIdle() const;
    void HandleReply(const std::string& message);
    void End(const TerminalOutcome& outcome);
    void LogFrame(const char* direction, const std::string& message) const;
    void WaitForMenuOperation(const char* text);
    void TakeLeftover(const std::string& message);
    bool TakeLate(const std::string& message);
    void EndSettling(const DeviceMoneyOutcome& outcome);

    M000Session session_;
    M000ControlNumbers controls_;
    Operation operation_ = Operation::None;
    std::string request_;
    std::string terminal_data_;  // the first 168 bytes of the last accepted status reply
    int64_t cents_ = 0;
    char receipt_mode_ = '1';
    bool status_ok_ = false;
    bool show_close_open_ack_ = false;
    bool full_receipt_ = true;
    // Listening for a reply left on the line from before a restart, for this record.
    DeviceMoneySettled settled_;
    DeviceMoneyRecord leftover_record_;
    Deadline leftover_time_;
    bool stray_taken_ = false;  // the last stray reply was a given-up payment's late answer
};

extern const DeviceType kPetrotecType;
