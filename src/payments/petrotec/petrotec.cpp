/*
 * Turns payment and period commands into text requests for the terminal and its replies into
 * outcomes for the till. A starter builds request_, Begin hands it to session_, and Poll steps
 * that session and acts on the events it returns. An awaited reply goes through HandleReply to
 * End; refusals and time-outs are ended by Poll itself. Replies that belong to no running
 * operation are matched to older payments by TakeLate and TakeLeftover. operation_ marks a running
 * operation and settled_ an older payment being waited for, and status_ok_ is carried from one
 * operation to the next.
 */
#include "payments/petrotec/petrotec.h"

#include <cmath>
#include <memory>
#include <utility>

#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "devices/protocol/card_mask.h"
#include "devices/protocol/wire.h"
#include "devices/settings/settings_form.h"
#include "documents/jobs/print_job.h"
#include "foundation/core/error_types.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "sales/payment/device_money_recovery.h"

namespace {

// SetInfo keeps just the first character of the stored value as receipt_mode_, so each number here
// must stay a single digit.
constexpr SettingChoice kReceiptModes[] = {{"TPA only", 1}, {"TPA and POS", 2}, {"POS only", 0}};

// The long layout concerns a slip printed by the till, so the row is open for modes 0 and 2 and
// closed for 1, where the terminal prints alone.
bool FullReceiptEnabled(const SettingsSheet& sheet) { return sheet.IntValue("PRINT_RECEIPT") != 1; }

// The 240 seconds are repeated in SetInfo as the fallback for a zero or negative setting; change
// both together.
constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, "Petrotec"},
    {"TIME_OUT", "Timeout (seconds)", SettingKind::Number, 5, "240"},
    {"PRINT_RECEIPT", "Print receipt", SettingKind::Choice, 0, "1", kReceiptModes},
    {"FULL_RECEIPT", "Full Layout Receipt", SettingKind::Check, 1, "1", {}, FullReceiptEnabled},
    {"SHOW_CLOSE_OPEN_ACK", "Show Acknowledge", SettingKind::Check, 1, "0"},
};
constexpr SettingsForm kForm("TPA Petrotec", kRows);

// The two period commands are of the Payment kind although they take no money: StartFromRequest
// serves them beside epay, and RequestAmount gives 0 for them.
constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},
    {"EPAY", TerminalCommandKind::Payment},
    {"EPAY_CLOSE", TerminalCommandKind::Payment},
    {"EPAY_CLOSE_OPEN", TerminalCommandKind::Payment},
    {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
};

// The fields lie one after another, so an offset is the sum of the widths before it: 4 + 2 + 1
// puts controlNumber at 7, and 3 more put responseCode at 10. Other methods read those places by
// number, so a width changed here must be changed there too.
constexpr CutField kPurchaseFields[] = {
    {"commandCode", false, 4},
    {"ppadNumber", true, 2},
    {"receiptCode", true, 1},
    {"controlNumber", true, 3},
    {"responseCode", true, 3},
    {"operatorMessage", false, 16},
    {"accountPeriodNumber", true, 3},
    {"transactionSequenceNumber", true, 3},
    {"messageNumber", true, 3},
    {"responseDateTime", false, 14},
    {"amountTransaction", true, 8},
    {"PAN", false, 20},
    {"SAN_Authorisation", false, 20},
    {"issuerName", false, 20},
    {"receiptFormat", true, 1},
    {"retailerIdentification", false, 20, FieldPresence::P251},
    {"amountText", false, 20, FieldPresence::P251},
    {"commissionSignal", false, 1},
    {"commissionValue", false, 8},
    {"textClientReceipt", false, 255},
};

constexpr const char* kCardNumberFields[] = {"PAN"};
// The receipt reads as far as character 156 of this block (9 characters from 148), so a size below
// 157 would cut its header.
constexpr int kTerminalDataSize = 168;
// Longer than the terminal's three sends of one reply.
constexpr int kLeftoverAnswerMs = 15000;

// The period requests: close, or close and open again.
std::string PeriodRequest(char kind) { return std::string("T00100") + kind; }

}  // namespace

// The span lends out the static table without copying it, so it stays valid for the whole run.
std::span<const CutField> Petrotec::PurchaseFields() { return kPurchaseFields; }

// Makes the session hand over frames that come outside an operation; Poll sees them as
// Event::Outside and gives them to TakeLeftover.
Petrotec::Petrotec() : PaymentTerminal(kCommands) { session_.TakeOutsideFrames(true); }

