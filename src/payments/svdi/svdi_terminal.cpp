/*
 * Runs one request at a time against the SVDI service, driven by Poll, which takes a single step
 * on each call. A request is first built into request_ and kind_; the next idle poll turns the
 * driver active, the following one sends it, and later polls gather the fixed-size reply. The
 * reply sets a result, which Act turns into an outcome, a question to the operator or a follow-up
 * request that starts the exchange again. The fields of the exchange are shared by these steps and
 * cleared together when the driver returns to idle, so anything needed afterwards must be taken
 * before that.
 */
#include "payments/svdi/svdi_terminal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "devices/framework/device_ids.h"
#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "devices/protocol/card_mask.h"
#include "devices/protocol/wire.h"
#include "devices/settings/settings_form.h"
#include "foundation/log/log.h"
#include "foundation/time/calendar.h"
#include "foundation/translation/translate.h"
#include "ui/input/card_data.h"

namespace {

// Pinpad results travel as injected card data under this type, both the answers and the busy or
// not-ready refusals.
constexpr int kPinpadCardType = 64;
// Upper bound on how many bytes of a pinpad answer are handed on, whatever length the record
// states.
constexpr int kPinpadAnswerMax = 256;
constexpr int kClientNameMax = 17;

// The codes this driver treats specially. The other known codes appear only as ranges in
// kErrorTexts and end as plain errors.
enum ReturnCode : int32_t {
    kSuccess = 0,
    kCancelledByPinpad = 10,
    kWrongPin = 11,
    kNotCompleted = 12,
    kPinpadTimeout = 13,
    kConfirmDelivery = 20,
    kPrivateLabelCard = 77,
    kUnknownOutcome = 98,
    kUnknownOutcome2 = 99,
};

// What the operator is told of a return code the service answered with; a code of no row is
// "Unknown return code".
struct SvdiErrorRow {
    // Both ends are included. The rows do not overlap, so their order does not matter to
    // ErrorText.
    int32_t first, last;
    const char* text;
};
constexpr SvdiErrorRow kErrorTexts[] = {
    {1, 1,
     "Unable to communicate with the pinpad.\r\nVerify it's connection and/or the communication port's "
     "configuration\aTPA"},
    {2, 9, "An internal error has occurred\aTPA"},
    {14, 14, "An internal error has occurred\aTPA"},
    {50, 50, "An internal error has occurred\aTPA"},
    {kCancelledByPinpad, kCancelledByPinpad, "The transaction was cancelled by the pinpad\aTPA"},
    {kWrongPin, kWrongPin, "An incorrect PIN was inserted\aTPA"},
    {kNotCompleted, kNotCompleted, "The transaction did not complete\aTPA"},
    {15, 15, "The transaction wasn't performed\aTPA"},
    {16, 16, "The transaction was rejected by host\aTPA"},
    {kConfirmDelivery, kConfirmDelivery, "Please confirm the product's delivery\aTPA"},
    {kPrivateLabelCard, kPrivateLabelCard, "Choose a payment option\aTPA"},
    {kUnknownOutcome, kUnknownOutcome2,
     "Please confirm that the transaction terminated successfully (reprint the last transaction's "
     "receipt)\aTPA"},
};

constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},
    {"EPAY", TerminalCommandKind::Payment},
    {"EPAY_CLOSE", TerminalCommandKind::Payment},
    {"EPAY_OPEN", TerminalCommandKind::Payment},
    {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
    {"EPAY_SURVEY", TerminalCommandKind::Payment},
};

constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 30, "Ingenico"},
    {"TIME_OUT", "Timeout (seconds)", SettingKind::Number, 5, "240"},
};
constexpr SettingsForm kForm("Ingenlink", kRows);

// Writes the form's rows first, then the settings the form does not show. SetInfo repeats the same
// values for a configuration that lacks a key, so a changed default has to be changed in both
// places.
void SvdiDefaults(DeviceConfig& config) {
    kForm.WriteDefaults(config);
    config.SetInt("PAYMENT_METHOD", 999999);
    config.SetInt("CASHIER", 999999);
    config.SetString("BIN", "636107");
    config.SetInt("PRIVATE_LABEL", 70);
    config.SetString("BIN2", "520004");
    config.SetInt("PRIVATE_LABEL2", 75);
    config.SetInt("NUMBER_OF_COPIES", 1);
    config.SetInt("AUTO_CLOSE", 0);
    config.SetInt("SHOW_PURCHASE_ACK", 1);
}

