#pragma once
// Ingelink SVDI payment service on a Socket Port, over the fixed record link: each operation is one
// 263-byte request answered by one 5128-byte reply, with no acknowledgement and no retry. Purchases
// and the accounting period come from command documents, customer surveys from documents and the
// survey dialog, pinpad requests from control messages, and the maintenance operations from the
// operator menu. Replies carry the service's receipts (printed with the till's header and footer,
// card numbers as their last four digits) and answer codes that may ask the operator a question.
// While a purchase runs, every unknown outcome asks whether to close the table.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/ports/deadline.h"
#include "devices/protocol/exchange_states.h"
#include "devices/protocol/fixed_record_link.h"
#include "documents/jobs/print_job.h"
#include "foundation/trees/xml_node.h"
#include "payments/terminal/payment_terminal.h"
#include "sales/payment/device_money.h"

struct DeviceType;

// Message kinds of the requests the driver sends.
enum class SvdiKind : char {
    None = 0,
    PinpadCharacteristics = '?',
    AutomaticCloseOpenPeriod = 'A',
    CreditAuthorization = 'B',
    CommunicationTest = 'C',
    Refund = 'D',
    CancelCreditAuthorization = 'E',
    PrintPendingReversal = 'G',
    Authorization = 'H',
    PurchaseAfterAuthorization = 'K',
    PrintLocalData = 'L',
    MaintenanceIntervention = 'M',
    PinpadTest = 'N',
    OpenPeriod = 'O',
    Polling = 'P',
    ServicePayment = 'Q',
    PrintOfflineRecords = 'R',
    Purchase = 'S',
    PrintLastIcc = 'T',
    ClosePeriod = 'V',
    SetDateTime = 'Y',
    RepeatLastReceipt = 'Z',
    SoftwareUpdate = 'c',
    ConfirmSale = 'f',
    DeletePendingReversal = 'g',
    PinpadRequest = 'i',
    StatementInquiry = 'm',
    PrivateLabel = 'p',
    DeleteOfflineRecords = 'r',
    BalanceInquiry = 's',
    PrintPendingAuthorizations = 'u',
    Survey = 'x',
    DeletePendingAuthorizations = 'y',
    ActivateMaintenanceMenu = 'z',
};

// The user-visible name of a kind code ("" when it has none), and its trace name.
const char* SvdiKindName(int code);
const char* SvdiKindTrace(int code);

// Data texts of the requests that carry one.
std::string SvdiRefundData(int pinpad, int year, int month, int day, int hour, int minute, int second);
std::string SvdiServicePaymentData(int entity, int reference);
std::string SvdiSurveyData(int survey, int timeout, bool paid_electronically, int year, int month, int day,
                           int hour, int minute, int second);
std::string SvdiOptionData(int option);

// The reply's data block as a tree "data": "ret", "siz", then one "command" per answer message
// (a new one at every A030 but the first), each with "fields" in arrival order and, for "P142",
// "transactions" and "contracts", for "P108", "records".
XmlNode SvdiReplyTree(const FixedReply& reply);

// The first length characters (at most 127) of text as cents, negated for sign '-'; 0 when blank.
double ParseCents(std::string_view text, int length, char sign);
// The text of the n-th child named tag (ASCII case ignored), "" when there is none.
String NthFieldText(const XmlNode& element, std::string_view tag, int n);
// The number of the first two characters; 0 when blank.
int TwoDigitCount(std::string_view text);

// The totals of an accounting-period answer (kept for the log).
struct SvdiPeriodTotals {
    struct Transaction {
        std::string a054;
        int a052 = 0;
        double a053 = 0;
    };
    struct Contract {
        std::string a054;
        int a052 = 0;
        double a053 = 0;
        double a103 = 0;
    };
    std::string message_code, a038, a085;
    int a001 = 0, a031 = 0, a032 = 0, a029 = 0, e181 = 0, e188 = 0, a104 = 0;
    int transaction_count = 0, contract_count = 0;
    double total = 0;
    std::vector<Transaction> transactions;
    std::vector<Contract> contracts;
};
SvdiPeriodTotals ReadPeriodTotals(const XmlNode& tree);

// The receipt text split on ESC 't' 0x03; the pieces in order, an empty last one dropped.
std::vector<std::string> SplitSvdiReceipts(std::string_view text);