void Petrotec::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const int seconds = kForm.IntValue(config, "TIME_OUT");
    // The session counts in milliseconds: a setting of 30 becomes 30000, and 0 becomes 240000.
    session_.SetAnswerTime((seconds > 0 ? seconds : 240) * 1000);
    // Notes the approval or refusal of a purchase with its amount; a period reply concerns no
    // payment and is passed over. The response code is tested at character 10.
    session_.SetReplyNote([this](const std::string& reply) {
        if (ClassifyM000Reply(reply) == M000Reply::Purchase)
            NoteAnswer(M000Succeeded(reply, 10), RequestAmount());
    });
    // The result is kept in stray_taken_ so that Poll can tell a stray reply already recorded on
    // its payment from one it still has to show.
    session_.SetStrayNote([this](const std::string& reply) { stray_taken_ = TakeLate(reply); });
    session_.SetControlLog(4, nullptr);
    const String mode = kForm.Value(config, "PRINT_RECEIPT");
    // An empty setting counts as '1', the terminal printing alone.
    receipt_mode_ = mode.IsEmpty() ? '1' : mode.CStr()[0];
    show_close_open_ack_ = config.GetInt("SHOW_CLOSE_OPEN_ACK") == 1;
    full_receipt_ = kForm.IntValue(config, "FULL_RECEIPT") == 1;
}

// Steps over control numbers that KeyHeld reports, because TakeLate finds a payment by its number
// and a reused one could book a late reply on the wrong payment. The key is cut from a built
// request head, characters 7 to 9, so it has the same form as the reference noted in Begin. After
// 16 skips the number reached is returned without another test.
int Petrotec::NextControl() {
    int control = controls_.Next();
    // A control number that an unsettled payment was sent with is not used again while it is held.
    for (int skipped = 0; skipped < 16 && KeyHeld(M000Text(M000RequestHead("P051", '0', control), 7, 3));
         ++skipped)
        control = controls_.Next();
    return control;
}

// Command names are compared in lower case. reason is filled just for an amount that has no
// request; an unknown name is refused without a text.
StartResult Petrotec::StartFromRequest(const XmlNode& request, String& reason) {
    const String name = request.GetText("command.name", "");
    if (name == "epay") {
        if (!StartPurchase(MoneyToCents(request.GetDouble("data.value", 0)))) {
            reason = Translate("Invalid ammount\aTPA");
            return StartResult::Refused;
        }
        return StartResult::Started;
    }
    if (name == "epay_close") {
        StartPeriodClose();
        return StartResult::Started;
    }
    if (name == "epay_close_open") {
        StartPeriodCloseOpen();
        return StartResult::Started;
    }
    return StartResult::Refused;
}

// The request is built before any state changes, so a false return leaves cents_, request_ and
// operation_ as they were, though a control number has been used up.
bool Petrotec::StartPurchase(int64_t cents) {
    const std::optional<std::string> purchase = M000PurchaseRequest(receipt_mode_, NextControl(), cents);
    if (!purchase) return false;
    // Set before Begin, because RequestAmount reads cents_ as soon as operation_ is Purchase.
    cents_ = cents;
    request_ = *purchase;
    Begin(Operation::Purchase);
    return true;
}

void Petrotec::StartPeriodClose() {
    request_ = PeriodRequest('1');
    Begin(Operation::PeriodClose);
}

void Petrotec::StartPeriodCloseOpen() {
    request_ = PeriodRequest('2');
    Begin(Operation::PeriodCloseOpen);
}

// A first byte of 1 closes the period and 3 closes and reopens it; an empty message or another
// byte does nothing and returns 0. Busy is tested first, so even such a message gets 5 while an
// operation or a settling is under way.
int Petrotec::Control(std::span<const uint8_t> message) {
    if (IsBusy()) return 5;
    if (message.empty() || (message[0] != 1 && message[0] != 3)) return 0;
    // The day close's request has no document: its outcome is shown.
    BeginMenuOperation();
    if (message[0] == 1)
        StartPeriodClose();
    else
        StartPeriodCloseOpen();
    return 0;
}

void Petrotec::TraceState(int high) const {
    static constexpr const char* kLines[] = {
        "******** PET_PR_INIT ***********\r\n",        "******** PET_PR_IDLE ***********\r\n",
        "****** PET_PR_TERMINAL_STATUS *********\r\n", "****** PET_PR_PURCHASE *********\r\n",
        "****** PET_PR_CLOSE_ACC *********\r\n",       "****** PET_PR_CLOSE_OPEN_ACC *********\r\n",
    };
    TraceM000State(kLines, high);
}

