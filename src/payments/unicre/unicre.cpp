/*
 * Drives an Ingenico Unicre card terminal through purchases, refunds, reconciliations and prints
 * of the last receipt. The start methods here build a request string and hand it to Begin, which
 * notes its reference and passes it to session_. Poll then steps the session and turns its events
 * into trace lines, operator messages or an ending. A reply goes to HandleReply, which prints the
 * slip the terminal left to the till before it calls End. End answers through the base class, or
 * reports to the callback waiting in settled_. The members operation_, cents_ and session_
 * describe the one running operation and have to be reset together.
 */
#include "payments/unicre/unicre.h"

#include <memory>
#include <utility>

#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "devices/protocol/card_mask.h"
#include "devices/protocol/wire.h"
#include "devices/settings/settings_form.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "payments/unicre/unicre_slips.h"

namespace {

// The values must stay single digits: SetInfo keeps only the first character of the stored text,
// and that character goes into the request, so 3 is sent as '3'.
constexpr SettingChoice kReceiptModes[] = {{"TPA only", 1}, {"TPA and POS", 3}, {"POS only", 4}};

// The full layout matters only when the till may print, so the row is disabled for 1 (TPA only)
// and enabled for 3 and 4.
bool FullReceiptEnabled(const SettingsSheet& sheet) { return sheet.IntValue("PRINT_RECEIPT") != 1; }

// The keys are the ones SetInfo reads. The default "240" of TIME_OUT is repeated there for values
// that are not above zero, so change both together.
constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, "Ingenico Unicre"},
    {"TIME_OUT", "Timeout (seconds)", SettingKind::Number, 5, "240"},
    {"AUTO_REFUND", "Automatic Refund", SettingKind::Check, 1, "0"},
    {"PRINT_RECEIPT", "Print receipt", SettingKind::Choice, 0, "1", kReceiptModes},
    {"FULL_RECEIPT", "Full Layout Receipt", SettingKind::Check, 1, "1", {}, FullReceiptEnabled},
    {"SHOW_CLOSE_OPEN_ACK", "Show Acknowledge", SettingKind::Check, 1, "0"},
};
constexpr SettingsForm kForm("TPA Ingenico Unicre", kRows);

// EPAY_OPEN has a row, yet StartFromRequest refuses it and writes no reason.
constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},         {"EPAY", TerminalCommandKind::Payment},
    {"EPAY_CLOSE", TerminalCommandKind::Payment},  {"EPAY_OPEN", TerminalCommandKind::Payment},
    {"EPAY_REFUND", TerminalCommandKind::Payment}, {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
};

// The fields stand in message order, and the widths before a field give its position. The first
// three take 4 + 1 + 1 characters, so receiptCode is at 6, controlNumber at 7, responseCode at 10
// and operatorMessage at 13. Other methods read these positions directly through M000Text, so a
// changed width here must be matched there.
constexpr CutField kPurchaseFields[] = {
    {"commandCode", false, 4},
    {"dcc", true, 1},
    {"tip", true, 1},
    {"receiptCode", true, 1},
    {"controlNumber", true, 3},
    {"responseCode", true, 3},
    {"operatorMessage", false, 16},
    {"merchantName", false, 24},
    {"addressInformation", false, 24},
    {"merchantId", false, 15},
    {"terminalId", false, 15},
    {"dateTime", false, 12},
    {"cardNumber", false, 16},
    {"aidName", false, 16, FieldPresence::Chip},
    {"issuerName", false, 16},
    {"cardholderName", false, 26},
    {"cardExpiredDate", true, 4},
    {"auditNumber", false, 6},
    {"referenceNumber", false, 12},
    {"authorizationNumber", false, 6},
    {"tvr", false, 10, FieldPresence::Chip},
    {"tc", false, 16, FieldPresence::Chip},
    {"totalAmount", false, 12},
    {"signatureLine", false, 26, FieldPresence::NotDigits},
    {"retrievalId", false, 18, FieldPresence::Dcc},
    {"referenceNo", false, 14, FieldPresence::Dcc},
    {"localAmount", false, 12, FieldPresence::Dcc},
    {"exchangeRateUnit", true, 3, FieldPresence::Dcc},
    {"exchangeRateForeignCurrency", false, 3, FieldPresence::Dcc},
    {"exchangeRateInverted", true, 8, FieldPresence::Dcc},
    {"commision", false, 12, FieldPresence::Dcc},
    {"markup", true, 4, FieldPresence::Dcc},
    {"totalTransactionsCurrency", false, 12, FieldPresence::Dcc},
    {"tipAmountInForeignCurrency", false, 12, FieldPresence::DccAndTip},
    {"tipAmountInLocalCurrency", false, 12, FieldPresence::Tip},
    {"dccdisclaimer", false, 512, FieldPresence::Dcc},
};

