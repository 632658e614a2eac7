/*
 * Runs sales and payouts on a networked cash machine, one at a time, through HTTPS requests whose
 * answers hold JSON. Poll drives a state machine: in a request state it calls Send, which starts
 * the web request and moves to the matching wait state, and the reply travels through OnReply and
 * OnResponse to the handler that picks the next state. The front of queue_ is the running request
 * while running_ is set, and it leaves through FinishCurrent, which hands the result to its
 * callback. A normal sale passes through start, acknowledge, repeated status questions and import.
 * Unfinished operations from an earlier run join the same queue but begin at the status question.
 * Two device types share the class and differ in their type id and text table.
 */
#include "cashmachines/cashdro/cashdro_web_driver.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "devices/config/device_config.h"
#include "devices/framework/device_registry.h"
#include "devices/settings/settings_form.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "integrations/web/web_request.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/window/window.h"

namespace {

// The values are positional, so their order must match the fields of CashDroWebTexts. The text
// with %0.2f is used as a format for one double in OnOperationFinished, so it must keep exactly
// that one conversion.
constexpr CashDroWebTexts kCashDroTexts{
    "Cashdro3WS/index.php",
    "CashDro 3/5",
    "CashDro3/5",
    "Cashdro is busy with another operation",
    "CashDro is out of service due to technical reasons",
    "CashDro service is stopped",
    "CashDro is starting up or it is being updated",
    "Timeout! Verify connection settings and if CashDro is Online",
    "Error: Communication with CashDro failed",
    "CashDro Offline or Invalid IP",
    "ERROR WITH CASHDRO! CHECK CASHDRO STATUS PAGE FOR MORE DETAILS",
    "Payment Operation not complete! CashDro has not sufficient funds! Proceed with manual payment!",
    "Since Cashdro has no funds you have to give %0.2f EUR to the client",
    "CashDro 3/5",
    false,
};

// Same field order as the table above. The closing true sends this dialog title through Translate,
// while the other table's title is shown as it stands.
constexpr CashDroWebTexts kVneTexts{
    "vnews/index.php",
    "VNE",
    "VNE",
    "VNE is busy with another operation",
    "VNE is out of service due to technical reasons",
    "VNE service is stopped",
    "VNE is starting up or it is being updated",
    "Timeout! Verify connection settings and if VNE is Online",
    "Error: Communication with VNE failed",
    "VNE Offline or Invalid IP",
    "ERROR WITH VNE! CHECK VNE STATUS PAGE FOR MORE DETAILS",
    "Payment Operation not complete! VNE has not sufficient funds! Proceed with manual payment!",
    "Since VNE has no funds you have to give %0.2f EUR to the client",
    "VNE Change machine",
    true,
};

// The enumerator's number is the index, so the names must stay in the order of State and a new
// state needs its entry here, or the lookup gives a wrong name or reads past the array.
const char* StateName(CashDroWebDriver::State state) {
    static constexpr const char* kNames[] = {"IDLE",
                                             "OPERATION_REQUEST",
                                             "OPERATION_WAIT_RESPONSE",
                                             "RUN_OPERATION",
                                             "RUN_WAIT_RESPONSE",
                                             "OPERATION_ASK_STATUS",
                                             "OPERATION_ASK_WAIT_RESPONSE",
                                             "IMPORT_REQUEST",
                                             "IMPORT_REQUEST_WAIT_RESPONSE",
                                             "CANCEL_REQUEST",
                                             "CANCEL_REQUEST_WAIT_RESPONSE"};
    return kNames[static_cast<int>(state)];
}

// An empty text counts as blank, as do control characters and line ends. The cast keeps bytes
// above 127, as in UTF-8 letters, from turning negative where char is signed and passing as
// blanks.
bool IsBlank(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

// Keeps characters such as & or = inside a value from being read as query separators.
String Encoded(const String& value) { return PercentEncodeFormValue(value.View()); }

// The address, user and password of a request as query text.
String Base(const CashDroWebTexts& texts, const String& ip, const String& user, const String& password) {
    // The address goes in as typed, without encoding. The result already holds a query, so callers
    // add further parameters beginning with &.
    return String::Format("https://%s/%s?name=%s&password=%s", ip.CStr(), texts.path, Encoded(user).CStr(),
                          Encoded(password).CStr());
}

// Shows the settings dialog and stays in it until OK or Cancel. The codes tested in the loop are
// those given to the buttons: 1 for OK, 2 for Cancel, 3 for Test. The configuration is written on
// OK alone, so Cancel leaves it untouched.
void Configure(const CashDroWebTexts& texts, DeviceConfig& config) {
    Window window(7, 10, 50, 35, texts.translate_title ? Translate(texts.dialog_title) : texts.dialog_title);
    Edit name(&window, 1, 1, 47, config.GetString("NAME").CStr(), 0, true, 0, Translate("Name"), 0, 127,
              false, 0);
    Edit ip(&window, 1, 8, 15, config.GetString("IP").CStr(), 0, true, 0, Translate("IP"), 0, 127, false, 0);
    Edit user(&window, 17, 8, 15, config.GetString("USER").CStr(), 0, true, 0, Translate("User"), 0, 127,
              false, 0);
    Edit password(&window, 33, 8, 15, config.GetString("PASSWORD").CStr(), 0, true, 0, Translate("Password"),
                  0, 127, true, 0);
    Edit timeout(&window, 1, 15, 15, config.GetString("TIMEOUT").CStr(), 0, true, 0,
                 Translate("Timeout in seconds"), 0, 127, false, 0);
    CheckBox refund(&window, 1, 22, 21, Translate("Automatic Refund"), 4, 0);
    refund.SetState(config.GetInt("AUTO_REFUND") == 1 ? 1 : 0);
    Button test(&window, 1, 28, 10, 6, Translate("Test"), 3, 255, 0);
    Button cancel(&window, 28, 28, 10, 6, Translate("Cancel"), 2, 767, 0);
    Button ok(&window, 39, 28, 10, 6, Translate("OK"), 1, 511, 0);
    window.Center(false);
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (code == 3) {
            // Uses the fields as they are typed now, before anything is saved. The dialog stays
            // open and the outcome arrives later as a warning.
            CashDroWebDriver::Test(texts, ip.GetText(), user.GetText(), password.GetText());
            continue;
        }
        if (code == 2) break;
        if (code == 1) {
            config.SetString("NAME", name.GetText().View());
            config.SetString("IP", ip.GetText().View());
            config.SetString("USER", user.GetText().View());
            config.SetString("PASSWORD", password.GetText().View());
            // Text that is not a number becomes 0 here, which Init replaces with 30 seconds.
            config.SetInt("TIMEOUT", std::atoi(timeout.GetText().CStr()));
            config.SetInt("AUTO_REFUND", refund.GetState() ? 1 : 0);
            break;
        }
    }
    window.hide();
}

// The same 30 seconds that Init falls back to; keep the two in step.
void SetDefaults(DeviceConfig& config) { config.SetInt("TIMEOUT", 30); }

// The factory signature has no room for a text table, so each device type has its own factory to
// bind one.
std::unique_ptr<Device> CreateCashDroWebDriver(uint32_t) {
    return std::make_unique<CashDroWebDriver>(kCashDroTexts);
}
std::unique_ptr<Device> CreateVneDriver(uint32_t) { return std::make_unique<CashDroWebDriver>(kVneTexts); }
void ConfigureCashDroWeb(DeviceConfig& config) { Configure(kCashDroTexts, config); }
void ConfigureVne(DeviceConfig& config) { Configure(kVneTexts, config); }

}  // namespace

