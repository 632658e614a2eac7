/*
 * Runs cash sales and payments on a CashGuard through its web service, one HTTP command at a time.
 * Send issues a command, OnReply and ReadReply turn its answer into result_, and Poll reads
 * result_ and moves the state machine on, so nothing advances unless Poll keeps being called.
 * After the log-in the driver rests in IDLE; a request then goes through errors, availability,
 * amount due and repeated status questions until the machine reports completion, followed by a
 * look at levels and errors. An unfinished earlier sale is settled in IDLE through its own small
 * sequence, and new requests are refused meanwhile. slot_ holds the current request, and Finish
 * gives it its result before the state returns to IDLE.
 */
#include "cashmachines/cashguard/cashguard_web.h"

#include <algorithm>
#include <array>
#include <utility>

#include "cashmachines/dialogs/cash_sale_window.h"
#include "cashmachines/dialogs/table_window.h"
#include "devices/config/device_config.h"
#include "devices/drivers_process/device_drivers.h"
#include "devices/framework/device_registry.h"
#include "devices/settings/settings_form.h"
#include "foundation/format/money.h"
#include "foundation/json/json_value.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "integrations/web/web_request.h"

namespace {

// Handed to slot_ and also used directly by Accept, so a request refused during a settling gets
// this same text.
constexpr CashMachineTexts kTexts{"CashGuard is busy with another operation"};

constexpr int64_t kAskEveryTicks = 18;     // 0.2 s between status questions
constexpr int64_t kLevelsAfterTicks = 91;  // the levels are read 1 s after the result

// The first column holds the keys under which TimeoutSeconds, CommandUrl, Cancel and RunSaleWindow
// look up their settings as plain strings; a key renamed here must be renamed there too, as the
// compiler can't notice the difference.
constexpr std::array<SettingRow, 8> kRows = {{
    {"NAME", "Name", SettingKind::Text, 127, "CashGuard"},
    {"IP", "SPWeb IP", SettingKind::Text, 127},
    {"USER", "SPWeb UserName", SettingKind::Text, 127},
    {"PIN", "SPWeb Pin", SettingKind::Secret, 127},
    {"ID_CASHGUARD", "CashGuard ID", SettingKind::Text, 127},
    {"TIMEOUT", "Timeout", SettingKind::Number, 9, "60"},
    {"AUTO_REFUND", "Automatic Refund", SettingKind::Check, 1, "0"},
    {"CANCEL", "Allow cancellations", SettingKind::Check, 1, "0"},
}};
constexpr SettingsForm kForm("CashGuard Web Service", kRows);

std::unique_ptr<Device> Create(uint32_t) { return std::make_unique<CashGuardWebDriver>(); }

const char* CommandName(CashGuardWebDriver::Command command) {
    using C = CashGuardWebDriver::Command;
    switch (command) {
        case C::GetCookie:
            return "GETCOOKIE";
        case C::Login:
            return "LOGIN";
        case C::Logout:
            return "LOGOUT";
        case C::IsAvailable:
            return "ISAVAILABLE";
        case C::BalanceDue:
            return "BALANCEDUE";
        case C::Regret:
            return "REGRET";
        case C::AskStatus:
            return "ASKSTATUS";
        case C::GetLevels:
            return "GETLEVELS";
        case C::Errors:
            return "ERRORS";
    }
    return "";
}

const char* StateName(CashGuardWebDriver::State state) {
    using S = CashGuardWebDriver::State;
    switch (state) {
        case S::Init:
            return "ST_INIT";
        case S::Idle:
            return "ST_IDLE";
        case S::Sale:
            return "ST_SALE";
        case S::Payment:
            return "ST_PAYMENT";
        case S::Errors:
            return "ST_ERRORS";
    }
    return "";
}

// Empty text counts as blank too, since all_of over nothing is true. The cast keeps bytes from
// 0x80 up, as in UTF-8 text, from comparing as negative where char is signed and so passing for
// blanks.
bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Maps the service's WarningType to the English key for Translate. A type outside 1 to 4 gives an
// empty text, which ReadReply shows as a level without a warning.
const char* WarningText(int type) {
    switch (type) {
        case 1:
            return "Empty";
        case 2:
            return "Low";
        case 3:
            return "High";
        case 4:
            return "Full";
        default:
            return "";
    }
}

}  // namespace