constexpr ExchangeStateLines kStateLines{
    {"******** SVDI_PR_INIT ***********\r\n", "******** SVDI_PR_IDLE ***********\r\n",
     "****** SVDI_PR_ACTIVE *********\r\n"},
    {"  *** SVDI_INT_INIT ***\r\n", "  *** SVDI_INT_WAIT_REPLY ***\r\n",
     "  *** SVDI_INT_PROCESSING_REPLY ***\r\n", "  *** SVDI_INT_DIALOG_OPEN ***\r\n",
     "  *** SVDI_INT_WAIT_TIMER ***\r\n"},
};

// Matches by prefix, so a longer code counts as well. ProcessAnswer relies on this to tell a real
// card answer from a bare success.
bool IsPaymentAnswer(std::string_view code) {
    return code.starts_with("P151") || code.starts_with("P251") || code.starts_with("P155");
}

}  // namespace

SvdiTerminal::SvdiTerminal() : PaymentTerminal(kCommands), states_(kStateLines) {}

void SvdiTerminal::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    const int seconds = kForm.IntValue(config, "TIME_OUT");
    // Zero or a negative value would let every request expire at once, so the default of 240
    // seconds takes its place.
    time_out_seconds_ = seconds > 0 ? seconds : 240;
    payment_method_ = config.Has("PAYMENT_METHOD") ? config.GetInt("PAYMENT_METHOD") : 999999;
    cashier_ = config.Has("CASHIER") ? config.GetInt("CASHIER") : 999999;
    show_purchase_ack_ = !config.Has("SHOW_PURCHASE_ACK") || config.GetInt("SHOW_PURCHASE_ACK") == 1;
    // At least one copy, so a configured 0 still prints the receipt.
    copies_ = config.Has("NUMBER_OF_COPIES") ? std::max(config.GetInt("NUMBER_OF_COPIES"), 1) : 1;
    // A key that is present but empty stays empty, and PrivateLabelCard then leaves that prefix
    // out. Only a missing key brings in the default.
    bin_ = config.Has("BIN") ? config.GetString("BIN").CStr() : "636107";
    bin2_ = config.Has("BIN2") ? config.GetString("BIN2").CStr() : "520004";
    private_label_ = config.Has("PRIVATE_LABEL") ? config.GetInt("PRIVATE_LABEL") : 70;
    private_label2_ = config.Has("PRIVATE_LABEL2") ? config.GetInt("PRIVATE_LABEL2") : 75;
}

// Back to the state in which commands are refused. The first poll with a healthy port moves on to
// idle. Resetting the receiver drops a half-read record, whose bytes would otherwise be joined to
// the next reply.
void SvdiTerminal::Init() {
    last_status_ = 0xFFFFFFFFu;
    wait_timer_.Stop();
    receiver_.Reset();
    states_.ResetLow();
    SetHigh(High::Init);
}

void SvdiTerminal::SetResult(Result result) {
    // Indexed by the numeric value of Result, so the order must follow the enum. The last entry is
    // an empty place for ConfirmDelivery, which is not logged.
    static const char* const kNames[] = {"TPA_NONE",  "TPA_PURCHASE", "TPA_CLOSE_ACCOUNT",      "TPA_TIMEOUT",
                                         "TPA_ERROR", "TPA_ACCEPTED", "TPA_NEEDS_CONFIRMATION", ""};
    result_ = result;
    if (result != Result::ConfirmDelivery)
        Log(LogCategory::Device, 4, "%s", kNames[static_cast<int>(result)]);
}

String SvdiTerminal::BusyReason(std::string_view) const {
    return String(Translate("Server busy. Try again later\aTPA"));
}

void SvdiTerminal::NoteBusyRefusal(std::string_view name) const {
    Log(LogCategory::Device, 4, " <<< PINPAD BUSY (cmd '%s' refused) >>>\r\n", std::string(name).c_str());
}

void SvdiTerminal::AddReplyFields(XmlNode& data) {
    data.AddInt(String("show_purchase_ack"), show_purchase_ack_);
}

