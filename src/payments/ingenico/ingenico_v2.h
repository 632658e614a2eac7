#pragma once
// The newer Ingenico terminals on the same serial link: every operation starts with a status
// request ("M000", which also says how the POS prints); the terminal sends its receipts as text
// ("M004") that the POS prints, with the contactless logo where the text asks for it; the terminal's
// own menu functions start from the POS ("M005"); an unattended terminal (the self-service series)
// has its purchases confirmed ("M020"). When a purchase or refund answer never comes, the operator
// confirms the outcome, or has the terminal print its last receipt first.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "devices/protocol/ack_exchange.h"
#include "documents/jobs/print_job.h"
#include "payments/ingenico/ingenico.h"

class WireReader;

class IngenicoV2 : public PaymentTerminal, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0B030002;
    static constexpr uint32_t kSelfServiceTypeId = 0x0B030003;

    explicit IngenicoV2(bool unattended);
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;
    void OperatorMenu() override;
    // The operator menu's action of code (4 to 15), as if chosen in the menu; a wait box stays up
    // while it runs.
    void RunMenuAction(int code);
    bool IsBusy() const override { return operation_ != Operation::None; }
    // After a restart: menu function 5 ("M005") has the terminal give its last transaction's
    // receipt, which is printed; the operator then judges the unsettled payment with it in hand.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;
    bool Unattended() const { return unattended_; }

    // The choice of the time-out window: 1 Ok, 2 Cancel, 3 print the last receipt. Tests answer it.
    using TimeoutChoice = std::function<int()>;
    static void SetTimeoutChoice(TimeoutChoice choice);

  protected:
    StartResult StartFromRequest(const XmlNode& request, String& reason) override;
    void StopOperation() override;
    void EndSession() override;
    bool RequestTaken() const override;
    double RequestAmount() const override;

  private:
    enum class Operation : uint8_t { None, Purchase, ClosePeriod, OpenPeriod, Refund, Menu, Confirmation };
    // The link's state within an operation; DialogOpen keeps the link quiet while the operator is
    // asked.
    enum class Link : uint8_t { Init, Ack, WaitReply, Error, DialogOpen };

    void Begin(Operation operation, std::vector<uint8_t> message);
    void SendNext();
    void End();
    // Ends an operation of the operator menu that the operator gave up waiting for.
    void Abort();
    void Report(bool success, const String& reason, double paid = 0);
    void HandleFrame(const std::vector<uint8_t>& message);
    void StatusAnswer(const WireReader& answer, bool good);
    void OperationAnswer(const WireReader& answer, bool good);
    void MenuAnswer(const WireReader& answer, bool good);
    void TimeOut();
    void AskTimeout(double amount);
    void AskConfirmation(const char* text);
    String Error(const WireReader& answer);
    std::vector<uint8_t> StatusRequest() const;
    std::vector<uint8_t> OperationRequest(const char* id, const char* kind, const char* station,
                                          std::string_view tail) const;
    std::vector<uint8_t> MenuRequest(int function) const;
    void StartMenuFunction(int function, const char* wait_text);
    void WaitWindow(const char* text, bool may_abort = true);
    void AddReceiptText(const std::string& copy, std::string_view text);
    void PrintTerminalReceipt();
    void ArchiveReceipts();
    void LogState(const char* text) const;
    void SetLink(Link next);
    void LogSent(std::span<const uint8_t> body) const;

    const bool unattended_;
    AckExchange exchange_;
    Operation operation_ = Operation::None;
    Link link_ = Link::Init;
    DeviceMoneySettled settled_;               // while function 5 runs for an unsettled payment
    Operation interrupted_ = Operation::None;  // a purchase or refund whose last receipt was asked
    std::vector<uint8_t> message_;             // the operation's request
    int64_t amount_cents_ = 0;                 // of the purchase or refund
    int menu_function_ = -1;
    bool status_ok_ = false;  // the status answer was good: the operation's request is next
    bool show_acknowledgements_ = false;
    bool print_merchant_ = true;
    int print_receipt_ = 1;
    std::string layout_ = "IX";
    char print_flag_ = '0';
    std::string receipt_copy_;
    std::string receipt_text_;
    std::vector<PrintJob> pending_archives_;
    int process_ = 0;
    int closing_employee_ = 0;
};

// The contactless logo the terminals' receipts ask for, as Base64 PNG text ("" when the picture is
// missing).
const String& ContactlessLogo();