const DeviceType kCashDroWebType{CashDroWebDriver::kCashDroTypeId,
                                 "CashDro 3/5",
                                 CreateCashDroWebDriver,
                                 ConfigureCashDroWeb,
                                 SetDefaults,
                                 0,
                                 0,
                                 81,
                                 99};
const DeviceType kVneType{
    CashDroWebDriver::kVneTypeId, "VNE", CreateVneDriver, ConfigureVne, SetDefaults, 0, 0, 81, 99};

// A reply may still arrive after the driver is gone. The lambda in Send holds a weak pointer to
// this flag and tests it before it touches the driver.
CashDroWebDriver::~CashDroWebDriver() { *alive_ = false; }

void CashDroWebDriver::SetInfo(const DeviceConfig& config) {
    Log(LogCategory::Debug, 1, "%s - set_info", texts_.log_name);
    Device::SetInfo(config);
}

// Reads the settings into members, so a changed configuration takes effect at the next Init, and
// puts the state machine back to Idle without emptying the queue.
void CashDroWebDriver::Init() {
    Log(LogCategory::Debug, 1, "%s - init", texts_.log_name);
    ip_ = Config().GetString("IP");
    user_ = Config().GetString("USER");
    password_ = Config().GetString("PASSWORD");
    timeout_seconds_ = Config().Has("TIMEOUT") ? Config().GetInt("TIMEOUT") : 30;
    // With zero or less, the test in Poll would end a wait as soon as the clock moved on.
    if (timeout_seconds_ <= 0) timeout_seconds_ = 30;
    // A request whose operation is out keeps its place; the next IDLE starts the first queued one.
    running_ = false;
    cancel_ = false;
    // Zero means that no reply is awaited, so the answer to a request sent before this point is
    // dropped by OnReply.
    request_number_ = 0;
    state_ = State::Idle;
}

// Returns true when the driver may close now, and false when an operation must end first. In that
// case Poll has to keep running and Close be called again. A forced close does not wait and sends
// no cancel.
bool CashDroWebDriver::Close(bool force) {
    Log(LogCategory::Debug, 1, "%s - close", std::string_view(texts_.log_name) == "VNE" ? "VNE" : "CashDro3");
    if (force) return true;
    if (state_ == State::CancelRequest || state_ == State::CancelWait) {
        Log(LogCategory::Debug, 2, "Waiting Cancel Response");
        return false;
    }
    // Requests that are queued but not started do not hold up closing.
    if (state_ == State::Idle || !running_) return true;
    Log(LogCategory::Debug, 2, "Cancelling Current Operation");
    // front() is valid here because running_ is set only with a request in the queue and is
    // cleared when FinishCurrent removes it. Cancel just sets a flag; the request to the machine
    // goes out from a later Poll.
    Cancel(queue_.front().operation_id);
    // Once the machine has finished, nothing is cancelled: the import ends it.
    return false;
}