const DeviceType kCashGuardWebType{
    CashGuardWebDriver::kTypeId, "CashGuard Web Service", Create, nullptr, nullptr, 0, 0, 81, 99, &kForm};

CashGuardWebDriver::CashGuardWebDriver() : slot_(kTexts) {}

// A pending request is dropped unanswered; a reply still on its way finds the driver gone.
CashGuardWebDriver::~CashGuardWebDriver() { *alive_ = false; }

// Read from the settings at each call, so a changed time-out already applies to the wait in
// progress. Zero or a negative value falls back to 60 seconds.
int CashGuardWebDriver::TimeoutSeconds() const {
    const int seconds = kForm.IntValue(Config(), "TIMEOUT");
    return seconds > 0 ? seconds : 60;
}

void CashGuardWebDriver::SetInfo(const DeviceConfig& config) {
    Log(LogCategory::Debug, 1, "CashGuard - set_info");
    Device::SetInfo(config);
}

void CashGuardWebDriver::Init() {
    Log(LogCategory::Debug, 1, "CashGuard - init");
    SetState(State::Init);
}

// Meant to be called again until it returns true: the first call sends the log-out and returns
// false, later ones return true once the answer has been read or the time-out has passed. With
// force the log-out is skipped altogether.
bool CashGuardWebDriver::Close(bool force) {
    Log(LogCategory::Debug, 1, "CashGuard - close");
    if (force) return true;
    if (command_ != Command::Logout) {
        Send(Command::Logout);
        return false;
    }
    return result_ != Result::Waiting || sent_ticks_ + TimeoutSeconds() * kTicksPerSecond < GetTicks();
}

// Builds the address from the settings and, for the amount due, from the request in slot_, so that
// command must go out while its request is still current.
String CashGuardWebDriver::CommandUrl(Command command) const {
    // Each value is encoded so that it stays one query value, whatever it holds.
    auto value = [&](const char* key) { return PercentEncodeFormValue(Config().GetString(key).View()); };
    // The IP setting goes in unencoded because it forms the start of the address, where encoding
    // would spoil separators such as a colon before a port.
    String url = String::Format("%s/", Config().GetString("IP").CStr());
    const String id = value("ID_CASHGUARD");
    switch (command) {
        case Command::GetCookie:
            url.Append(String::Format("Account/Login?UserName=%s&Pin=%s", value("USER").CStr(),
                                      value("PIN").CStr()));
            break;
        case Command::Login:
            url.Append(String::Format("NetSuite/loginCG?cID=%s", id.CStr()));
            break;
        case Command::Logout:
            url.Append(String::Format("NetSuite/logoutCG?cID=%s", id.CStr()));
            break;
        case Command::IsAvailable:
            url.Append(String::Format("NetSuite/isAvailableCG?cID=%s", id.CStr()));
            break;
        case Command::BalanceDue:
            url.Append(String::Format("NetSuite/balanceDueCG?cID=%s", id.CStr()));
            if (const CashRequest* request = slot_.Current()) {
                // The sign alone tells the two kinds apart in the query: 1250 cents go out as
                // amount=1250 for a sale and as amount=-1250 for a payment.
                const int32_t amount =
                    request->kind == CashRequestKind::Sale ? request->cents : -request->cents;
                url.Append(String::Format("&amount=%d&tID=%d", amount, request->process));
            }
            break;
        case Command::Regret:
            url.Append(String::Format("NetSuite/regretCG?cID=%s", id.CStr()));
            break;
        case Command::AskStatus:
            url.Append(String::Format("NetSuite/askStatusCG?cID=%s", id.CStr()));
            break;
        case Command::GetLevels:
            url.Append(String::Format("NetSuite/getLevelsCG?cID=%s", id.CStr()));
            break;
        case Command::Errors:
            url.Append(String::Format("NetSuite/getErrorCG?cID=%s", id.CStr()));
            break;
    }
    return url;
}