// Prepares a request but sends nothing. While idle, setting kind_ is what makes the next poll go
// active; in a running exchange the caller must also set the low state to Init. If the request
// cannot be built, request_ and kind_ keep their former values.
bool SvdiTerminal::Build(SvdiKind kind, int64_t cents, std::string_view data, char sub_code) {
    const std::optional<FixedRequest> request =
        BuildFixedRequest(static_cast<char>(kind), sub_code, cents, data);
    if (!request) return false;
    request_ = *request;
    kind_ = kind;
    TraceMessageKind(kind);
    return true;
}

void SvdiTerminal::TraceMessageKind(SvdiKind kind) const {
    const char* trace = SvdiKindTrace(static_cast<int>(kind));
    if (*trace) Log(LogCategory::Device, 4, " * %s *", trace);
}

// Reads the amount back from the built request: eight digits after the kind and the sub-code.
// "00012345" gives 123.45.
double SvdiTerminal::RecordAmount() const {
    return ParseCents(std::string_view(reinterpret_cast<const char*>(request_.data()) + 2, 8), 8, '+');
}

// Checks the command and builds its request; sending is left to Poll. Started therefore means
// accepted, not transmitted.
StartResult SvdiTerminal::StartFromRequest(const XmlNode& request, String& reason) {
    const String name = request.GetText("command.name", "");
    if (states_.High() == High::Init) {
        Log(LogCategory::Device, 4, " <<< PINPAD NOT READY (cmd '%s' refused) >>>\r\n", name.CStr());
        ReturnToIdle();
        reason = String(Translate("Server not ready. Try again later\aTPA"));
        return StartResult::Refused;
    }
    if (states_.High() == High::Active) return StartResult::Busy;
    if (name == "epay") {
        const int64_t cents = MoneyToCents(request.GetDouble("data.value", 0));
        // A refund is its own request: a negative amount is never sent as a purchase.
        if (cents < 0 || !Build(SvdiKind::Purchase, cents, "")) {
            reason = String(Translate("Unknown return code\aTPA"));
            return StartResult::Refused;
        }
        // Set only after the request was built. From here on this flag sends doubtful answers and
        // time-outs to the operator, because the card may already have been charged.
        purchase_ = true;
        purchase_cents_ = cents;
        return StartResult::Started;
    }
    if (name == "epay_open")
        return Build(SvdiKind::OpenPeriod, 0, "") ? StartResult::Started : StartResult::Refused;
    if (name == "epay_close")
        return Build(SvdiKind::ClosePeriod, 0, "") ? StartResult::Started : StartResult::Refused;
    if (name == "epay_survey") {
        SurveyRequest(request);
        // SurveyRequest returns nothing, so kind_ shows whether its request was built.
        return kind_ != SvdiKind::None ? StartResult::Started : StartResult::Refused;
    }
    return StartResult::Refused;
}

// The receipt's date and time are joined into one count of seconds and split again into calendar
// parts for the data text. A time of 14:07:09 adds 50829 seconds to the day. An unreadable date
// counts as day 0.
void SvdiTerminal::SurveyRequest(const XmlNode& request) {
    const int survey = request.GetInt("data.survey", 0);
    const int timeout = request.GetInt("data.timeout", 5);
    const bool paid_electronically = request.GetInt("data.payauto", 1) != 0;
    const int64_t cents = MoneyToCents(request.GetDouble("data.original_amount", 0));
    const std::optional<DayNumber> day =
        ParseDateSlashed(request.GetText("data.original_receipt_date", "").View());
    const int seconds = ParseHms(request.GetText("data.original_receipt_time", "").View());
    const DateAndTime when = UnixToDateTime(DayToUnix(day.value_or(0)) + seconds);
    (void)Build(SvdiKind::Survey, cents,
                SvdiSurveyData(survey, timeout, paid_electronically, when.date.Year(), when.date.Month(),
                               when.date.Day(), when.time.hours, when.time.minutes, when.time.seconds));
}

// Sends no cancel to the service. A reply that still arrives is thrown away by the idle step of
// Poll.
void SvdiTerminal::StopOperation() { ReturnToIdle(); }

void SvdiTerminal::ReturnToIdle() {
    SetLow(Low::Init);
    SetHigh(High::Idle);
    ResetExchange();
}