// Accepts a request only when the queue is empty. Otherwise the callback gets Failed with the busy
// text before this returns, and nothing is queued. An unfinished operation being settled also
// occupies the queue, so new sales and payouts are refused until it ends.
void CashDroWebDriver::Enqueue(int32_t type, int32_t operation_id, int32_t process, double amount,
                               CashResultCallback callback) {
    if (!queue_.empty()) {
        if (callback) callback({CashResultCode::Failed, 0, 0, String(Translate(texts_.busy))});
        return;
    }
    // The amount becomes whole cents once, here, so 12.50 is kept as 1250 and later comparisons
    // with the machine's total are exact. The last value is the machine's operation id, empty
    // until it answers the start request.
    queue_.push_back({type, process, CashCents(amount), operation_id, std::move(callback), String()});
}

// Queues a status question for an operation whose id was recorded earlier. It does not go through
// Enqueue, so several can wait one behind another. False means nothing was queued and settled will
// not be called: there was no id to ask about or no one to tell.
bool CashDroWebDriver::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (record.reference.IsEmpty() || !settled) return false;
    Log(LogCategory::Device, 1, "%s -> SETTLING UNFINISHED OPERATION -> Operation_Id=%s\n", texts_.name,
        record.reference.CStr());
    Request request;
    // The same numbers that Payment (3) and Sale (4) give to Enqueue; the handlers choose by them.
    request.type = record.kind == DeviceMoneyKind::CashPayout ? 3 : 4;
    request.cents = CashCents(record.amount);
    request.machine_id = record.reference;
    request.settle = true;
    // Translates the result of the ordinary state machine into an outcome for the record. Done
    // counts as approved with the machine's figures, and Cancelled as refused.
    request.callback = [this, settled = std::move(settled)](const CashResult& result) {
        DeviceMoneyOutcome outcome;
        outcome.text = result.message;
        switch (result.code) {
            case CashResultCode::Done:
                outcome.answer = DeviceMoneyOutcome::Answer::Approved;
                outcome.taken = result.paid;
                outcome.returned = result.change;
                break;
            case CashResultCode::Cancelled:
                // Finished by us: what it had taken in went back.
                outcome.answer = DeviceMoneyOutcome::Answer::Refused;
                // These members still describe this operation, because FinishCurrent calls back
                // before Poll resets them for the next request. With 5.00 seen going in, both
                // taken and returned become 5.00; with no figures read, both are 0.
                outcome.taken = outcome.returned = seen_ ? total_in_ : 0;
                break;
            // A failure leaves the answer and amounts at their defaults and passes on the text
            // alone, since it does not prove what became of the money.
            default:
                break;
        }
        settled(outcome);
    };
    queue_.push_back(std::move(request));
    return true;
}

void CashDroWebDriver::Sale(int32_t operation_id, int32_t process, double amount,
                            CashResultCallback callback) {
    Enqueue(4, operation_id, process, amount, std::move(callback));
}

void CashDroWebDriver::Payment(int32_t operation_id, int32_t process, double amount,
                               CashResultCallback callback) {
    Enqueue(3, operation_id, process, amount, std::move(callback));
}

// A running request is only marked, and the state machine acts on the mark at its next step; its
// callback comes later. A waiting request is removed and answered Cancelled within this call. An
// unknown id changes nothing.
void CashDroWebDriver::Cancel(int32_t operation_id) {
    if (queue_.empty()) return;
    if (running_ && queue_.front().operation_id == operation_id) {
        // Once the machine has finished, the money has moved, so the cancel is ignored and the
        // import goes on.
        if (!finished_) cancel_ = true;
        return;
    }
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->operation_id != operation_id || (running_ && it == queue_.begin())) continue;
        // The callback is moved out before the erase destroys its request. It is called last,
        // followed by a return, because it may change the queue and leave the iterator invalid.
        CashResultCallback callback = std::move(it->callback);
        queue_.erase(it);
        if (callback) callback({CashResultCode::Cancelled, 0, 0, String()});
        return;
    }
}

void CashDroWebDriver::SetState(State state) {
    if (state == state_) return;
    state_ = state;
    Log(LogCategory::Device, 2, "*** %s ***", StateName(state));
}

// Builds the address for a request state from the front of the queue. A state without an operation
// of its own gives the connection test.
String CashDroWebDriver::RequestUrl(State state) const {
    String url = Base(texts_, ip_, user_, password_);
    const Request* request = queue_.empty() ? nullptr : &queue_.front();
    // The id is text that came from the machine, so it is encoded like the typed values.
    const String id = request ? Encoded(request->machine_id) : String();
    switch (state) {
        case State::OperationRequest:
            // The amount is sent in cents, so 12.50 goes out as 1250. The C++ escapes leave a
            // backslash before each quote in the sent text.
            url.Append(String::Format(
                "&operation=startOperation&type=%d&parameters={\\\"amount\\\":\\\"%d\\\"}&startnow=true",
                request ? request->type : 0, request ? request->cents : 0));
            break;
        case State::RunOperation:
            url.Append(String::Format("&operation=acknowledgeOperationId&operationId=%s", id.CStr()));
            break;
        case State::AskStatus:
            url.Append(String::Format("&operation=askOperation&operationId=%s", id.CStr()));
            break;
        case State::ImportRequest:
            url.Append(String::Format("&operation=setOperationImported&operationId=%s", id.CStr()));
            break;
        case State::CancelRequest:
            url.Append(String::Format("&operation=finishOperation&operationId=%s&type=2", id.CStr()));
            break;
        default:
            url.Append("&operation=doTest");
            break;
    }
    return url;
}