class SvdiTerminal : public PaymentTerminal, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0B080001;

    using High = ExchangeHigh;
    using Low = ExchangeLow;

    SvdiTerminal();
    void Init() override;
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    // 0xFF and node-tree text: a pinpad request; 1 Close Period, 2 Open Period. 0 started or
    // ignored, 1 not ready, 2 busy.
    int Control(std::span<const uint8_t> message) override;
    void OperatorMenu() override;
    bool IsBusy() const override { return kind_ != SvdiKind::None; }
    // After a restart: the repeat of the last receipt ('Z') prints what the service last did; its
    // answer needs the operator's confirmation, which the record's own question asks for.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

    High HighState() const { return states_.High(); }
    Low LowState() const { return states_.Low(); }
    const SvdiPeriodTotals& PeriodTotals() const { return totals_; }
    const FixedRequest& LastRequest() const { return request_; }

    // The option lists of the private-label cards and the menu; tests answer them themselves.
    using OptionChooser =
        std::function<int(const char* title, const std::vector<std::pair<int, String>>& items)>;
    static void SetOptionChooser(OptionChooser chooser);
    // The box of return codes 98 and 99: 1 Ok, 2 Cancel, 3 Print Last Receipt.
    using ConfirmationBox = std::function<int()>;
    static void SetConfirmationBox(ConfirmationBox box);

  protected:
    StartResult StartFromRequest(const XmlNode& request, String& reason) override;
    void StopOperation() override;
    String BusyReason(std::string_view name) const override;
    void NoteBusyRefusal(std::string_view name) const override;
    void AddReplyFields(XmlNode& data) override;
    bool RequestTaken() const override { return purchase_ && states_.Low() != Low::Init; }
    double RequestAmount() const override {
        return purchase_ ? static_cast<double>(purchase_cents_) / 100 : 0;
    }

  private:
    enum class Result : uint8_t {
        None,
        Purchase,
        CloseAccount,
        Timeout,
        Error,
        Accepted,
        NeedsConfirmation,
        ConfirmDelivery,
    };

    // Builds the request record of kind; false (nothing built) when cents does not fit.
    bool Build(SvdiKind kind, int64_t cents, std::string_view data, char sub_code = '0');
    // Logs the kind's trace name (" * MSG_PURCHASE *"); nothing for a kind without one.
    void TraceMessageKind(SvdiKind kind) const;
    void SendRequest();
    void ReceiveReply();
    void ProcessReply(std::span<const uint8_t, kFixedReplySize> record);
    void ProcessAnswer(const FixedReply& reply);
    void ExchangeStep();
    void AnswerTimeout();
    void Act();
    void ReturnToIdle();
    void ResetExchange();
    void SetHigh(High next) { states_.SetHigh(next); }
    void SetLow(Low next) { states_.SetLow(next); }
    void SetResult(Result result);
    void End(const TerminalOutcome& outcome);
    // Asks the operator while the exchange stands still; true for "Yes".
    bool Ask(const char* text);
    void AnswerPurchase(bool paid);
    void ConfirmTransaction();
    void ConfirmDeliveryStep();
    void PinpadAnswer(std::span<const uint8_t, kFixedReplySize> record, int32_t code);
    void SurveyRequest(const XmlNode& request);
    // The amount of the running request record, as money.
    double RecordAmount() const;
    double OutcomeAmount() const { return purchase_ ? RequestAmount() : RecordAmount(); }
    String ErrorText(int code);
    void DiscardInput();

    void PrintReceipts(const FixedReply& reply);
    void ArchiveReceipts();
    void ShowVerificationNotice();
    void PrivateLabelCard(std::span<const uint8_t, kFixedReplySize> record);
    int ChoosePaymentOption(int code);

    // The menu's dialogs; each builds its request, or nothing when cancelled.
    void RunPlain(SvdiKind kind);
    void RefundDialog();
    void ServicePaymentDialog();
    void AuthorizationDialog(SvdiKind kind);
    void SurveyDialog();
    void SetDateTimeDialog();
    void OptionListDialog(SvdiKind kind);
    void WaitForOperation(const char* text, bool allow_abort);
    // Builds a request with an amount and waits for its answer; an amount the record cannot hold
    // ends the operation at once.
    void RunWithAmount(SvdiKind kind, int64_t cents, std::string_view data, const char* text,
                       bool allow_abort);

    struct ControlRecord {
        int id = 0;
        int operation_code = 0;
        std::string client_name;
        int last_attempt = 0;
        int message_code = 0;
        int no_return = 0;
    };
    static ControlRecord ParseControlRecord(std::string_view text);
    void PinpadRequest();

    ExchangeStates states_;
    Result result_ = Result::None;
    SvdiKind kind_ = SvdiKind::None;
    SvdiKind previous_kind_ = SvdiKind::None;
    bool purchase_ = false;       // the operation is a purchase ('S' and its follow-ups)
    DeviceMoneySettled settled_;  // while 'Z' runs for an unsettled payment
    int64_t purchase_cents_ = 0;  // what the purchase asks for
    int delivery_answer_ = -1;    // the operator's answer to the delivery question, for 'f'
    int32_t return_code_ = 0;
    uint32_t last_status_ = 0xFFFFFFFFu;
    int time_out_seconds_ = 240;
    int payment_method_ = 999999;
    int cashier_ = 999999;
    bool show_purchase_ack_ = true;
    int copies_ = 1;
    std::string bin_, bin2_;
    int private_label_ = 70, private_label2_ = 75;
    Deadline reply_deadline_;
    Deadline wait_timer_;
    FixedRequest request_{};
    FixedRecordReceiver receiver_;
    XmlNode tree_;
    SvdiPeriodTotals totals_;
    ControlRecord control_;
    std::vector<PrintJob> pending_archives_;
    int archive_process_ = 0;
};

extern const DeviceType kSvdiType;