// Clearing kind_ keeps the next idle poll from starting the same request again. request_, tree_
// and totals_ are left as they are, so the last reply can still be read after the operation has
// ended.
void SvdiTerminal::ResetExchange() {
    SetResult(Result::None);
    kind_ = previous_kind_ = SvdiKind::None;
    purchase_ = false;
    purchase_cents_ = 0;
    delivery_answer_ = -1;
    wait_timer_.Stop();
    reply_deadline_.Stop();
    receiver_.Reset();
}

// Empties the link only. A partly collected record sits in receiver_ and needs its own reset.
void SvdiTerminal::DiscardInput() {
    if (DeviceLinkEnd* link = Input(0)) link->ClearIncoming();
}

// Tries to settle an open card payment by asking the service for its last receipt. False means
// nothing was started and the callback was not taken. On true, End passes the result to the
// callback instead of to a document.
bool SvdiTerminal::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (IsBusy() || states_.High() != High::Idle || record.kind != DeviceMoneyKind::CardPayment) return false;
    if (!Build(SvdiKind::RepeatLastReceipt, 0, "")) return false;
    settled_ = std::move(settled);
    // The exchange is dressed as a purchase followed by a reprint, so ProcessAnswer treats the
    // answer as one that needs confirmation. Act then ends without asking, as settled_ is set.
    purchase_ = true;
    purchase_cents_ = MoneyToCents(record.amount);
    previous_kind_ = SvdiKind::Purchase;
    return true;
}

// The single exit for outcomes: to the waiting operation, or to the callback when a settlement is
// running.
void SvdiTerminal::End(const TerminalOutcome& outcome) {
    // The paths that must drop what is unsent do so before they end.
    if (!settled_) {
        EndOperation(outcome, Unsent::Keep);
        return;
    }
    LogOutcome(outcome);
    // The driver is idle and settled_ is empty before the callback runs, so the callback can start
    // the next settlement without having its function overwritten afterwards.
    ReturnToIdle();
    DeviceMoneySettled settled = std::move(settled_);
    settled_ = nullptr;
    // Only the text is filled in. The other members keep their defaults whatever the outcome said,
    // because the answer to a reprint does not prove the payment.
    DeviceMoneyOutcome unknown;
    unknown.text = outcome.reason;
    settled(unknown);
}

// The low state is set before the question, so polls that run while it is open do nothing. The
// caller has to end the operation or set another low state, since this one does not end by itself.
bool SvdiTerminal::Ask(const char* text) {
    SetLow(Low::DialogOpen);
    return AskOperator(text);
}

// Starts an operation from a raw message: first byte 2 opens a period, 1 closes one, and 0xFF is
// followed by a pinpad record. Returns 0 when the message was taken or had nothing to do, 1 when
// the driver is not ready and 2 when it is busy.
int SvdiTerminal::Control(std::span<const uint8_t> message) {
    if (message.empty()) return 0;
    const bool pinpad = message[0] == 0xFF;
    // Parsed before the state is checked, because even a refusal must carry the sender's id, as in
    // "7:PINPAD_BUSY". The record stays in control_ until the answer arrives.
    if (pinpad)
        control_ = ParseControlRecord(
            std::string_view(reinterpret_cast<const char*>(message.data()) + 1, message.size() - 1));
    if (states_.High() == High::Init || IsBusy()) {
        const bool busy = states_.High() != High::Init;
        if (pinpad)
            InjectCardData(
                String::Format(busy ? "%d:PINPAD_BUSY" : "%d:PINPAD_NOT_READY", control_.id).View(),
                kPinpadCardType, 0);
        return busy ? 2 : 1;
    }
    // These operations have no document and no operator: their outcome reaches nobody.
    if (message[0] == 2)
        (void)Build(SvdiKind::OpenPeriod, 0, "");
    else if (message[0] == 1)
        (void)Build(SvdiKind::ClosePeriod, 0, "");
    else if (pinpad)
        PinpadRequest();
    return 0;
}

// Tries the text quietly as it comes, then once more with XML forced. If both fail, the record
// keeps its default values.
SvdiTerminal::ControlRecord SvdiTerminal::ParseControlRecord(std::string_view text) {
    ControlRecord record;
    XmlReadOptions options;
    options.report_errors = false;
    std::optional<XmlNode> tree = XmlNode::Parse(text, options);
    if (!tree) {
        options.force_xml = true;
        tree = XmlNode::Parse(text, options);
    }
    if (!tree) return record;
    record.id = tree->GetInt("id", 0);
    record.last_attempt = tree->GetInt("last_attempt", 0);
    record.operation_code = tree->GetInt("operation_code", 0);
    record.message_code = tree->GetInt("message_code", 0);
    record.no_return = tree->GetInt("no_return", 0);
    record.client_name = tree->GetText("client_name", "").CStr();
    if (record.client_name.size() > kClientNameMax) record.client_name.resize(kClientNameMax);
    return record;
}