constexpr const char* kCardNumberFields[] = {"cardNumber"};
// A name or an expiry date does not look like a card number, so LogFrame can hide these two only
// by their field positions.
constexpr const char* kHiddenFields[] = {"cardholderName", "cardExpiredDate"};

// The state lines of the trace, by state value.
constexpr const char* kStateLines[] = {
    "******** UNI_PR_INIT ***********\r\n",
    "******** UNI_PR_IDLE ***********\r\n",
    "****** UNI_PR_TERMINAL_STATUS *********\r\n",
    "****** UNI_PR_PURCHASE *********\r\n",
    "****** UNI_PR_REFUND *********\r\n",
    "****** UNI_PR_PRINT_RECONCILIATION *********\r\n",
    "****** UNI_PR_PRINT_LAST_RECEIPT *********\r\n",
};
// kFirstOperation is the index of the purchase line in kStateLines; the lines after it follow the
// order of the Operation values.
enum StateValue : int { kInit = 0, kIdle = 1, kFirstOperation = 3 };
// 4 is the answered time-out question, which has no name.
constexpr const char* kLinkLines[] = {
    "  *** UNI_INT_INIT ***\r\n",
    "  *** UNI_INT_ACK ***\r\n",
    "  *** UNI_INT_WAIT_REPLY ***\r\n",
    "  *** UNI_INT_ERROR ***\r\n",
};

// The trace's names of each operation's reply: accepted and printed by the terminal, accepted and
// left to the till, refused.
struct ReplyResults {
    M000Result printed, accepted, refused;
};
// Indexed by the value of operation_: row 0 stands for no operation, then purchase, refund,
// reconciliation and last receipt. A new operation needs a row at the same place here, in ReplyOf
// and in kStateLines.
constexpr ReplyResults kReplyResults[] = {
    {M000Result::None, M000Result::None, M000Result::None},
    {M000Result::Purchase, M000Result::PurchaseAck, M000Result::PurchaseNak},
    {M000Result::Refund, M000Result::RefundAck, M000Result::RefundNak},
    {M000Result::Reconciliation, M000Result::ReconciliationAck, M000Result::ReconciliationNak},
    {M000Result::LastReceipt, M000Result::LastReceiptAck, M000Result::LastReceiptNak},
};

// The reply kind each operation waits for.
M000Reply ReplyOf(int operation) {
    // Entry 0 belongs to no operation and only fills the place, so that the operation value can be
    // the index without an offset.
    static constexpr M000Reply kReplies[] = {M000Reply::Purchase, M000Reply::Purchase, M000Reply::Refund,
                                             M000Reply::Reconciliation, M000Reply::LastReceipt};
    return kReplies[operation];
}

// The reason of a reply: its response code at 10 and operator message at 13.
String ReplyReason(const std::string& message) {
    // The code takes the three characters at 10 to 12 and the message the sixteen at 13 to 28.
    // This holds for operation replies; status refusals and terminal errors carry theirs at 4 and
    // 7.
    return UnicreReasonText(static_cast<int>(LeadingNumber(M000Text(message, 10, 3))),
                            M000Text(message, 13, 16));
}

}  // namespace

std::span<const CutField> Unicre::PurchaseFields() { return kPurchaseFields; }

// The base class keeps a span and not a copy, so the command table has to have static storage.
Unicre::Unicre() : PaymentTerminal(kCommands) {}