// Makes this command the one being waited for. An earlier command that is still unanswered is
// superseded, because OnReply compares the number captured here with request_number_; Cancel
// relies on this to break into a running status question.
void CashGuardWebDriver::Send(Command command) {
    WebRequest request(String("plugins\\obrowser"), LogCategory::Device, 1);
    request.Option("-s")
        .Option("--sml")
        .Option("--no-oserver")
        .Option("--ignore-mime-settings")
        .Option("-p", String("xx"))
        .Timeout(TimeoutSeconds() * 1000)
        .Url(CommandUrl(command));
    // The wait is set up before the request starts, so its reply finds command_ and
    // request_number_ already describing it.
    result_ = Result::Waiting;
    command_ = command;
    sent_ticks_ = GetTicks();
    request_number_ = WebRequest::PeekRequestNumber();
    Log(LogCategory::Device, 1, "Command: %s", CommandName(command));
    // The callback may run after the driver is destroyed, so it holds a weak pointer to the flag
    // and checks it before touching this.
    std::weak_ptr<bool> alive = alive_;
    const int number = request_number_;
    request.Start([this, alive, number](const WebReply& reply) {
        if (auto still = alive.lock(); still && *still) OnReply(number, reply);
    });
}

void CashGuardWebDriver::OnReply(int number, const WebReply& reply) {
    // Only the reply of the command last sent counts; one that comes after its time-out or after
    // a newer command is dropped.
    if (number != request_number_ || result_ != Result::Waiting) {
        Log(LogCategory::Device, 1, "Reply of request %d dropped", number);
        return;
    }
    const int status = reply.HttpCode();
    // An HTTP failure leaves result_ at Waiting, so the command ends through the time-out in Poll
    // or StepSettle and not through the error path.
    if (status < 200 || status > 299) return;
    ReadReply(reply.Tree());
}