// Writes the pinpad data as fixed columns. Operation 1 for "ANA" with last_attempt 0 gives "1",
// the name right-aligned in 16 places, "0" and zeros. Operation 4 puts the message code second and
// gives the name 15 places, so a one-digit code keeps the later columns in place. Other operation
// codes build nothing, so nothing is sent.
void SvdiTerminal::PinpadRequest() {
    const ControlRecord& c = control_;
    char data[64];
    if (c.operation_code >= 1 && c.operation_code <= 3)
        std::snprintf(data, sizeof data, "%d%16s%d00000", c.operation_code, c.client_name.c_str(),
                      c.last_attempt);
    else if (c.operation_code == 4)
        std::snprintf(data, sizeof data, "%d%d%15s%d00000", 4, c.message_code, c.client_name.c_str(),
                      c.last_attempt);
    else
        return;
    (void)Build(SvdiKind::PinpadRequest, 0, std::string_view(data).substr(0, kFixedDataSize));
}

// A fault is handled before the states, and any status other than 0 stops here. Otherwise exactly
// one state is served, so starting, sending and reading happen in separate calls.
void SvdiTerminal::Poll() {
    if (status != last_status_) last_status_ = status;
    if (DeviceStateOf(status) == 2) {
        // A fault of the port: seen once, then the driver waits until the port clears it.
        status = kDeviceErrorAnnounced | (status & 0xFFFF);
        DiscardInput();
        if (states_.High() == High::Active) {
            // End keeps unsent bytes for an ordinary operation, so they have to be dropped first;
            // otherwise the old request could go out once the port recovers.
            DiscardUnsent();
            End({false, 0, String(Translate("Server is not responding\aTPA"))});
        }
        // Needed even after End: when the driver was idle, End did not run, and a request that was
        // built but not yet started must go too.
        ResetExchange();
        states_.ResetLow();
        // While in Init, commands are refused. The first poll with status 0 leads back to idle.
        if (states_.High() != High::Init) SetHigh(High::Init);
        return;
    }
    if (DeviceStateOf(status) != 0) return;
    switch (states_.High()) {
        case High::Init:
            ResetExchange();
            states_.ResetLow();
            SetHigh(High::Idle);
            return;
        case High::Idle:
            // Bytes that come while nothing waits belong to an abandoned operation.
            DiscardInput();
            // Input is emptied before going active, so old bytes cannot be taken for the coming
            // reply.
            if (kind_ != SvdiKind::None) SetHigh(High::Active);
            return;
        case High::Active:
            ExchangeStep();
            return;
    }
}

// One step of the running exchange. Every follow-up request passes through Init again, so it is
// sent with a cleared result and a fresh time-out.
void SvdiTerminal::ExchangeStep() {
    switch (states_.Low()) {
        case Low::Init:
            SetResult(Result::None);
            SendRequest();
            SetLow(Low::WaitReply);
            // Counted from the sending of each request, not from the start of the operation. Going
            // back to WaitReply from Act does not restart it.
            reply_deadline_.Start(static_cast<int64_t>(time_out_seconds_) * 1000);
            return;
        case Low::WaitReply:
            ReceiveReply();
            // Only a request still waiting can time out: the reply may have ended it.
            if (states_.Low() == Low::WaitReply && reply_deadline_.HasPassed()) AnswerTimeout();
            return;
        case Low::ProcessingReply:
            Act();
            return;
        case Low::DialogOpen:
            return;
        case Low::WaitTimer:
            // The request was already built when the timer started; going to Init is enough to
            // send it on the next poll.
            if (wait_timer_.HasPassed()) SetLow(Low::Init);
            return;
    }
}

// With no link nothing is written, and the wait that follows ends by time-out. The receiver is
// reset first so that the reply starts at the beginning of a record.
void SvdiTerminal::SendRequest() {
    receiver_.Reset();
    if (DeviceLinkEnd* link = Input(0)) link->Write(request_);
    // The head only: kind, sub-code and amount, up to the zero byte before the data.
    const char* head = reinterpret_cast<const char*>(request_.data());
    Log(LogCategory::Device, 4, "%s [%d]: |%s|", "-->", kFixedRequestSize,
        std::string(head, strnlen(head, 10)).c_str());
}