void Unicre::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const int seconds = kForm.IntValue(config, "TIME_OUT");
    // The session takes milliseconds: 60 becomes 60000. Zero, a negative number or anything else
    // read as such falls back to 240 seconds.
    session_.SetAnswerTime((seconds > 0 ? seconds : 240) * 1000);
    // Only a purchase reply is noted as an answer. The amount passed is the one requested, not the
    // total printed in the reply.
    session_.SetReplyNote([this](const std::string& reply) {
        if (ClassifyM000Reply(reply) == M000Reply::Purchase)
            NoteAnswer(M000Succeeded(reply, 10), RequestAmount());
    });
    // A purchase reply that comes after the till gave up waiting for it (a time-out answered "No")
    // is recorded on that payment before it is acknowledged, alone or during the next operation.
    session_.TakeOutsideFrames(true);
    // The result is left in stray_taken_ because the note returns nothing; the Stray case of Poll
    // reads it to decide whether the operator is told.
    session_.SetStrayNote([this](const std::string& reply) { stray_taken_ = TakeLate(reply); });
    session_.SetControlLog(5, "LCR error");
    const String mode = kForm.Value(config, "PRINT_RECEIPT");
    receipt_mode_ = mode.IsEmpty() ? '1' : mode.CStr()[0];
}

// Picks the control number of the next request. That number, as the three characters at 7, is also
// the reference under which a payment is recorded, so reusing a held one could match a late reply
// to the wrong payment. The head built for the test is never sent; it only yields the number in
// its sent form. The search is limited to 16 further numbers so that it ends.
int Unicre::NextControl() {
    int control = controls_.Next();
    // A control number that an unsettled payment was sent with is not used again while it is held.
    for (int skipped = 0; skipped < 16 && KeyHeld(M000Text(M000RequestHead("P051", '0', control), 7, 3));
         ++skipped)
        control = controls_.Next();
    return control;
}

StartResult Unicre::StartFromRequest(const XmlNode& request, String& reason) {
    const String name = request.GetText("command.name", "");
    if (name == "epay") {
        // The amount travels in whole cents: 12.50 becomes 1250. StartPurchase returns false when
        // no request can be built for it, and nothing has been started then.
        if (!StartPurchase(MoneyToCents(request.GetDouble("data.value", 0)))) {
            reason = Translate("Invalid ammount\aTPA");
            return StartResult::Refused;
        }
        return StartResult::Started;
    }
    if (name == "epay_close") {
        StartReconciliation();
        return StartResult::Started;
    }
    if (name == "epay_refund") {
        // A refund needs data from the operator first; a false result means that no operation was
        // begun.
        if (!RunRefundDialog()) {
            reason = Translate("Operator canceled electronic refund\aTPA");
            return StartResult::Refused;
        }
        return StartResult::Started;
    }
    // "epay_open" and any other name: the terminal has no such operation.
    return StartResult::Refused;
}

// The common start of all operations. The request must already be complete, since its reference is
// read back out of it.
void Unicre::Begin(Operation operation, const std::string& request) {
    operation_ = operation;
    TraceM000State(kStateLines, kFirstOperation + static_cast<int>(operation) - 1);
    TraceM000Result(M000Result::None);
    TraceM000Link(kLinkLines, 0);
    LogFrame("-->", request);
    // The reference has to be recorded before the session gets the request. Otherwise a stop of
    // the program in between could leave a charge with no reference to find it by.
    NoteReference(M000Text(request, 7, 3));
    session_.Start(request, ReplyOf(static_cast<int>(operation)), false);
    TraceM000Link(kLinkLines, 1);
    // Cleared for each operation so that Poll traces the accepted status once for this one too.
    request_traced_ = false;
}

// A control number is used up even when the amount is refused, because it is drawn before the
// request is built. The amount is stored only once the request exists.
bool Unicre::StartPurchase(int64_t cents) {
    const std::optional<std::string> purchase = M000PurchaseRequest(receipt_mode_, NextControl(), cents);
    if (!purchase) return false;
    cents_ = cents;
    Begin(Operation::Purchase, *purchase);
    return true;
}