// The meaning of -2 and -3 depends on the step that was answered: -2 is busy after a start request
// but not in execution after a cancel. So state must be the wait state the reply belongs to. A
// code not listed gives an empty text.
String CashDroWebDriver::ErrorText(int code, State state) const {
    const auto unknown = [&](int c) {
        return TranslateFormat("Unknown error %d in state %s", c, StateName(state));
    };
    switch (code) {
        case 0:
            return String(Translate("Unknown operation")).Append("\n");
        case -1:
            return String(Translate("Username and/or Password incorrect"));
        case -2:
            if (state == State::OperationWait) return String(Translate(texts_.busy));
            if (state == State::RunWait || state == State::ImportWait)
                return String(Translate("The operation identifier (id) is incorrect"));
            if (state == State::CancelWait) return String(Translate("Operation not in execution"));
            return unknown(-2);
        case -3:
            if (state == State::OperationWait) return String(Translate("Incorrect Amount of the operation"));
            if (state == State::RunWait || state == State::ImportWait)
                return String(Translate("Incorrect parameters, the operation has not been started"));
            return unknown(-3);
        case -4:
            return String(Translate("The user doesn't have permissions to run the operation"));
        case -99:
            return String(Translate("Incorrect parameters"));
        case -998:
            return String(Translate(texts_.out_of_service));
        case -999:
            return String(Translate(texts_.stopped));
        case -1900:
            return String(Translate(texts_.starting));
        default:
            return String();
    }
}

// Needs a request at the front of the queue and one of the five request states; in any other state
// it returns with nothing sent. It does not block: the reply comes through the lambda, and Poll
// watches the time.
void CashDroWebDriver::Send(State state) {
    const Request& request = queue_.front();
    const char* what = "";
    switch (state) {
        case State::OperationRequest:
            what = "Operation Request";
            Log(LogCategory::Debug, 2,
                "Orvanto -> SEND OPERATION REQUEST -> CMD:%d PROCESS:%d VALUE:%d CALLBACK_ID:%d\n",
                request.type, request.process, request.cents, request.operation_id);
            break;
        case State::RunOperation:
            what = "Run Request";
            Log(LogCategory::Debug, 2,
                "Orvanto -> SEND RUN REQUEST -> CMD:%d PROCESS:%d VALUE:%d CALLBACK_ID:%d\n", request.type,
                request.process, request.cents, request.operation_id);
            break;
        case State::AskStatus:
            what = "Ask Status Operation";
            Log(LogCategory::Debug, 2,
                "Orvanto -> SEND ASK STATUS REQUEST -> CMD:%d PROCESS:%d VALUE:%d OPERATION_ID:%s "
                "CALLBACK_ID:%d\n",
                request.type, request.process, request.cents, request.machine_id.CStr(),
                request.operation_id);
            break;
        case State::ImportRequest:
            what = "Import Request";
            Log(LogCategory::Debug, 2,
                "Orvanto -> SEND IMPORT REQUEST -> CMD:%d PROCESS:%d VALUE:%d OPERATION_ID:%s "
                "CALLBACK_ID:%d\n",
                request.type, request.process, request.cents, request.machine_id.CStr(),
                request.operation_id);
            break;
        case State::CancelRequest:
            what = "Cancel Operation";
            Log(LogCategory::Debug, 2,
                "Orvanto -> SEND OPERATION CANCEL -> CMD:%d PROCESS:%d VALUE:%d CALLBACK_ID:%d "
                "OPERATION_ID:%s\n",
                request.type, request.process, request.cents, request.operation_id,
                request.machine_id.CStr());
            break;
        default:
            return;
    }
    WebRequest run(String("plugins\\http_client"), LogCategory::Debug, 1);
    run.Url(RequestUrl(state)).Option("-s").Option("--sml");
    // The query values (user, password, operation id) show as "****".
    Log(LogCategory::Debug, 1, "Sending %s to %s: %s", what, texts_.name, run.LogLine().CStr());
    // The time-out counts from here and restarts with each request, so it limits one answer and
    // not the whole operation.
    sent_ticks_ = GetTicks();
    // The number is taken before the start and copied into the lambda, so OnReply can tell this
    // reply from that of any other request.
    request_number_ = WebRequest::PeekRequestNumber();
    const int number = request_number_;
    std::weak_ptr<bool> alive = alive_;
    run.Start([this, alive, number](const WebReply& reply) {
        if (auto still = alive.lock(); still && *still) OnReply(number, reply);
    });
    // Relies on each request state being directly followed by its wait state in the enum, as
    // IMPORT_REQUEST at 7 is by IMPORT_REQUEST_WAIT_RESPONSE at 8. A state inserted between such a
    // pair would break this.
    SetState(static_cast<State>(static_cast<int>(state) + 1));
}