// Interprets the body according to command_, the command last sent. An empty tree leaves the
// driver waiting for the time-out, whereas a blank body is an answer without content and becomes
// an error at once.
void CashGuardWebDriver::ReadReply(const XmlNode& tree) {
    if (tree.ChildCount() == 0) {
        Log(LogCategory::Device, 1, "Error: Communication with CashGuard failed");
        return;
    }
    const String body = tree.GetText("body.content", "");
    if (IsBlank(body.View())) {
        result_ = Result::Error;
        return;
    }
    switch (command_) {
        case Command::GetCookie:
            Log(LogCategory::Device, 1, "Cookie OK!");
            result_ = Result::Ok;
            break;
        case Command::Login:
        case Command::Logout:
        case Command::IsAvailable:
        case Command::BalanceDue:
        case Command::Regret:
            // These commands answer with a bare word: "0" or "true" means success, and any other
            // text counts as a refusal.
            if (body.View() == "0" || body.View() == "true") {
                result_ = Result::Ok;
                Log(LogCategory::Device, 1, "Ret:OK");
            } else {
                result_ = Result::Error;
                Log(LogCategory::Device, 1, "Ret:ERROR");
            }
            break;
        case Command::AskStatus: {
            const std::optional<JsonValue> json = JsonValue::Parse(body.View());
            // An answer that is not JSON is replaced by an empty value, so the reads below fall
            // back to their defaults instead of dereferencing an empty optional.
            const JsonValue value = json ? *json : JsonValue();
            const int web_status = value.MemberInt("webStatus", 0);
            external_status_ = value.MemberInt("externalStatus", 0);
            Log(LogCategory::Device, 1, "%s", body.CStr());
            // While a settling asks its question, the answer goes into settle_ and not into the
            // amounts of a sale. It also counts as Ok whatever status it carries, because
            // StepSettle judges the status itself and must not be diverted to the error state.
            if (settle_ && settle_->phase == 1 && !slot_.Busy()) {
                settle_->web_status = web_status;
                settle_->external_status = external_status_;
                settle_->inserted = MemberCents(value, "insertedAmount");
                settle_->dispensed = MemberCents(value, "changeDispensed");
                result_ = Result::Ok;
                break;
            }
            if (web_status == 0 && external_status_ >= 1 && external_status_ <= 3) {
                // Whole cents that fit, or the answer says nothing of the money; the amounts last
                // seen then stay.
                const std::optional<int32_t> inserted = MemberCents(value, "insertedAmount");
                const std::optional<int32_t> dispensed = MemberCents(value, "changeDispensed");
                amounts_bad_ = !inserted || !dispensed;
                if (!amounts_bad_) {
                    inserted_ = *inserted;
                    dispensed_ = *dispensed;
                    seen_ = true;
                } else {
                    Log(LogCategory::Device, 1, "CashGuard status amounts not readable");
                }
                result_ = Result::Ok;
            } else {
                // A failed web status or an external status outside 1 to 3 ends the normal
                // sequence. The machine's errors are fetched, and StepOk shows them in the ERRORS
                // state before the request fails.
                SetState(State::Errors);
                Send(Command::Errors);
            }
            break;
        }
        case Command::GetLevels: {
            // Cleared before parsing, so an unreadable answer leaves an empty list and StepOk goes
            // on without a levels window.
            levels_.clear();
            const std::optional<JsonValue> json = JsonValue::Parse(body.View());
            for (int i = 0; json && i < json->Count(); ++i) {
                const JsonValue element = *json->GetElement(i);
                Log(LogCategory::Device, 2, "%s", element.ToText().CStr());
                const char* warning = WarningText(element.MemberInt("WarningType", 0));
                // Denomination is in hundredths: 2000 becomes 20.00. The empty warning text is
                // kept away from Translate.
                levels_.push_back({i, element.MemberInt("Denomination", 0) * 0.01,
                                   element.MemberInt("NumberOf", 0),
                                   String(warning[0] ? Translate(warning) : "")});
            }
            // Lowest value first; entries of equal value keep the order in which the service
            // listed them.
            std::stable_sort(levels_.begin(), levels_.end(),
                             [](const Level& a, const Level& b) { return a.value < b.value; });
            result_ = Result::Ok;
            break;
        }
        case Command::Errors: {
            errors_.clear();
            const std::optional<JsonValue> json = JsonValue::Parse(body.View());
            for (int i = 0; json && i < json->Count(); ++i) {
                const JsonValue element = *json->GetElement(i);
                MachineError error{element.MemberInt("ErrorCode", 0),
                                   element.MemberText("ErrorText", String())};
                Log(LogCategory::Device, 2, "Error code:[%d] Error message:[%s]", error.code,
                    error.text.CStr());
                errors_.push_back(std::move(error));
            }
            result_ = Result::Ok;
            break;
        }
    }
}

// Enters a state and sends the command it begins with. Entering the current state again does
// nothing, except for INIT, which may be entered again to repeat the log-in.
void CashGuardWebDriver::SetState(State state) {
    if (state == state_ && state != State::Init) return;
    state_ = state;
    Log(LogCategory::Device, 1, "State: %s", StateName(state));
    switch (state) {
        case State::Init:
            Send(Command::GetCookie);
            break;
        case State::Idle:
            // The amounts are lost here, so a caller that still owes the request a result must
            // call Finish first.
            inserted_ = dispensed_ = 0;
            // Parks the driver: in IDLE, Poll ignores a waiting result and applies no time-out to
            // it.
            result_ = Result::Waiting;
            window_shown_ = false;
            errors_.clear();
            // A request taken while the machine was still busy starts now.
            if (slot_.Busy() && !request_started_) Start();
            // A settling that arrived while the driver was busy begins here. A request that was
            // already waiting has just been started above and goes first; the settling then waits
            // for the next return to IDLE.
            if (!slot_.Busy() && settle_ && settle_->phase == 0) {
                settle_->phase = 1;
                Send(Command::AskStatus);
            }
            break;
        case State::Sale:
        case State::Payment:
            // The machine's errors are read before anything is asked of it, so a machine in error
            // fails the request before an amount has been sent.
            Send(Command::Errors);
            break;
        case State::Errors:
            break;
    }
}