// Takes 32 characters and swaps the two middle groups: 0 to 7 stay first, 14 to 19 come next, then
// 8 to 13, then 20 to 31. Data shorter than 20 characters makes substr throw, so the caller must
// pass the full layout.
void Unicre::StartRefund(const std::string& refund_data) {
    const std::string& d = refund_data;
    // The request carries the audit number before the authorisation number.
    Begin(Operation::Refund, M000RequestHead("P061", receipt_mode_, NextControl()) + d.substr(0, 8) +
                                 d.substr(14, 6) + d.substr(8, 6) + d.substr(20, 12));
}

void Unicre::StartReconciliation() {
    Begin(Operation::Reconciliation, M000RequestHead("P001", receipt_mode_, NextControl()));
}

void Unicre::StartLastReceipt() {
    // This request is the common head cut to its first 12 characters, with nothing after it.
    Begin(Operation::LastReceipt, M000RequestHead("P099", receipt_mode_, NextControl()).substr(0, 12));
}

void Unicre::TraceIdle() const {
    TraceM000Link(kLinkLines, 0);
    TraceM000State(kStateLines, kIdle);
}

// Returns to idle without giving anybody an outcome; End and the base class do that separately.
void Unicre::StopOperation() {
    TraceIdle();
    session_.Stop();
    operation_ = Operation::None;
    cents_ = 0;
}

// Settles an open card payment by having the terminal repeat its last receipt. It returns false,
// leaving the callback unused, when an operation runs or the record is of another kind. The
// callback is stored before the start because a non-empty settled_ is what makes End and the
// time-out case treat the operation as a settlement.
bool Unicre::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (IsBusy() || record.kind != DeviceMoneyKind::CardPayment) return false;
    settled_ = std::move(settled);
    StartLastReceipt();
    return true;
}

// Tries to match a purchase reply to a payment the till gave up. The control number at 7 is the
// same reference that Begin noted. The total is in cents, so 000000001250 gives 12.50; a refused
// reply passes 0. False means that nothing was recorded, and the caller decides how to treat the
// message.
bool Unicre::TakeLate(const std::string& message) {
    if (ClassifyM000Reply(message) != M000Reply::Purchase) return false;
    const bool approved = M000Succeeded(message, 10);
    const CutRecord fields(message, kPurchaseFields);
    const double amount = static_cast<double>(LeadingNumber(fields.Text("totalAmount"))) / 100;
    if (!TakeLateAnswer(M000Text(message, 7, 3), approved, approved ? amount : 0,
                        ReplyReason(message).View()))
        return false;
    LogFrame("<--", message);
    return true;
}

// Ends the running operation by one of two ways: a request or menu operation goes through
// EndOperation, while a settlement has no request to answer and calls its callback instead.
void Unicre::End(const TerminalOutcome& outcome) {
    if (!settled_) {
        EndOperation(outcome);
        return;
    }
    // Whatever the operation left unsent must not reach the terminal later.
    DiscardUnsent();
    StopOperation();
    // The last receipt is printed (or the terminal printed it): the operator judges the payment.
    DeviceMoneySettled settled = std::move(settled_);
    // A moved-from callable may still test as set, so it is cleared explicitly. This happens
    // before the call, so a callback that starts another settlement does not have its new callback
    // wiped.
    settled_ = nullptr;
    // Only the text is filled in. A printed receipt does not tell the till whether this payment
    // was charged, so no verdict is given even on success.
    DeviceMoneyOutcome unknown;
    unknown.text =
        outcome.success ? String(Translate("The terminal's last receipt was printed\aTPA")) : outcome.reason;
    settled(unknown);
}

