#pragma once
// Ingenico Unicre card terminal on a Serial Port, on the "M000/P051" link: every operation asks the
// terminal's status first and sends its request once the terminal answers ready. Purchases come from
// the sale; the reconciliation ("epay_close") and the refund ("epay_refund", or the operator menu)
// also from the day operations; the reprint of the last receipt only from the menu. When the
// terminal leaves the receipt to the till, the till prints it (the card number as its last four
// digits). Every request for the terminal gets one answer.
#include <cstdint>
#include <string>
#include <string_view>

#include "payments/m000/m000_link.h"
#include "payments/terminal/payment_terminal.h"
#include "sales/payment/device_money.h"

struct DeviceType;

// The user's text for a terminal response code and its 16-character operator message: a host
// refusal or connection error named in the message, else the code's own text.
String UnicreReasonText(int code, std::string_view message);
// The 32-digit refund data from the dialog's fields; the date is dd/mm/yyyy (or dd/mm/yy), the time
// hh:mm:ss. nullopt when a field does not fit.
std::optional<std::string> UnicreRefundData(double amount, int authorisation, int audit,
                                            std::string_view date, std::string_view time);

class Unicre : public PaymentTerminal, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0B090001;

    Unicre();
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    void OperatorMenu() override;
    bool IsBusy() const override { return operation_ != Operation::None; }
    // After a restart: "P099" has the terminal give its last receipt, which is printed for the
    // operator, who then judges the unsettled payment with it in hand.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

    // The field cutter's table of a purchase reply.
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
    enum class Operation : uint8_t { None, Purchase, Refund, Reconciliation, LastReceipt };
    // The end of an operation in the state trace: the link back to sending, the driver to idle.
    void TraceIdle() const;

    void Begin(Operation operation, const std::string& request);
    // The operation starters: each builds its request with a new control number and begins it.
    // StartPurchase is false, starting nothing, when the amount has no request.
    bool StartPurchase(int64_t cents);
    void StartRefund(const std::string& refund_data);
    void StartReconciliation();
    void StartLastReceipt();
    void HandleReply(const std::string& message);
    void End(const TerminalOutcome& outcome);
    void LogFrame(const char* direction, const std::string& message) const;
    // A purchase reply for a payment the till gave up waiting for: recorded on it (true).
    bool TakeLate(const std::string& message);
    // The refund dialog; false when the operator cancelled it.
    bool RunRefundDialog();
    // Runs the menu operation in the wait box until it ends.
    void WaitForMenuOperation(const char* text);

    M000Session session_;
    DeviceMoneySettled settled_;   // while "P099" runs for an unsettled payment
    bool request_traced_ = false;  // the operation's own request, after the status, is in the trace
    M000ControlNumbers controls_;
    Operation operation_ = Operation::None;
    int64_t cents_ = 0;
    char receipt_mode_ = '1';
    uint32_t last_status_ = 0;
    bool stray_taken_ = false;  // the last stray reply was a given-up payment's late answer
};

extern const DeviceType kUnicreType;