// Reduces a web reply to parsed JSON or a null pointer. No tree, blank content and text that does
// not parse all become null, which OnResponse treats as lost communication.
void CashDroWebDriver::OnReply(int number, const WebReply& reply) {
    Log(LogCategory::Device, 2, "__on_response_received");
    // The answer of a run that timed out, or of an earlier one, belongs to no step now.
    if (number != request_number_) {
        Log(LogCategory::Device, 1, "Reply of request %d dropped", number);
        return;
    }
    // Cleared before the handler runs, so a second reply with the same number would be dropped.
    request_number_ = 0;
    if (!reply.HasTree() || reply.Tree().ChildCount() == 0) {
        Log(LogCategory::Device, 1, "Error: Communication with %s failed", texts_.name);
        OnResponse(nullptr);
        return;
    }
    const String error = reply.PluginError();
    // An error text is only logged; the content decides how the operation goes on.
    if (!IsBlank(error.View())) Log(LogCategory::Flow, 2, "Response error: %s", error.CStr());
    const String content = reply.Content();
    if (IsBlank(content.View())) {
        OnResponse(nullptr);
        return;
    }
    Log(LogCategory::Flow, 2, "Response content: %s", content.CStr());
    const std::optional<JsonValue> json = JsonValue::Parse(content.View());
    // The pointer refers to a local value and is valid only during this call.
    OnResponse(json ? &*json : nullptr);
}

// With 20.00 in and 5.00 out this gives 1500. Figures showing more out than in give 0 and not a
// negative amount.
int32_t CashDroWebDriver::HeldCents() const { return CashCents(std::max(0.0, total_in_ - total_out_)); }

// Ends the running request. With none running it only returns to Idle. The amounts last read are
// left in place because callbacks may still use them.
void CashDroWebDriver::FinishCurrent(CashResult result) {
    SetState(State::Idle);
    if (!running_ || queue_.empty()) return;
    // The request is taken off the queue and the flags are cleared before the callback runs. A
    // callback that asks for the next sale then finds the queue free; otherwise Enqueue would
    // refuse it as busy.
    Request request = std::move(queue_.front());
    queue_.pop_front();
    running_ = false;
    cancel_ = false;
    if (request.callback) request.callback(result);
}

void CashDroWebDriver::Fail(const String& message) {
    // A failure after money went in names what the machine last said it holds.
    const bool sale = !queue_.empty() && queue_.front().type == 4;
    // The amounts in the result stay 0; for a sale, held money is named in the message alone.
    // HeldCents is read while the figures are still those of this request.
    FinishCurrent({CashResultCode::Failed, 0, 0, sale ? WithHeldMoney(message, HeldCents()) : message});
}

// Reports success after the machine has finished, whether the import was confirmed, refused or
// never answered. Paid and change are the figures of the last status answer.
void CashDroWebDriver::Done() {
    Log(LogCategory::Device, 1, "%s -> OPERATION IMPORTED -> DONE -> Operation_Id=%s\n", texts_.name,
        queue_.empty() ? "" : queue_.front().machine_id.CStr());
    // The machine's own figures: what it did not pay out the operator was told to hand over.
    CashResult result{CashResultCode::Done, total_in_, total_out_, String(Translate("Transaction Complete"))};
    // Set when OnOperationFinished has already told the operator the amount to hand over, so that
    // the receiver of the result can avoid telling it twice.
    result.short_change_told = manual_change_ > 0;
    FinishCurrent(result);
}

// Returns the amounts in cents, or nothing if any of them is unreadable. The state and error flag
// are stored in members either way, because OnAskAnswer must know whether an unreadable answer was
// the final one.
std::optional<CashDroWebDriver::AskAmounts> CashDroWebDriver::ReadOperation(const String& data) {
    // The operation arrives as JSON text whose quotes may carry a backslash each.
    std::string text(data.View());
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // Drops a backslash only when a quote follows it directly, so {\"state\":\"F\"} becomes
        // {"state":"F"}. Other backslashes stay.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') continue;
        plain += text[i];
    }
    const std::optional<JsonValue> parsed = JsonValue::Parse(plain);
    const std::optional<JsonValue> operation = parsed ? parsed->GetMember("operation") : std::nullopt;
    // Without an operation member an empty value is read instead, which gives an empty state and
    // no amounts.
    const JsonValue op = operation ? *operation : JsonValue();
    operation_state_ = op.MemberText("state", String());
    with_error_ = op.MemberBool("withError", false);
    // Whole hundredths that fit, as text or as a number; a missing or malformed field makes the
    // answer unreadable, and the amounts last seen stay as they were.
    const std::optional<int32_t> total = MemberCents(op, "total");
    const std::optional<int32_t> total_in = MemberCents(op, "totalin");
    const std::optional<int32_t> total_out = MemberCents(op, "totalout", /*allow_negative=*/true);
    // INT32_MIN is refused because its positive counterpart does not fit, and the negation below
    // would overflow.
    if (!total || !total_in || !total_out || *total_out == INT32_MIN) {
        Log(LogCategory::Device, 1, "%s -> ASK RESPONSE -> AMOUNTS NOT READABLE -> %.120s\n", texts_.name,
            plain.c_str());
        return std::nullopt;
    }
    // The amount paid out may carry a minus sign, so -750 becomes 750 and later sums can treat it
    // as positive.
    return AskAmounts{*total, *total_in, *total_out < 0 ? -*total_out : *total_out};
}