// Clears what the previous request left behind and picks the state by kind. The request must
// already be in slot_, since Current() is dereferenced.
void CashGuardWebDriver::Start() {
    request_started_ = true;
    done_ = false;
    after_levels_ = false;
    regret_checked_ = false;
    seen_ = false;
    amounts_bad_ = false;
    SetState(slot_.Current()->kind == CashRequestKind::Sale ? State::Sale : State::Payment);
}

// Turns the way a request ended into its CashResult and hands it to slot_. It reads inserted_ and
// dispensed_, so it has to run before IDLE clears them.
void CashGuardWebDriver::Finish(FinishKind kind) {
    const CashRequest* request = slot_.Current();
    // A second call after the request was answered does nothing, so paths that may follow a
    // completed sale, such as the errors window after the levels, can call it freely.
    if (!request) return;
    request_started_ = false;
    CashResult result;
    switch (kind) {
        case FinishKind::Timeout:
            result = {CashResultCode::Failed, 0, 0,
                      String(Translate("Timeout! Verify connection settings and if CashGuard is online!"))};
            break;
        case FinishKind::Error:
            result = {CashResultCode::Failed, 0, 0, String(Translate("Error"))};
            break;
        case FinishKind::Done:
            // With 2000 cents inserted and 750 dispensed, the result is 20.00 paid and 7.50
            // change.
            result = {CashResultCode::Done, CentsToMoney(inserted_), CentsToMoney(dispensed_), String()};
            break;
        case FinishKind::Cancelled:
            result = {CashResultCode::Cancelled, 0, 0, String(Translate("Operation canceled"))};
            break;
        case FinishKind::Unknown:
            // The amount inserted is named only if a readable status came during this request;
            // otherwise nullopt is passed, so that a zero nobody reported is not given as a fact.
            result = {CashResultCode::Failed, 0, 0,
                      UnknownOutcomeText("CashGuard", request->cents,
                                         seen_ ? std::optional<int32_t>(inserted_) : std::nullopt)};
            break;
    }
    // A sale that ends without its result names the money the machine last said it took; a cancel
    // the machine confirmed has given it back.
    if ((kind == FinishKind::Timeout || kind == FinishKind::Error) && request->kind == CashRequestKind::Sale)
        slot_.SetHeldCents(inserted_ - dispensed_);
    slot_.Finish(result.code, result.paid, result.change, result.message);
}

// Takes one unfinished cash sale at a time; on false the callback is not kept and will not be
// called. Phase 0 waits for IDLE, phase 1 asks for the status and phase 2 waits for the answer to
// the regret.
bool CashGuardWebDriver::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (record.kind != DeviceMoneyKind::CashSale || settle_ || !settled) return false;
    Log(LogCategory::Device, 1, "CashGuard: asking the machine about an unfinished sale");
    settle_.emplace();
    settle_->settled = std::move(settled);
    if (state_ == State::Idle && !slot_.Busy()) {
        settle_->phase = 1;
        Send(Command::AskStatus);
    }
    return true;
}

// settle_ is emptied before the callback runs, so the callback already finds the driver free for
// another request or settling.
void CashGuardWebDriver::EndSettle(DeviceMoneyOutcome::Answer answer, const String& text) {
    Settling settle = std::move(*settle_);
    settle_.reset();
    DeviceMoneyOutcome outcome;
    outcome.answer = answer;
    // The machine confirmed the regret, so what went in came out again: 1500 cents inserted are
    // reported as 15.00 taken and 15.00 returned.
    if (answer == DeviceMoneyOutcome::Answer::Refused)
        outcome.taken = outcome.returned = CentsToMoney(settle.inserted.value_or(0));
    outcome.text = text;
    Log(LogCategory::Device, 1, "CashGuard: unfinished sale settled: %s", text.CStr());
    settle.settled(outcome);
}