void Petrotec::TraceLink(int low) const {
    static constexpr const char* kLines[] = {
        "  *** PET_INT_INIT ***\r\n",
        "  *** PET_INT_ACK ***\r\n",
        "  *** PET_INT_WAIT_REPLY ***\r\n",
        "  *** PET_INT_ERROR ***\r\n",
    };
    TraceM000Link(kLines, low);
}

void Petrotec::TraceIdle() const {
    TraceLink(0);
    TraceState(1);
}

// Common start of the three operations; request_ must already be built. operation_ is set first
// since IsBusy and RequestAmount depend on it, and the reference is noted before the session gets
// the request, so a reply can be tied to its payment from the start.
void Petrotec::Begin(Operation operation) {
    operation_ = operation;
    TraceState(operation == Operation::Purchase ? 3 : operation == Operation::PeriodClose ? 4 : 5);
    TraceM000Result(M000Result::None);
    TraceLink(0);
    LogFrame("-->", request_);
    // Characters 7 to 9 are a purchase's control number. A period request such as T001001 ends at
    // character 6 and has none.
    NoteReference(M000Text(request_, 7, 3));
    const M000Reply expected = operation == Operation::Purchase ? M000Reply::Purchase : M000Reply::Period;
    // The status question is left out once a status was accepted, and also in mode '1', where the
    // till prints no slip and needs no header lines from the terminal.
    session_.Start(request_, expected, status_ok_ || receipt_mode_ == '1');
    TraceLink(1);
}

// Unlike EndSession alone, this also forgets the accepted status, so the next operation asks for
// it again unless the mode is '1'.
void Petrotec::StopOperation() {
    EndSession();
    status_ok_ = false;
    cents_ = 0;
}

void Petrotec::EndSession() {
    session_.Stop();
    operation_ = Operation::None;
    TraceIdle();
}

// EndOperation runs first, while cents_ still holds the amount of the payment being ended.
void Petrotec::End(const TerminalOutcome& outcome) {
    EndOperation(outcome);
    cents_ = 0;
}

// A purchase reply is masked twice: its PAN field by position, then the text as a whole. Requests
// and other replies have no field table here and get the second pass alone.
void Petrotec::LogFrame(const char* direction, const std::string& message) const {
    if (ClassifyM000Reply(message) == M000Reply::Purchase) {
        const CutRecord fields(message, kPurchaseFields);
        Log(LogCategory::Device, 4, "%s [%d]: |%s|", direction, static_cast<int>(message.size()),
            MaskCardNumbersIn(MaskedMessage(message, fields, kCardNumberFields, {})).c_str());
        return;
    }
    Log(LogCategory::Device, 4, "%s [%d]: |%s|", direction, static_cast<int>(message.size()),
        MaskCardNumbersIn(message).c_str());
}

// Sends nothing and just opens a 15 second wait. After true, settled is called later through
// EndSettling; after false it is left unused. Until then IsBusy holds, which keeps control
// messages and the menu from starting an operation.
bool Petrotec::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (IsBusy() || record.kind != DeviceMoneyKind::CardPayment) return false;
    settled_ = std::move(settled);
    leftover_record_ = record;
    leftover_time_.Start(kLeftoverAnswerMs);
    return true;
}

// The callback is moved out and settled_ cleared before the call, so the driver is no longer busy
// with this record when the callback runs. Moving alone does not promise an empty settled_, hence
// the explicit nullptr.
void Petrotec::EndSettling(const DeviceMoneyOutcome& outcome) {
    DeviceMoneySettled settled = std::move(settled_);
    settled_ = nullptr;
    leftover_time_.Stop();
    settled(outcome);
}

namespace {

// What a purchase reply says, for the payment's record.
DeviceMoneyOutcome PurchaseOutcome(const std::string& message, const CutRecord& fields, double amount) {
    const bool approved = M000Succeeded(message, 10);
    DeviceMoneyOutcome outcome;
    outcome.answer = approved ? DeviceMoneyOutcome::Answer::Approved : DeviceMoneyOutcome::Answer::Refused;
    // A refusal books 0, even when the reply carries an amount.
    outcome.taken = approved ? amount : 0;
    outcome.reference = String(M000Text(message, 7, 3));
    // An approval is worded from the operator message, a refusal from the number at character 10:
    // 006 there selects error text 6.
    outcome.text = approved ? PetrotecStatusText(fields.Text("operatorMessage"))
                            : PetrotecErrorText(M000Text(message, 10, 1024));
    return outcome;
}

}  // namespace

