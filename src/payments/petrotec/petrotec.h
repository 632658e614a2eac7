#pragma once
// Petrotec card terminal on a Socket Port, on the "M000/P051" link. The first operation asks the
// terminal's status and keeps its header and footer lines; once the terminal has answered ready,
// later operations send their request at once (with receipts left to the terminal, never). It runs
// purchases, and the close (or close and reopen) of the accounting period from a command, a control
// message or its operator menu. When the till prints the receipt, the card number shows only its
// last four digits. Every request for the terminal gets one answer.
#include <cstdint>
#include <span>
#include <string>

#include "payments/m000/m000_link.h"
#include "payments/terminal/payment_terminal.h"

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

class Petrotec : public PaymentTerminal {
  public:
    static constexpr uint32_t kTypeId = 0x0B100001;

    Petrotec();
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;
    void OperatorMenu() override;
    bool IsBusy() const override { return operation_ != Operation::None; }

    static std::span<const CutField> PurchaseFields();

  protected:
    StartResult StartFromRequest(const XmlNode& request, String& reason) override;
    void StopOperation() override;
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
};

extern const DeviceType kPetrotecType;