// Called by Poll in place of the normal steps while a settling is in phase 1 or 2. The outcome is
// Refused only after a confirmed regret; a finished sale, an error or silence gives Unknown.
void CashGuardWebDriver::StepSettle() {
    if (result_ == Result::Waiting) {
        if (sent_ticks_ + TimeoutSeconds() * kTicksPerSecond >= GetTicks()) return;
        // A reply that comes after this time-out must not be taken for the answer to a later
        // command.
        request_number_ = 0;
        EndSettle(DeviceMoneyOutcome::Answer::Unknown,
                  String(Translate("Timeout! Verify connection settings and if CashGuard is online!")));
        SetState(State::Idle);
        return;
    }
    const bool ok = result_ == Result::Ok;
    // The answer is used up here, so the next poll doesn't act on it a second time.
    result_ = Result::Waiting;
    if (settle_->phase == 1 && ok && settle_->web_status == 0 &&
        (settle_->external_status == 1 || settle_->external_status == 2) && settle_->inserted) {
        // The sale still runs on the machine: regretted, it gives back what went in.
        settle_->phase = 2;
        Send(Command::Regret);
        return;
    }
    if (settle_->phase == 2 && ok) {
        EndSettle(DeviceMoneyOutcome::Answer::Refused, String(Translate("Operation canceled")));
    } else if (settle_->phase == 1 && ok && settle_->external_status == 3 && settle_->inserted) {
        // Status 3 means the machine completed the sale, so there is nothing left to regret. The
        // answer stays Unknown, and the text names the amount taken in for whoever has to decide.
        EndSettle(DeviceMoneyOutcome::Answer::Unknown,
                  TranslateFormat("CashGuard reports a finished sale with %s taken in",
                                  FormatMoney(CentsToMoney(*settle_->inserted)).CStr()));
    } else {
        EndSettle(DeviceMoneyOutcome::Answer::Unknown, String(Translate("Error")));
    }
    SetState(State::Idle);
}

// The callback comes by reference because it is either called here with the refusal or moved into
// the slot. Outside IDLE the accepted request just waits, marked as not started, and SetState
// starts it on the next return to IDLE.
bool CashGuardWebDriver::Accept(CashRequestKind kind, int32_t operation_id, int32_t process, double amount,
                                CashResultCallback& callback) {
    if (settle_) {
        if (callback) callback({CashResultCode::Failed, 0, 0, String(Translate(kTexts.busy))});
        return false;
    }
    if (!slot_.Accept({kind, process, CashCents(amount), operation_id, std::move(callback)})) return false;
    request_started_ = false;
    if (state_ == State::Idle) Start();
    return true;
}

void CashGuardWebDriver::Sale(int32_t operation_id, int32_t process, double amount,
                              CashResultCallback callback) {
    // The window opens only for an accepted sale; a refused one has no figures to show.
    if (Accept(CashRequestKind::Sale, operation_id, process, amount, callback)) RunSaleWindow();
}

void CashGuardWebDriver::Payment(int32_t operation_id, int32_t process, double amount,
                                 CashResultCallback callback) {
    (void)Accept(CashRequestKind::Payment, operation_id, process, amount, callback);
}

// Ignored unless the operation matches the current request and the settings allow cancelling.
void CashGuardWebDriver::Cancel(int32_t operation_id) {
    if (!slot_.Matches(operation_id) || Config().GetInt("CANCEL") != 1) return;
    if (!request_started_) {
        // Nothing was asked of the machine yet.
        Finish(FinishKind::Cancelled);
        return;
    }
    if (done_) return;  // the machine has completed; its result stands
    // The outcome comes through Poll: an accepted regret finishes as Cancelled. A refused one
    // leads to one more status question, where status 3 still completes the request normally and
    // status 1 or 2 ends it with an error.
    Send(Command::Regret);
}