// Reads what has arrived and stops. A partial record stays in receiver_ for the next poll, and
// after a complete one the remaining bytes are left in the link.
void SvdiTerminal::ReceiveReply() {
    DeviceLinkEnd* link = Input(0);
    if (!link) return;
    for (int byte = link->ReadByte(); byte >= 0; byte = link->ReadByte()) {
        if (!receiver_.Feed(static_cast<uint8_t>(byte))) continue;
        ProcessReply(receiver_.Record());
        receiver_.Reset();
        return;
    }
}

void SvdiTerminal::AnswerTimeout() {
    // The service's own word for a reply that never came, on standard output, and in the log.
    std::puts("timeout");
    Log(LogCategory::Device, 4, "No reply from the service within %d seconds", time_out_seconds_);
    SetResult(Result::Timeout);
    // Nothing of this operation may reach the service at a later connection.
    DiscardUnsent();
    // The service may have charged the card: a purchase asks the operator.
    if (purchase_ && !settled_) {
        SetLow(Low::DialogOpen);
        FinishUnknown(RequestAmount());
        ReturnToIdle();
        return;
    }
    End({false, 0, String(Translate("Communication Timeout\aTPA"))});
}

// Sorts a complete record by the kind of request that is waiting. Branches that return have
// already prepared the next request or finished the answer; those that break leave the result to
// Act.
void SvdiTerminal::ProcessReply(std::span<const uint8_t, kFixedReplySize> record) {
    if (states_.Low() != Low::WaitReply) return;
    SetLow(Low::ProcessingReply);
    return_code_ = FixedReplyCode(record);
    Log(LogCategory::Device, 5, "  Return Code: %d ", return_code_);
    switch (kind_) {
        case SvdiKind::PinpadRequest:
            PinpadAnswer(record, return_code_);
            break;
        // The reply to the survey itself is not evaluated. It is followed by a polling command
        // carrying the process number, sent after the request's time-out has run; a negative
        // time-out counts as 0.
        case SvdiKind::Survey: {
            const int process = Request().GetInt("data.process", 0);
            char data[32];
            std::snprintf(data, sizeof data, "%022d", process);
            const int seconds = Request().GetInt("data.timeout", 0);
            (void)Build(SvdiKind::Polling, 0, data);
            wait_timer_.Start(static_cast<int64_t>(std::max(seconds, 0)) * 1000);
            SetLow(Low::WaitTimer);
            return;
        }
        // Any reply to the polling command is enough; its return code changes nothing.
        case SvdiKind::Polling:
            SetResult(Result::Accepted);
            break;
        default:
            // Handled before the general reading, because this record carries the card's BIN as a
            // short text and not the usual reply layout.
            if (return_code_ == kPrivateLabelCard) {
                PrivateLabelCard(record);
                return;
            }
            const FixedReplyReading reading = ReadFixedReply(record);
            if (!reading.reply) {
                // Lengths that reach beyond the record: nothing of it is read.
                Log(LogCategory::Device, 4, "  reply refused: lengths beyond the record (%d)",
                    static_cast<int>(reading.fault));
                // An unreadable reply to a purchase does not show whether the card was charged, so
                // the operator decides. For other kinds the code becomes -1, which has no row in
                // kErrorTexts and so gives the general "Unknown return code".
                if (purchase_) {
                    SetResult(Result::NeedsConfirmation);
                } else {
                    return_code_ = -1;
                    SetResult(Result::Error);
                }
                break;
            }
            ProcessAnswer(*reading.reply);
            return;
    }
    Act();
}