// Purchase replies are masked twice: first the known fields by position, then anything left that
// looks like a card number. Other messages have no field table and get the second pass only.
void Unicre::LogFrame(const char* direction, const std::string& message) const {
    if (ClassifyM000Reply(message) == M000Reply::Purchase) {
        const CutRecord fields(message, kPurchaseFields);
        Log(LogCategory::Device, 4, "%s [%d]: |%s|", direction, static_cast<int>(message.size()),
            MaskCardNumbersIn(MaskedMessage(message, fields, kCardNumberFields, kHiddenFields)).c_str());
        return;
    }
    Log(LogCategory::Device, 4, "%s [%d]: |%s|", direction, static_cast<int>(message.size()),
        MaskCardNumbersIn(message).c_str());
}

// One step of the driver. The order of the checks matters: device state first, then an open
// operator question, then a port that is not ready, then the idle case, and only last the running
// operation.
void Unicre::Poll() {
    if (status != last_status_) {
        last_status_ = status;
        Log(LogCategory::Debug, 5, "--- state |%x| ---", status);
    }
    // A fault the port reports is taken note of once: it becomes an announced fault.
    if (DeviceStateOf(status) == DeviceStateOf(kDeviceError))
        status = kDeviceErrorAnnounced | (status & 0xFFFF);
    // Nothing is read from the port while the question is open, so bytes that arrive meanwhile
    // wait for a later poll.
    if (IsAsking()) return;
    DeviceLinkEnd* link = Input(0);
    if (status != kDeviceReady) {
        // Input that arrives while the device is not ready is thrown away, so that a torn message
        // cannot be joined to a later one.
        if (link)
            while (link->ReadByte() >= 0) {
            }
        if (IsBusy())
            End({false, 0,
                 String(Translate(
                     "Terminal not ready. Verify terminal configurations and try again later\aTPA"))});
        return;
    }
    if (!IsBusy()) {
        // Nothing is awaited: whatever the terminal sends is refused, but for the late answer of a
        // payment the till gave up, which is recorded first and then acknowledged.
        if (session_.Step(link) == M000Session::Event::Outside) {
            if (TakeLate(session_.Message()))
                session_.Acknowledge(link);
            else
                session_.Refuse(link);
        }
        return;
    }
    const M000Session::Event event = session_.Step(link);
    // The session sends a status request ahead of the operation's own. StatusAccepted can hold
    // over many polls, so the flag limits these trace lines to the first.
    if (session_.StatusAccepted() && !request_traced_) {
        // The status was answered: the operation's own request goes out.
        request_traced_ = true;
        TraceM000Result(M000Result::StatusAck);
        TraceM000Link(kLinkLines, 0);
        TraceM000Link(kLinkLines, 1);
    }
    switch (event) {
        case M000Session::Event::None:
        case M000Session::Event::Outside:  // never while an operation runs
            return;
        case M000Session::Event::Taken:
            // The request has been taken; from here the trace shows the wait for the reply.
            TraceM000Link(kLinkLines, 2);
            return;
        case M000Session::Event::Reply:
            LogFrame("<--", session_.Message());
            HandleReply(session_.Message());
            return;
        case M000Session::Event::Notification:
            LogFrame("<--", session_.Message());
            TraceM000Result(M000Result::Notification);
            // The wait for the reply starts again.
            TraceM000Result(M000Result::None);
            // The text starts at 7 and is limited to 1024 characters. The operation stays open,
            // since a notification is not its reply.
            QueueWarning(M000Text(session_.Message(), 7, 1024).c_str());
            return;
        case M000Session::Event::Stray:
            // Another request's reply: it is told (unless a given-up payment took it), and this
            // operation waits on for its own.
            if (std::exchange(stray_taken_, false)) return;
            LogFrame("<--", session_.Message());
            QueueError(ErrorType::Hardware, M000StrayText(session_.Message()).CStr());
            return;
        // The terminal refused before the operation's request went out. Code and message stand at
        // 4 and 7 here, so ReplyReason, which reads 10 and 13, does not fit.
        case M000Session::Event::StatusRefused:
            LogFrame("<--", session_.Message());
            TraceM000Result(M000Result::StatusNak);
            End({false, 0,
                 UnicreReasonText(static_cast<int>(LeadingNumber(M000Text(session_.Message(), 4, 3))),
                                  M000Text(session_.Message(), 7, 16))});
            return;
        case M000Session::Event::GaveUp:
            TraceM000Link(kLinkLines, 3);
            // Answered separates a terminal that replied but did not let the operation proceed
            // from one that stayed silent; the reason shown depends on it.
            End({false, 0,
                 String(Translate(session_.Answered() ? "Terminal Period Close\aTPA"
                                                      : "Terminal is not responding\aTPA"))});
            return;
        case M000Session::Event::StatusTimeOut:
            // No request went out: nothing can have been charged.
            End({false, 0, String(Translate("Communication Timeout\aTPA"))});
            return;
        case M000Session::Event::RequestTimeOut: {
            const double amount = RequestAmount();
            // A settlement only asked for a receipt, so its time-out is a plain failure and the
            // operator is not asked whether the sale was paid.
            if (settled_) {
                End({false, 0, String(Translate("Communication Timeout\aTPA"))});
                return;
            }
            // This does the work of StopOperation in pieces, with the question in the middle. The
            // session is stopped and the operation cleared before FinishUnknown, because an open
            // question does not by itself keep the driver from going on. The amount was read
            // earlier, while the operation was still set.
            DiscardUnsent();
            session_.Stop();
            operation_ = Operation::None;
            FinishUnknown(amount);
            // The time-out question has been answered; the driver starts again.
            TraceM000Link(kLinkLines, 4);
            TraceM000State(kStateLines, kInit);
            TraceIdle();
            cents_ = 0;
            return;
        }
    }
}