// The window stays as long as the request is in the slot and the driver is out of IDLE, so it
// closes on a result as well as on a failure. The change shown is an estimate: 2000 inserted for
// 1250 gives 7.50, whatever has been dispensed so far.
void CashGuardWebDriver::RunSaleWindow() {
    if (headless_) return;
    const bool may_cancel = Config().GetInt("CANCEL") == 1;
    RunCashSaleWindow(
        Translate("CashGuard Sale"), [this] { return slot_.Busy() && state_ != State::Idle; },
        [this] {
            CashSaleFigures figures;
            const CashRequest* request = slot_.Current();
            if (!request) return figures;
            figures.total = CentsToMoney(request->cents);
            figures.inserted = CentsToMoney(inserted_);
            if (inserted_ > request->cents) figures.change = CentsToMoney(inserted_ - request->cents);
            return figures;
        },
        may_cancel, 100);
}

// The driver's heartbeat. An Ok result is not reset here, so the same answer is handled again on
// later polls until a new command or state replaces it; the steps in StepOk need guards against
// acting twice.
void CashGuardWebDriver::Poll() {
    if (settle_ && settle_->phase > 0 && !slot_.Busy()) {
        StepSettle();
        return;
    }
    switch (result_) {
        case Result::Waiting:
            if (state_ != State::Idle && sent_ticks_ + TimeoutSeconds() * kTicksPerSecond < GetTicks()) {
                // The request of the wait is forgotten: its answer, should it come, is dropped.
                request_number_ = 0;
                // A request still waiting for the log-in or the last operation's steps starts at IDLE.
                if (request_started_) Finish(FinishKind::Timeout);
                SetState(State::Idle);
                Log(LogCategory::Device, 1, "Timeout Error!");
            }
            return;
        case Result::Error:
            if (command_ == Command::Regret && slot_.Busy() && !regret_checked_) {
                // The service refuses a cancel when the machine has just completed: ask it once.
                regret_checked_ = true;
                Send(Command::AskStatus);
                return;
            }
            // A request that is merely waiting during a failed log-in is not failed here. The
            // warning is queued instead, and the request starts once IDLE is entered below.
            if (slot_.Busy() && request_started_)
                Finish(FinishKind::Error);
            else if (state_ == State::Init)
                QueueWarning(Translate(
                    "Couldn't start CashGuard! Verify connection settings and if CashGuard is available!"));
            SetState(State::Idle);
            return;
        case Result::Ok:
            StepOk();
            return;
    }
}