void CashDroWebDriver::Unknown() {
    // The machine may hold the money or have paid it back: the operation is left as it is on the
    // machine (neither finished nor imported) for a person to settle.
    const Request& request = queue_.front();
    std::optional<int32_t> seen;
    // Left empty for a payout, or when no amounts were read, so a figure never seen is not
    // presented as zero.
    if (seen_ && request.type == 4) seen = CashCents(total_in_);
    FinishCurrent({CashResultCode::Failed, 0, 0, UnknownOutcomeText(texts_.name, request.cents, seen)});
}

// Passes the answer to the handler for the current wait state. An answer that comes when nothing
// runs is ignored.
void CashDroWebDriver::OnResponse(const JsonValue* answer) {
    if (!running_) return;
    if (!answer) {
        Log(LogCategory::Device, 1, "%s -> ERROR -> %s", texts_.name, texts_.no_communication);
        // A finished operation stands even when the import is not confirmed.
        if (finished_) {
            Done();
            return;
        }
        Fail(String(Translate(texts_.no_communication)));
        return;
    }
    // An answer without a code reads as -1000, which is neither success nor a known error, so its
    // text is empty.
    const int code = answer->MemberInt("code", -1000);
    // Built before a handler changes state_, because the text depends on the step just answered.
    const String error = ErrorText(code, state_);
    const String data = answer->MemberText("data", String());
    switch (state_) {
        case State::OperationWait:
            OnOperationAnswer(code, error, data);
            return;
        case State::RunWait:
            OnRunAnswer(code, error);
            return;
        case State::AskWait:
            OnAskAnswer(data);
            return;
        case State::ImportWait:
            // A refused import is only logged: the money has already moved, so the operation still
            // counts as done.
            if (code != 1)
                Log(LogCategory::Device, 1,
                    "%s -> OPERATION IMPORTED -> ERROR -> Code: %d - Description: %s\n", texts_.name, code,
                    error.CStr());
            Done();
            return;
        case State::CancelWait:
            OnCancelAnswer(code, error);
            return;
        default:
            return;
    }
}

// The operation the machine made for the request: its id is kept before anything else happens.
void CashDroWebDriver::OnOperationAnswer(int code, const String& error, const String& data) {
    Request& request = queue_.front();
    if (code == 1) {
        // From here on the operation can be addressed on the machine. Poll also takes a filled id
        // as the sign that there is something to finish after a time-out.
        request.machine_id = data;
        Log(LogCategory::Device, 1, "%s -> REQUEST OPERATION -> DONE -> Operation_Id=%s\n", texts_.name,
            data.CStr());
        // Durable before the operation is acknowledged: after a restart it is asked about.
        NoteDeviceReference(InstanceId(), data.View());
        // A cancel asked meanwhile finishes the started operation on the machine.
        SetState(cancel_ ? State::CancelRequest : State::RunOperation);
        return;
    }
    // The machine refused to start, so there is nothing to finish there, and the caller gets the
    // cancel it asked for and not an error.
    if (cancel_) {
        FinishCurrent({CashResultCode::Cancelled, 0, 0, String()});
        return;
    }
    Log(LogCategory::Device, 1, "%s -> REQUEST OPERATION -> ERROR -> Code: %d - Description: %s\n",
        texts_.name, code, error.CStr());
    Fail(error);
}

void CashDroWebDriver::OnRunAnswer(int code, const String& error) {
    const Request& request = queue_.front();
    if (code == 1) {
        Log(LogCategory::Device, 1, "%s -> RUN OPERATION -> DONE -> Operation_Id=%s\n", texts_.name,
            request.machine_id.CStr());
        // A cancel that came while the acknowledgement was out goes ahead of the first status
        // question.
        SetState(cancel_ ? State::CancelRequest : State::AskStatus);
        return;
    }
    Log(LogCategory::Device, 1, "%s -> RUN OPERATION -> ERROR -> Code: %d - Description: %s\n", texts_.name,
        code, error.CStr());
    Fail(error);
}