// Offers a purchase reply to the payments the till gave up on; true means one of them took it. The
// frame is logged just in that case, because Poll and TakeLeftover log the ones that come back
// untaken.
bool Petrotec::TakeLate(const std::string& message) {
    if (ClassifyM000Reply(message) != M000Reply::Purchase) return false;
    const CutRecord fields(message, kPurchaseFields);
    const DeviceMoneyOutcome outcome =
        PurchaseOutcome(message, fields, static_cast<double>(fields.Number("amountTransaction")) / 100);
    const bool approved = outcome.answer == DeviceMoneyOutcome::Answer::Approved;
    if (!TakeLateAnswer(outcome.reference.View(), approved, approved ? outcome.taken : 0,
                        outcome.text.View()))
        return false;
    LogFrame("<--", message);
    return true;
}

// Looks for the owner of a purchase reply in a fixed order: a given-up payment, the record being
// settled, then the current record of this terminal if no settling is under way. If none fits, the
// operator is told.
void Petrotec::TakeLeftover(const std::string& message) {
    DeviceLinkEnd* link = Input(0);
    if (ClassifyM000Reply(message) != M000Reply::Purchase) {
        session_.Refuse(link);
        return;
    }
    // Recorded first, then the terminal hears that the till has its reply.
    if (TakeLate(message)) {
        session_.Acknowledge(link);
        return;
    }
    LogFrame("<--", message);
    const CutRecord fields(message, kPurchaseFields);
    const bool approved = M000Succeeded(message, 10);
    const double amount = static_cast<double>(fields.Number("amountTransaction")) / 100;
    const std::string control = M000Text(message, 7, 3);
    // Its own payment's reply: the control number it was sent with and, when approved, its amount.
    auto answers = [&](const DeviceMoneyRecord& record) {
        if (record.kind != DeviceMoneyKind::CardPayment) return false;
        // A record without a control number is judged by its amount alone.
        if (!record.reference.IsEmpty() && record.reference.View() != control) return false;
        // Amounts are doubles, so half a cent of difference is allowed: 12.50 fits 12.50 despite
        // rounding, while 12.51 is off by 0.01 and fails. A refusal took no money, so its amount
        // is not compared.
        return !approved || std::fabs(record.amount - amount) < 0.005;
    };
    const DeviceMoneyOutcome outcome = PurchaseOutcome(message, fields, amount);
    if (settled_ && answers(leftover_record_)) {
        EndSettling(outcome);
    } else if (const std::optional<DeviceMoneyRecord> record = CurrentDeviceMoney(InstanceId());
               !settled_ && record && answers(*record)) {
        ::SettleDeviceMoney(record->number, outcome);
    } else {
        // An approval here may mean a charged card with no sale to book it on, so the message
        // carries the amount and control number needed to trace it.
        const String text = TranslateFormat(
            "The card terminal answered a purchase that no payment awaits: %s, %.2f (control %s)\aTPA",
            approved ? Translate("approved\aTPA") : Translate("refused\aTPA"), amount, control.c_str());
        Log(LogCategory::Device, 1, "Petrotec: %s", text.CStr());
        QueueError(ErrorType::Hardware, text.CStr());
    }
    // Sent even when no payment claimed the reply, since the terminal repeats one that stays
    // unanswered.
    session_.Acknowledge(link);
}