// Chooses the next command from the state and the command just answered. In the SALE and PAYMENT
// states the order is errors, availability, amount due, status until completion, levels, and
// errors once more.
void CashGuardWebDriver::StepOk() {
    switch (state_) {
        case State::Init:
            if (command_ == Command::GetCookie) {
                Send(Command::Login);
            } else if (command_ == Command::Login) {
                QueueWarning("CashGuard Online");
                SetState(State::Idle);
            }
            return;
        case State::Sale:
        case State::Payment:
            break;
        case State::Errors:
            // The result stays Ok while the window is open, so later polls pass here again; the
            // flag keeps them from opening a second one. No time-out runs meanwhile, because
            // nothing is being waited for.
            if (!window_shown_) {
                window_shown_ = true;
                ShowErrors();
            }
            return;
        case State::Idle:
            return;
    }
    switch (command_) {
        case Command::Errors:
            if (!errors_.empty()) {
                after_levels_ = false;
                SetState(State::Errors);
            } else if (!after_levels_) {
                Send(Command::IsAvailable);
            } else {
                after_levels_ = false;
                SetState(State::Idle);
            }
            return;
        case Command::IsAvailable:
            Send(Command::BalanceDue);
            return;
        case Command::BalanceDue:
            ask_ticks_ = GetTicks();
            Send(Command::AskStatus);
            return;
        case Command::AskStatus:
            // The machine has completed but its amounts could not be read, so neither success with
            // figures nor a plain failure would be true; the result says that the outcome is
            // unknown.
            if (external_status_ == 3 && amounts_bad_ && !done_) {
                Finish(FinishKind::Unknown);
                SetState(State::Idle);
                return;
            }
            if (external_status_ == 3) {
                // The same status answer comes round on later polls while the levels are being
                // waited for; done_ lets the result go out once.
                if (!done_) {
                    done_ = true;
                    // The kind is read before Finish, which takes the request out of the slot.
                    if (slot_.Busy() && slot_.Current()->kind == CashRequestKind::Payment)
                        QueueWarning(Translate("Payment done with success!"));
                    Finish(FinishKind::Done);
                    // Restarts the clock for the levels: with the result given at tick 1000, they
                    // are asked for at the first poll from tick 1092.
                    ask_ticks_ = GetTicks();
                } else if (ask_ticks_ + kLevelsAfterTicks < GetTicks()) {
                    Send(Command::GetLevels);
                }
            } else if (regret_checked_) {
                // Still running after a refused cancel: the cancel failed.
                Finish(FinishKind::Error);
                SetState(State::Idle);
            } else if (ask_ticks_ + kAskEveryTicks < GetTicks()) {
                // Paces the questions: after one at tick 1000 the next goes out at the first poll
                // from tick 1019, provided the answer has arrived.
                ask_ticks_ = GetTicks();
                Send(Command::AskStatus);
            }
            return;
        case Command::Regret:
            Finish(FinishKind::Cancelled);
            SetState(State::Idle);
            return;
        case Command::GetLevels:
            // Skips the polls that pass while the levels window is open. after_levels_ must be set
            // before the error question goes out, or its empty answer would begin a new
            // availability check.
            if (!window_shown_) {
                done_ = false;
                after_levels_ = true;
                if (!levels_.empty()) {
                    window_shown_ = true;
                    ShowLevels();
                } else {
                    Send(Command::Errors);
                }
            }
            return;
        default:
            return;
    }
}

// The window is opened from an idle call, outside the poll that got here, and the callback
// receives the driver as its argument instead of capturing this. Without a screen the sequence
// goes straight on, as if the list had been seen.
void CashGuardWebDriver::ShowLevels() {
    if (headless_) {
        LevelsSeen();
        return;
    }
    PostDriverIdleCall(InstanceId(), [](Device& device) {
        auto& driver = static_cast<CashGuardWebDriver&>(device);
        std::vector<std::vector<String>> rows;
        for (const Level& level : driver.levels_)
            rows.push_back({FormatMoney(level.value), String::Format("%d", level.quantity), level.warning});
        const char* headers[] = {Translate("Value"), Translate("Quantity"), Translate("Level")};
        const int widths[] = {13, 10, 13};
        ShowTableWindow({Translate("CashGuard - Level Warnings"), 1, 1, 39, 50, headers, widths}, rows);
        driver.LevelsSeen();
    });
}

// Resumes the sequence after the window; the flag is freed first so that an errors window can
// follow.
void CashGuardWebDriver::LevelsSeen() {
    window_shown_ = false;
    Send(Command::Errors);
}

void CashGuardWebDriver::ShowErrors() {
    if (headless_) {
        ErrorsSeen();
        return;
    }
    PostDriverIdleCall(InstanceId(), [](Device& device) {
        auto& driver = static_cast<CashGuardWebDriver&>(device);
        std::vector<std::vector<String>> rows;
        for (const MachineError& error : driver.errors_)
            rows.push_back({String::Format("%d", error.code), error.text});
        const char* headers[] = {Translate("Code"), Translate("Description")};
        const int widths[] = {5, 56};
        ShowTableWindow({Translate("CashGuard - Errors"), 0, 0, 63, 50, headers, widths}, rows);
        driver.ErrorsSeen();
    });
}

// Fails the request that met the errors, then returns to IDLE. In this order the result can still
// name the money inserted.
void CashGuardWebDriver::ErrorsSeen() {
    Finish(FinishKind::Error);
    SetState(State::Idle);
}