// The operation's state and amounts: finished, still running, cancelled or unknown to the machine.
void CashDroWebDriver::OnAskAnswer(const String& data) {
    // The order of the tests below matters. An operation reported as finished is handled before
    // any cancel is looked at, so a cancel that comes too late cannot turn a completed sale into a
    // cancelled one.
    const Request& request = queue_.front();
    const std::optional<AskAmounts> amounts = ReadOperation(data);
    if (!amounts) {
        if (operation_state_.View() == "F") {
            Unknown();
            return;
        }
        // A running operation is asked again; only its end must be readable.
        SetState(cancel_ ? State::CancelRequest : State::AskStatus);
        return;
    }
    // If 1250 was asked and the finished operation shows 1000, the figures are not used. The test
    // stands before the assignments below so that they keep the earlier amounts.
    if (operation_state_.View() == "F" && amounts->total != request.cents) {
        // Finished, but not for the amount this operation asked: another operation's
        // figures say nothing of ours, and the amounts last seen stay.
        Log(LogCategory::Device, 1, "%s -> OPERATION FINISHED WITH ANOTHER TOTAL -> Total:%0.2lf\n",
            texts_.name, CentsToMoney(amounts->total));
        Unknown();
        return;
    }
    total_ = CentsToMoney(amounts->total);
    total_in_ = CentsToMoney(amounts->in);
    total_out_ = CentsToMoney(amounts->out);
    // Tells a reading of zero from no reading at all, for Unknown and for settling.
    seen_ = true;
    Log(LogCategory::Device, 1,
        "%s -> ASK RESPONSE -> State: %s Total:%0.2lf Total_in: %0.2lf, Total_out:%0.2lf\n", texts_.name,
        operation_state_.CStr(), total_, total_in_, total_out_);
    // Tested after the amounts are stored, so that Fail can name the money held, and before the
    // state, so that an error also outweighs a finish.
    if (with_error_) {
        Log(LogCategory::Device, 1, "%s -> CRITICAL ERROR -> PROBLEM WITH %s\n", texts_.name,
            texts_.log_name);
        Fail(String(Translate(texts_.machine_error)));
        return;
    }
    const std::string_view op = operation_state_.View();
    if (op == "F") {
        OnOperationFinished();
        return;
    }
    // An operation left over from before is not waited for but ended. The last condition stops a
    // loop of cancel, refusal and question when the machine reports it as running although it
    // refused the cancel.
    if (request.settle && (op == "E" || op == "Q") && !asked_after_cancel_) {
        Log(LogCategory::Device, 1, "%s -> UNFINISHED OPERATION STILL RUNS -> FINISHING\n", texts_.name);
        cancel_ = true;
        SetState(State::CancelRequest);
        return;
    }
    if (asked_after_cancel_) {
        // The service said the operation no longer runs, and it did not finish.
        FinishCurrent({CashResultCode::Cancelled, 0, 0, String()});
        return;
    }
    if (cancel_) {
        SetState(State::CancelRequest);
        return;
    }
    if (op == "E" || op == "Q") {
        Log(LogCategory::Device, 1, "%s -> OPERATION WARNING -> OPERATION IN %s -> Operation_Id=%s\n",
            texts_.name, op == "E" ? "EXECUTION" : "QUEUE", request.machine_id.CStr());
        // The next Poll asks again, and its Send restarts the time-out. A customer may therefore
        // take longer than the time-out to pay, as long as the machine keeps answering.
        SetState(State::AskStatus);
        return;
    }
    if (op == "I") {
        Log(LogCategory::Device, 1, "%s -> OPERATION ERROR -> OPERATION DOESN'T EXIST! -> Operation_Id=%s\n",
            texts_.name, request.machine_id.CStr());
        Fail(String(Translate("Operation Doesn't Exist")));
        return;
    }
    // Any other state is not an answer: the wait runs out.
}

// A finished operation: a payout short of funds or a sale whose change is given by hand is told to
// the operator, a sale with less put in than asked was cancelled; the rest is imported.
void CashDroWebDriver::OnOperationFinished() {
    // Called once the amounts are stored and the total has been matched with the request.
    // Comparisons are made in cents so that rounding in the doubles cannot decide them.
    const Request& request = queue_.front();
    if (request.type == 3) {
        if (CashCents(total_out_) >= CashCents(total_)) {
            Log(LogCategory::Device, 1,
                "%s -> OPERATION PAYMENT FINISHED -> Total:%0.2lf  Total_out:%0.2lf\n", texts_.name, total_,
                total_out_);
            QueueWarning(Translate("Payment Operation Complete"));
        } else {
            Log(LogCategory::Device, 1,
                "%s -> OPERATION PAYMENT -> ERROR -> %s HAS NOT SUFFICIENT FUNDS -> Total:%0.2lf "
                " "
                "Total_out:%0.2lf\n",
                texts_.name, texts_.log_name, total_, total_out_);
            // A short payout still goes on to the import and ends as Done. The caller sees the
            // shortfall from the change in the result, which is what the machine really paid out.
            QueueWarning(Translate(texts_.payout_short));
        }
    } else if (CashCents(total_in_) < CashCents(total_)) {
        Log(LogCategory::Device, 1, "%s -> OPERATION CANCELED -> Operation_Id=%s\n", texts_.name,
            request.machine_id.CStr());
        // What went in has come back: nothing was taken.
        FinishCurrent({CashResultCode::Failed, 0, 0, String(Translate("Operation cancelled"))});
        return;
    } else {
        Log(LogCategory::Device, 1,
            "%s -> OPERATION SALE FINISHED -> Total:%0.2lf Total_in: %0.2lf Total_out:%0.2lf\n", texts_.name,
            total_, total_in_, total_out_);
        // A machine that paid out nothing of the change says so itself; a part paid
        // is told by the sale, once.
        const int32_t by_hand = CashCents(total_in_) - CashCents(total_) - CashCents(total_out_);
        if (by_hand > 0 && CashCents(total_out_) == 0) {
            manual_change_ = CentsToMoney(by_hand);
            QueueWarning(TranslateFormat(texts_.give_by_hand, manual_change_).CStr());
        }
    }
    // From here Cancel has no effect, and a lost answer or a time-out leads to Done and not to a
    // failure.
    finished_ = true;
    cancel_ = false;
    SetState(State::ImportRequest);
}

