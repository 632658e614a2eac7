#pragma once
// Ingenico card terminal on a serial link: purchase ("P051"), refund ("P061"), open and close of the
// terminal's accounting period ("P001", "P042"), each after a status request ("M000") unless the
// last status answer allowed it. When the POS prints the receipts (print mode 3 or 4) the driver
// lays them out from the answer's fields. The operator menu opens and closes the period and makes
// refunds.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "devices/ports/deadline.h"
#include "devices/protocol/ack_exchange.h"
#include "devices/protocol/frame_scanner.h"
#include "payments/ingenico/ingenico_protocol.h"
#include "payments/terminal/payment_terminal.h"
#include "sales/payment/device_money.h"

struct DeviceType;
class PrintJob;
class WireReader;

// The fields of a refund: the amount, the refunded payment's pinpad id, its date and time.
struct IngenicoRefund {
    double amount = 0;
    int pinpad_id = 0;
    int year = 0, month = 0, day = 0;
    int hours = 0, minutes = 0, seconds = 0;
};

// The 30 characters of a refund request after its head (amount, pinpad id, date, time), from the
// refund dialog prefilled with the request's original amount, date and time (none from the menu);
// nullopt when the operator cancels it, or at once for an unattended request, whose pinpad id
// nobody can give.
std::optional<std::string> IngenicoRefundTail(const XmlNode* request);
// The reason given to a refund request that IngenicoRefundTail did not make into a message.
const char* IngenicoRefundRefusal(const XmlNode& request);

class Ingenico : public PaymentTerminal, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0B030001;

    Ingenico();
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;
    void OperatorMenu() override;
    bool IsBusy() const override { return operation_ != Operation::None || settled_ != nullptr; }
    // After a restart: the terminal has no query for an earlier payment, but its answer may still
    // wait on the line (it repeats an answer that got no ACK). For a while such a purchase answer
    // settles the record; silence leaves it to the operator.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

    // The refund dialog, prefilled; nullopt when cancelled. By default a window; tests answer it.
    using RefundForm = std::function<std::optional<IngenicoRefund>(const IngenicoRefund& preset)>;
    static void SetRefundForm(RefundForm form);

  protected:
    StartResult StartFromRequest(const XmlNode& request, String& reason) override;
    void NoteBusyRefusal(std::string_view name) const override;
    void StopOperation() override;
    void AddReplyFields(XmlNode& data) override;
    bool RequestTaken() const override;
    double RequestAmount() const override;

  private:
    enum class Operation : uint8_t { None, Purchase, ClosePeriod, OpenPeriod, Refund };

    void Begin(Operation operation, std::vector<uint8_t> message);
    void SendNext();
    void End();
    void Report(bool success, const String& reason, double paid = 0);
    void HandleFrame(const std::vector<uint8_t>& message);
    // The answer group the request on the line waits for.
    ingenico::AnswerGroup AwaitedGroup() const;
    void StrayAnswer(const WireReader& answer, ingenico::AnswerGroup group);
    void StatusAnswer(const WireReader& answer, bool good);
    void PurchaseAnswer(const WireReader& answer, bool good);
    void PeriodAnswer(const WireReader& answer, bool open, bool good);
    void RefundAnswer(const WireReader& answer, bool good);
    void TimeOut();
    void SettleStep();
    void TakeLeftover(const std::vector<uint8_t>& message);
    String Error(int code);
    std::vector<uint8_t> StatusRequest() const;
    std::vector<uint8_t> OperationRequest(const char* id, std::string_view tail) const;
    void WaitWindow(const char* text);

    // Receipts, when the POS prints them.
    void StartReceipt(PrintJob& job, std::span<const uint8_t> answer) const;
    void EndReceipt(PrintJob& job) const;
    void PrintPurchaseReceipt(std::span<const uint8_t> answer) const;
    void PrintRefundReceipt(std::span<const uint8_t> answer) const;
    void PrintOpenPeriodReceipt() const;
    void PrintClosePeriodReceipt() const;

    AckExchange exchange_;
    Operation operation_ = Operation::None;
    std::vector<uint8_t> message_;  // the operation's request
    bool sent_request_ = false;     // the last send was the operation's request, not the status
    bool status_ok_ = false;
    bool open_receipt_pending_ = false;
    bool early_replied_ = false;
    bool waiting_ = false;  // the wait window is open
    int show_purchase_ack_ = 1;
    char print_mode_ = '1';
    bool show_acknowledgements_ = false;
    bool full_receipt_ = true;
    bool no_wait_purchase_ = false;
    std::span<const uint8_t> frame_;  // the answer being handled
    std::vector<uint8_t> status_record_;
    std::vector<uint8_t> open_record_;
    std::vector<uint8_t> close_record_;
    // Listening for an answer left on the line from before a restart.
    DeviceMoneySettled settled_;
    std::optional<FrameScanner> leftover_;
    Deadline leftover_time_;
    double leftover_amount_ = 0;
};

extern const DeviceType kIngenicoType;