// Prints the receipts, keeps the reply as a tree and derives the result from the return code and
// A030. Printing comes first so that the operator has the slip in hand before a question appears.
void SvdiTerminal::ProcessAnswer(const FixedReply& reply) {
    Log(LogCategory::Device, 5, "  Return Size: %d ", static_cast<int>(reply.receipt.size()));
    if (!reply.receipt.empty())
        Log(LogCategory::Device, 4, "%s [%d]: |%s|", "<--", static_cast<int>(reply.receipt.size()),
            MaskCardNumbersIn(reply.receipt).c_str());
    PrintReceipts(reply);
    tree_ = SvdiReplyTree(reply);
    if (!reply.items.empty()) {
        std::string text;
        for (const FixedRecordItem& item : reply.items) text += item.tag + item.value;
        Log(LogCategory::Device, 4, "%s [%d]: |%s|", "command: ", static_cast<int>(text.size()),
            MaskCardNumbersIn(text).c_str());
    }
    Log(LogCategory::Device, 5, "%s", MaskCardNumbersIn(tree_.ToString(XmlForm::Compact).View()).c_str());
    // While a purchase runs, whatever answers its repeat of the last receipt is for the operator to judge.
    if (purchase_ && kind_ == SvdiKind::RepeatLastReceipt) {
        SetResult(Result::NeedsConfirmation);
        Act();
        return;
    }
    const std::string code(reply.Find("A030").value_or(""));
    switch (reply.code) {
        case kSuccess:
            // The order of these tests matters. A payment message is looked for first; a purchase
            // without one goes to the operator before the accounting codes are tried, so a stray
            // P142 cannot end a purchase as a successful period close. ConfirmSale is left out
            // because the operator has already answered there.
            if (IsPaymentAnswer(code)) {
                // A repeat of a purchase's receipt: the operator judges whether the purchase went through.
                const bool repeat =
                    kind_ == SvdiKind::RepeatLastReceipt && previous_kind_ == SvdiKind::Purchase;
                SetResult(repeat ? Result::NeedsConfirmation : Result::Purchase);
            } else if (purchase_ && kind_ != SvdiKind::ConfirmSale) {
                // Success without a payment answer says nothing of the card: the operator judges,
                // as for an outcome the service reports unknown.
                Log(LogCategory::Device, 4, "  purchase answered without a payment message (A030 '%s')",
                    code.c_str());
                ConfirmTransaction();
                return;
            } else if (code.starts_with("P142") || code.starts_with("P102")) {
                SetResult(Result::CloseAccount);
                totals_ = ReadPeriodTotals(tree_);
            } else {
                SetResult(Result::Accepted);
            }
            break;
        case kUnknownOutcome:
        case kUnknownOutcome2:
            ConfirmTransaction();
            return;
        case kConfirmDelivery:
            SetResult(Result::ConfirmDelivery);
            break;
        default:
            SetResult(Result::Error);
            break;
    }
    // Taken before Act, because Act ends the operation and ResetExchange sets result_ back to
    // None. The notice is shown last, so it does not hold up the outcome.
    const bool notice = result_ == Result::Purchase || result_ == Result::NeedsConfirmation;
    Act();
    if (notice && code.size() >= 4 && IsPaymentAnswer(code)) ShowVerificationNotice();
}

// A refusal reports an amount of 0. The success text is given only when the setting asks for it;
// otherwise the reason stays empty.
void SvdiTerminal::AnswerPurchase(bool paid) {
    const double amount = OutcomeAmount();
    End({paid, paid ? amount : 0,
         String(paid && show_purchase_ack_ ? Translate("Successful payment\aTPA") : "")});
}

// Turns the result into the end of the operation or its next step. It acts only in
// ProcessingReply, so a branch that has already opened a dialog or prepared another request is not
// handled twice.
void SvdiTerminal::Act() {
    if (states_.Low() != Low::ProcessingReply) return;
    // The answer to a confirmed sale: the operator's "No" refuses it whatever the service says.
    if (kind_ == SvdiKind::ConfirmSale && result_ != Result::ConfirmDelivery) {
        if (delivery_answer_ != 1) {
            End({false, 0, String(Translate("Transaction was not confirmed by operator\aTPA"))});
            return;
        }
        if (result_ == Result::Error) {
            End({false, 0, ErrorText(return_code_)});
            return;
        }
        // After the operator's "yes", a plain success counts as a payment even without a payment
        // message. Only a doubtful result goes on to the question below.
        if (result_ != Result::NeedsConfirmation) {
            AnswerPurchase(true);
            return;
        }
    }
    switch (result_) {
        case Result::Purchase:
            AnswerPurchase(true);
            return;
        case Result::NeedsConfirmation: {
            if (settled_) {
                // The record's own question asks the operator, once, after the receipt printed.
                End({false, 0,
                     String(Translate("Please confirm that the transaction terminated successfully.\aTPA"))});
                return;
            }
            const double amount = OutcomeAmount();
            const bool yes =
                Ask(Translate("Please confirm that the transaction terminated successfully. Do you want to "
                              "close table?\aTPA"));
            End({yes, yes ? amount : 0,
                 String(Translate(yes ? "Transaction was confirmed by operator\aTPA"
                                      : "Transaction was not confirmed by operator\aTPA"))});
            return;
        }
        case Result::CloseAccount:
        case Result::Accepted:
            End({true, 0, String()});
            return;
        case Result::Error:
            End({false, 0, ErrorText(return_code_)});
            return;
        case Result::ConfirmDelivery:
            ConfirmDeliveryStep();
            return;
        default:
            // A reply that set no result (a pinpad answer with an error code): the time-out ends it.
            SetLow(Low::WaitReply);
            return;
    }
}