// Turns the reply of the running operation into a slip and an outcome. Slips are sent before End,
// because End clears the operation and, for a settlement, reports that the receipt was printed.
void Unicre::HandleReply(const std::string& message) {
    DeviceLinkEnd* link = Input(0);
    const M000Reply kind = ClassifyM000Reply(message);
    if (kind == M000Reply::Other) {
        // A terminal error: its code at 4 and its message at 7.
        session_.Acknowledge(link);
        TraceM000Result(M000Result::StatusError);
        End({false, 0,
             UnicreReasonText(static_cast<int>(LeadingNumber(M000Text(message, 4, 3))),
                              M000Text(message, 7, 16))});
        return;
    }
    const bool accepted = M000Succeeded(message, 10);
    // Position 6 is the receipt code; 1 means that the terminal printed, so the till must not
    // print the slip again.
    const bool terminal_printed = M000Text(message, 6, 1) == "1";
    const String reason = ReplyReason(message);
    if (operation_ != Operation::None) {
        const ReplyResults& names = kReplyResults[static_cast<int>(operation_)];
        TraceM000Result(!accepted ? names.refused : terminal_printed ? names.printed : names.accepted);
    }
    // A refusal ends here, before any slip is printed.
    if (!accepted) {
        End({false, 0, reason});
        return;
    }
    switch (operation_) {
        case Operation::Purchase:
            if (!terminal_printed) PrintSlip(UnicrePurchaseSlip(CutRecord(message, kPurchaseFields)), 2);
            // The sale is told the requested amount, not the total in the reply. It is read before
            // End runs, which resets the operation.
            End({true, RequestAmount(), reason});
            return;
        case Operation::Refund:
            if (!terminal_printed) PrintSlip(UnicreRefundSlip(), 2);
            // The paid amount stays 0, so the reply carries no paid value.
            End({true, 0, reason});
            return;
        case Operation::Reconciliation:
            if (!terminal_printed) PrintSlip(UnicreStatementSlip(message), 1);
            End({true, 0, reason});
            return;
        case Operation::LastReceipt:
            if (!terminal_printed) PrintSlip(UnicreLastReceiptSlip(message), 1);
            // Within a settlement this success only means that the receipt is there; End leaves
            // the judgement of the payment to the operator.
            End({true, 0, reason});
            return;
        case Operation::None:
            return;
    }
}

// The registry row creates the driver and names kForm, the same form whose keys SetInfo reads.
const DeviceType kUnicreType{Unicre::kTypeId,
                             "Ingenico Unicre",
                             [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<Unicre>(); },
                             nullptr,
                             nullptr,
                             0,
                             1,
                             81,
                             99,
                             &kForm};