// Three ways on: 1 ends the request as cancelled, the first -2 leads to one more status question,
// and anything else, a repeated -2 included, is reported as a failure.
void CashDroWebDriver::OnCancelAnswer(int code, const String& error) {
    const Request& request = queue_.front();
    if (code == 1) {
        Log(LogCategory::Device, 1, "%s -> OPERATION CANCELED -> DONE -> Operation_Id=%s\n", texts_.name,
            request.machine_id.CStr());
        // The machine handed back what it held; after a time-out the operator hears why.
        FinishCurrent(
            {CashResultCode::Cancelled, 0, 0, timed_out_ ? String(Translate(texts_.timeout)) : String()});
        return;
    }
    if (code == -2 && !asked_after_cancel_) {
        // Not in execution any more: it may just have finished. Ask once.
        asked_after_cancel_ = true;
        // Must be cleared, or Poll would send the cancel again in place of the question. If the
        // answer shows a finish, the sale completes normally; if not, OnAskAnswer ends it as
        // cancelled.
        cancel_ = false;
        SetState(State::AskStatus);
        return;
    }
    Log(LogCategory::Device, 1, "%s -> OPERATION CANCELED -> ERROR -> Code: %d - Description: %s\n",
        texts_.name, code, error.CStr());
    Fail(error);
}

// Takes at most one step per call. Request states send or turn to a cancel, and wait states only
// look at the time, since replies arrive through the callback.
void CashDroWebDriver::Poll() {
    switch (state_) {
        case State::Idle:
            cancel_ = false;
            if (!queue_.empty() && !running_) {
                running_ = true;
                finished_ = false;
                asked_after_cancel_ = false;
                // The figures are reset when a request starts and not when one ends, because the
                // callback of the previous one may have needed them.
                total_ = total_in_ = total_out_ = manual_change_ = 0;
                seen_ = timed_out_ = false;
                // A settled operation already has its id, so asking about it replaces the start
                // request, which would create a second operation.
                SetState(queue_.front().settle ? State::AskStatus : State::OperationRequest);
            }
            return;
        case State::OperationRequest:
        case State::RunOperation:
            // Nothing has been sent yet, so the request can end here. In RunOperation the machine
            // already has the operation, so the cancel below has to go to it.
            if (cancel_ && state_ == State::OperationRequest) {
                Log(LogCategory::Device, 1, "Cashdro -> CANCEL OPERATION\n");
                FinishCurrent({CashResultCode::Cancelled, 0, 0, String()});
                return;
            }
            if (cancel_) {
                SetState(State::CancelRequest);
                return;
            }
            Send(state_);
            return;
        case State::AskStatus:
            if (cancel_) {
                SetState(State::CancelRequest);
                return;
            }
            Send(state_);
            return;
        // These go out whatever cancel_ says: the first belongs to a finished operation, and the
        // second is the cancel itself.
        case State::ImportRequest:
        case State::CancelRequest:
            Send(state_);
            return;
        default:
            break;
    }
    // Reached in wait states only. It also ends a status wait whose answer held an unrecognised
    // state, since no new request was sent after it.
    if (sent_ticks_ + timeout_seconds_ * kTicksPerSecond < GetTicks()) {
        // A reply that still comes after the time-out no longer matches and is dropped.
        request_number_ = 0;
        if (finished_) {
            Done();
            return;
        }
        // A sale the machine stopped answering may hold money: the finish asks it to hand that
        // back before the operator is told.
        const bool started = !queue_.empty() && !queue_.front().machine_id.IsEmpty();
        // Tried once per request: if the cancel gets no answer either, timed_out_ is already set
        // and the request fails below. Payouts are left out, as is a start request without an
        // answer, which has no id to finish.
        if (!timed_out_ && started && queue_.front().type == 4 &&
            (state_ == State::RunWait || state_ == State::AskWait)) {
            Log(LogCategory::Device, 1, "%s -> TIMEOUT -> FINISHING OPERATION -> Operation_Id=%s\n",
                texts_.name, queue_.front().machine_id.CStr());
            timed_out_ = true;
            SetState(State::CancelRequest);
            return;
        }
        Fail(String(Translate(texts_.timeout)));
    }
}

// Tries the given address and login without touching the queue or state of any driver. It returns
// before the answer is there, and the result is shown as warnings.
void CashDroWebDriver::Test(const CashDroWebTexts& texts, const String& ip, const String& user,
                            const String& password) {
    WebRequest run(String("plugins\\http_client"), LogCategory::Debug, 1);
    run.Url(Base(texts, ip, user, password).Append("&operation=doTest"))
        .Option("-s")
        .Option("--sml")
        .Option("-v");
    Log(LogCategory::Debug, 1, "Testing Connection with %s with args: %s", texts.name, run.LogLine().CStr());
    // The lambda runs after this function has returned, so the texts must outlive the request. The
    // tables in this file do, being static constants.
    const CashDroWebTexts* t = &texts;
    run.Start([t](const WebReply& reply) {
        if (!reply.HasTree() || reply.Tree().ChildCount() == 0) {
            QueueWarning(Translate(t->no_communication));
            return;
        }
        // An error does not end the check: if content came as well, a second warning about the
        // login follows.
        if (!IsBlank(reply.PluginError().View())) QueueWarning(Translate(t->offline));
        const String content = reply.Content();
        if (IsBlank(content.View())) return;
        const std::optional<JsonValue> json = JsonValue::Parse(content.View());
        // Only code 1 counts as success. A missing code reads as 0 and, like text that does not
        // parse, gives the message about the login.
        QueueWarning(json && json->MemberInt("code", 0) == 1
                         ? Translate("Connection established with success")
                         : Translate("Username and/or Password incorrect"));
    });
}