// Asks about the delivery and sends the answer to the service. "No" is sent as well, as sub-code 0
// instead of 1. The operation stays open until that request is answered, so the choice is kept in
// delivery_answer_ for Act.
void SvdiTerminal::ConfirmDeliveryStep() {
    const bool yes = Ask(Translate("Please confirm the product's delivery\aTPA"));
    delivery_answer_ = yes ? 1 : 0;
    previous_kind_ = kind_;
    // Read from the current request before Build replaces it, so the confirmation carries the same
    // amount: 12.34 becomes 1234 cents.
    const int64_t cents = MoneyToCents(RecordAmount());
    (void)Build(SvdiKind::ConfirmSale, cents, "", static_cast<char>(yes ? 1 : 0));
    // The old ConfirmDelivery result is cleared, and Init makes the next poll send the
    // confirmation.
    SetResult(Result::None);
    SetLow(Low::Init);
}

// Turns the pinpad's return code into a text that starts with the sender's id, and injects it as
// card data. When the sender wants no answer, the reply is accepted without injecting anything.
void SvdiTerminal::PinpadAnswer(std::span<const uint8_t, kFixedReplySize> record, int32_t code) {
    if (control_.no_return == 1) {
        SetResult(Result::Accepted);
        return;
    }
    String text = String::Format("%d:", control_.id);
    switch (code) {
        case kSuccess:
            // Operations 1 and 2 return data; the others only report success.
            if (control_.operation_code == 1 || control_.operation_code == 2) {
                WireReader reader(std::span<const uint8_t>(record.data(), record.size()));
                (void)reader.Skip(4);
                const uint32_t n = reader.U32().value_or(0);
                // Limited while still unsigned; converting a very large length to int first could
                // make it negative and slip past the limit.
                const int count = static_cast<int>(std::min<uint32_t>(n, kPinpadAnswerMax));
                const String bytes(std::string_view(reinterpret_cast<const char*>(record.data()) + 10,
                                                    static_cast<size_t>(count)));
                text += bytes.Base64Encode();
            } else {
                text += "PINPAD_OK";
            }
            break;
        case kCancelledByPinpad:
            text += "PINPAD_CANCEL";
            break;
        case kWrongPin:
            text += "PINPAD_DIFERENT_PIN";
            break;
        case kNotCompleted:
            text += "PINPAD_PROCESSING_ERROR";
            break;
        case kPinpadTimeout:
            text += "PINPAD_TIMEOUT";
            break;
        default:
            // No text is injected and no result is set, so Act goes back to waiting under the
            // time-out that is already running.
            return;
    }
    InjectCardData(text.View(), kPinpadCardType, 0);
    SetResult(Result::Accepted);
}

// Code 5 falls in the row from 2 to 9 and gives the internal error. Code 13 has no row and gives
// the general text, as does the -1 set for an unreadable reply.
String SvdiTerminal::ErrorText(int code) {
    for (const SvdiErrorRow& row : kErrorTexts)
        if (code >= row.first && code <= row.last) return String(Translate(row.text));
    return String(Translate("Unknown return code\aTPA"));
}

// Registers the type with its factory, its default settings and its form. The factory ignores its
// argument, so each terminal is created the same way and gets its settings later through SetInfo.
const DeviceType kSvdiType{
    SvdiTerminal::kTypeId,
    "Ingelink SVDI",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<SvdiTerminal>(); },
    nullptr,
    SvdiDefaults,
    0,
    1,
    81,
    99,
    &kForm};