// The session is stepped even when no operation runs, because that is how a leftover reply is
// noticed.
void Petrotec::Poll() {
    if (IsAsking()) return;
    DeviceLinkEnd* link = Input(0);
    const M000Session::Event event = session_.Step(link);
    if (event == M000Session::Event::Outside) {
        TakeLeftover(session_.Message());
        return;
    }
    // Tested after the session's step, so a reply that arrives on the turn the time runs out still
    // settles the record.
    if (settled_ && leftover_time_.HasPassed()) {
        EndSettling({});  // nothing came: unknown, the operator is asked
        return;
    }
    if (operation_ == Operation::None) return;
    // status_ok_ makes this run once per accepted status. The block is copied on that turn, while
    // Message still holds the status reply.
    if (session_.StatusAccepted() && !status_ok_) {
        status_ok_ = true;
        terminal_data_ = M000Text(session_.Message(), 0, kTerminalDataSize);
        // The operation's own request goes out now.
        TraceM000Result(M000Result::StatusAck);
        TraceLink(0);
        TraceLink(1);
    }
    switch (event) {
        case M000Session::Event::None:
        case M000Session::Event::Outside:
            return;
        case M000Session::Event::Taken:
            TraceLink(2);
            return;
        case M000Session::Event::Reply:
            LogFrame("<--", session_.Message());
            HandleReply(session_.Message());
            return;
        // A notification is just logged; the operation goes on waiting for its reply.
        case M000Session::Event::Notification:
            LogFrame("<--", session_.Message());
            return;
        case M000Session::Event::Stray:
            // Another request's reply: it is told (unless a given-up payment took it), and this
            // operation waits on for its own.
            if (std::exchange(stray_taken_, false)) return;
            LogFrame("<--", session_.Message());
            QueueError(ErrorType::Hardware, M000StrayText(session_.Message()).CStr());
            return;
        // The error number of a refused status begins at character 4, not at 10 as in a purchase
        // reply.
        case M000Session::Event::StatusRefused:
            LogFrame("<--", session_.Message());
            TraceM000Result(M000Result::StatusNak);
            status_ok_ = false;
            End({false, 0, PetrotecErrorText(M000Text(session_.Message(), 4, 1024))});
            return;
        case M000Session::Event::GaveUp:
            TraceLink(3);
            End({false, 0,
                 String(Translate(session_.LastRefused() ? "Terminal Period Close\aTPA"
                                                         : "Terminal is not responding\aTPA"))});
            return;
        case M000Session::Event::StatusTimeOut:
            End({false, 0, String(Translate("Communication Timeout\aTPA"))});
            return;
        // The request was sent but not answered, so the card may have been charged: with an open
        // request the payment ends as unknown, not as refused.
        case M000Session::Event::RequestTimeOut: {
            // Read before operation_ and cents_ are cleared, after which RequestAmount would give
            // 0.
            const double amount = RequestAmount();
            // Keeps a request that has been given up from going out later.
            DiscardUnsent();
            session_.Stop();
            operation_ = Operation::None;
            cents_ = 0;
            // The driver starts again from its first state.
            TraceState(0);
            TraceIdle();
            // A menu operation ends without a message.
            if (HasOpenRequest())
                FinishUnknown(amount);
            else
                Finish({false, 0, String()});
            return;
        }
    }
}

// Reads the result at a place that depends on the reply: character 10 for a purchase, 5 for a
// period, and the very start for a bare error number.
void Petrotec::HandleReply(const std::string& message) {
    DeviceLinkEnd* link = Input(0);
    if (ClassifyM000Reply(message) == M000Reply::Other) {
        // A terminal error is a positive number; anything else is neither taken nor refused.
        if (LeadingNumber(message) <= 0) return;
        session_.Acknowledge(link);
        TraceM000Result(M000Result::Error);
        // After a terminal error the accepted status no longer counts, so the next operation asks
        // again unless the mode is '1'.
        status_ok_ = false;
        End({false, 0, PetrotecErrorText(message)});
        return;
    }
    if (operation_ == Operation::Purchase) {
        if (!M000Succeeded(message, 10)) {
            TraceM000Result(M000Result::PurchaseNak);
            End({false, 0, PetrotecErrorText(M000Text(message, 10, 1024))});
            return;
        }
        // Character 6 is the receipt code. With 1 the till prints no slip, and the operator
        // message is cut directly from characters 13 to 28, the same ones the branch below reads
        // through the field table.
        if (M000Text(message, 6, 1) == "1") {
            TraceM000Result(M000Result::Purchase);
            End({true, RequestAmount(), PetrotecStatusText(M000Text(message, 13, 16))});
            return;
        }
        TraceM000Result(M000Result::PurchaseAck);
        const CutRecord fields(message, kPurchaseFields);
        // Printed before End, because a later operation would replace request_, from which the
        // slip takes its amount.
        PrintSlip(PetrotecPurchaseSlip(fields, terminal_data_, request_, {full_receipt_, status_ok_}), 2);
        End({true, RequestAmount(), PetrotecStatusText(fields.Text("operatorMessage"))});
        return;
    }
    if (!M000Succeeded(message, 5)) {
        TraceM000Result(M000Result::PeriodNak);
        End({false, 0, PetrotecErrorText(M000Text(message, 5, 1024))});
        return;
    }
    // Character 4 tells whether the terminal answers the close with a file.
    TraceM000Result(M000Text(message, 4, 1) == "1" ? M000Result::PeriodFileAck : M000Result::PeriodAck);
    // The period operations succeed with amount 0, and the terminal's words are passed on just
    // when the acknowledgement setting is on.
    End({true, 0, show_close_open_ack_ ? PetrotecStatusText(M000Text(message, 5, 16)) : String()});
}

const DeviceType kPetrotecType{
    Petrotec::kTypeId,
    "Petrotec",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<Petrotec>(); },
    nullptr,
    nullptr,
    0,
    1,
    81,
    99,
    &kForm};
