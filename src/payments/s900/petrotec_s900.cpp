/*
 * Runs card payments by sending one kind of request to start a payment and then asking for its
 * result until the terminal gives one or a limit is reached. Poll feeds the incoming bytes to
 * scanner_, and ReceiveByte leaves the newest answer in answer_. Step, run by a timer, consumes
 * that answer and moves state_ from Requesting to AskResult and back to Idle. SetState does the
 * work of entering a state, such as connecting, sending and clearing up. A payment from before a
 * restart is settled by the same result question, with its outcome going to settled_ instead of
 * the open request.
 */
#include "payments/s900/petrotec_s900.h"

#include <memory>

#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "devices/protocol/wire.h"
#include "devices/settings/settings_form.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/log/log.h"
#include "foundation/translation/translate.h"

namespace {

// The ASCII record separator, which divides the fields of a request body.
constexpr uint8_t kRs = 0x1E;
// A frame announcing a longer body comes back from the scanner as Dropped and puts nothing in
// answer_.
constexpr int kMaxBody = 519;
constexpr int kStepMs = 3000;
// This wait is looked at just inside Step, so a missing answer is noticed at the first step after
// it has passed, not at the exact moment.
constexpr int kReplyMs = 3000;
constexpr int kDefaultSeconds = 60;
constexpr int kDefaultAttempts = 3;
constexpr int kDefaultResultSeconds = 600;
constexpr uint8_t kDisconnect = 1;
constexpr uint8_t kConnect = 2;

// The default texts 3, 60 and 600 repeat the constants that PositiveOr falls back to; change them
// together.
constexpr SettingRow kRows[] = {
    {"NAME", "Name", SettingKind::Text, 127, "TPA Petrotec S900"},
    {"ID_TPA", "TPA ID", SettingKind::Text, 15},
    {"ATTEMPTS", "Attempts", SettingKind::Number, 5, "3"},
    {"TIMEOUT", "Timeout in seconds", SettingKind::Number, 5, "60"},
    {"RESULT_CEILING", "Result wait in seconds\aTPA", SettingKind::Number, 5, "600"},
};
constexpr SettingsForm kForm("TPA Petrotec S900\aTPA", kRows);

void PetrotecS900ConfigDialog(DeviceConfig& config) { (void)kForm.Run(config); }
void PetrotecS900Defaults(DeviceConfig& config) { kForm.WriteDefaults(config); }

constexpr TerminalCommand kCommands[] = {
    {"QUERY", TerminalCommandKind::Query},
    {"EPAY", TerminalCommandKind::Payment},
    {"SHOWMESSAGE", TerminalCommandKind::ShowMessage},
};

// state is used as an index without a check, so it must be 0 to 2 and the names must keep the
// order of State.
const char* StateName(int state) {
    static const char* const kNames[] = {"***IDLE***", "***RPO_OPERATION***", "***RPE_OPERATION***"};
    return kNames[state];
}

// A missing key, a zero and a negative number all give the fallback, so no limit ends up at zero:
// TIMEOUT 0 counts as 60 seconds.
int PositiveOr(const DeviceConfig& config, const char* key, int fallback) {
    if (!config.Has(key)) return fallback;
    const int value = config.GetInt(key);
    return value > 0 ? value : fallback;
}

}  // namespace

// Describes frames in both directions, as SendRequest builds with the scanner's own rule. There is
// no start or end mark, so the four-byte binary length alone tells where a body ends; it must lie
// between 1 and kMaxBody.
FrameRule S900FrameRule() {
    FrameRule rule;
    rule.shape = FrameShape::LengthPrefixed;
    rule.start = -1;
    rule.end = -1;
    rule.length_width = 4;
    rule.length_spelling = LengthSpelling::Binary;
    rule.min_length = 1;
    rule.max_size = kMaxBody;
    return rule;
}

// Lays out the id, the letter, an empty field and the amount, divided by separators and followed
// by four zero bytes. With the id 123, the letter ! and 1250 as amount that makes 3 + 1 + 1 + 2 +
// 4 + 1 + 4 = 16 bytes. An empty amount still keeps its separators, so the fields stay in place.
std::vector<uint8_t> S900RequestBody(const std::string& terminal_id, char letter, const std::string& amount) {
    WireWriter body;
    body.Text(terminal_id);
    body.U8(kRs);
    body.U8(static_cast<uint8_t>(letter));
    body.U8(kRs);
    body.U8(kRs);
    body.Text(amount);
    body.U8(kRs);
    body.U32(0);
    return body.Take();
}

// The rules are tried in order and the first that fits decides: OK at 4 and 5, then a letter at
// 13, then 33 in the fourth and third places from the end. If none fits, the result keeps its
// default.
S900Answer ReadS900Answer(std::span<const uint8_t> body) {
    const WireReader answer(body);
    const int n = answer.Size();
    // Only positions inside the body count: a short answer never matches a rule by its absence.
    auto is = [&](int position, char c) {
        // For a body of 3 bytes n - 4 is -1, which is turned away here before At is asked.
        return position >= 0 && answer.At(position) == static_cast<uint8_t>(c);
    };
    S900Answer result;
    if (is(4, 'O') && is(5, 'K')) {
        result.result = S900Result::Accepted;
    } else if (is(13, 'E')) {
        result.result = S900Result::Error;
        // The text begins at character 15; a body of 14 or 15 bytes has none and gets the length
        // 0.
        result.message = answer.TextAt(15, n - 15 > 0 ? n - 15 : 0);
    } else if (is(13, 'K')) {
        result.result = S900Result::Accepted;
    } else if (is(n - 4, '3') && is(n - 3, '3')) {
        result.result = S900Result::InProgress;
    }
    return result;
}

PetrotecS900Terminal::PetrotecS900Terminal() : PaymentTerminal(kCommands), scanner_(S900FrameRule()) {}

void PetrotecS900Terminal::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    terminal_id_ = config.GetString("ID_TPA").CStr();
    operation_seconds_ = PositiveOr(config, "TIMEOUT", kDefaultSeconds);
    attempts_limit_ = PositiveOr(config, "ATTEMPTS", kDefaultAttempts);
    result_seconds_ = PositiveOr(config, "RESULT_CEILING", kDefaultResultSeconds);
}

// The driver starts disconnected, because the connection is opened just for the time of a payment
// or a settling.
void PetrotecS900Terminal::Init() {
    Log(LogCategory::Debug, 1, "TPA S900 - init");
    Connect(false);
}

// Asks the other end of the link to connect or disconnect and does not look at the result. A
// connection that fails shows up later as missing answers, which use up the attempts.
void PetrotecS900Terminal::Connect(bool on) {
    DeviceLinkEnd* link = Input(0);
    if (!link) return;
    Log(LogCategory::Device, 1, on ? "ConnectSocketPort" : "DisconnectSocketPort");
    const uint8_t code = on ? kConnect : kDisconnect;
    (void)link->ControlPeer({&code, 1});
}

// The message itself is ignored; the caller learns just whether the driver is busy.
int PetrotecS900Terminal::Control(std::span<const uint8_t>) { return IsBusy() ? 1 : 0; }

StartResult PetrotecS900Terminal::StartFromRequest(const XmlNode& request, String& reason) {
    if (request.GetText("data.event", "") == "QUERY") return StartResult::NotForTerminal;
    if (request.GetText("command.name", "") != "epay") return StartResult::Refused;
    cents_ = MoneyToCents(request.GetDouble("data.value", 0));
    // The previous answer is cleared before SetState, which sends at once. An answer_received_
    // left set would be taken by the first Step as the reply to this payment.
    answer_ = {};
    answer_received_ = false;
    attempts_ = 0;
    operation_.Start(static_cast<int64_t>(operation_seconds_) * 1000);
    step_.Start(kStepMs);
    SetState(State::Requesting);
    return StartResult::Started;
}

// Entering the state already held does nothing, so going idle twice disconnects once. A repeat
// within a state must therefore call SendRequest itself.
void PetrotecS900Terminal::SetState(State next) {
    if (next == state_) return;
    Log(LogCategory::Device, 4, "%s", StateName(static_cast<int>(next)));
    state_ = next;
    switch (next) {
        case State::Idle:
            attempts_ = 0;
            operation_.Stop();
            reply_.Stop();
            // Nothing of this payment may reach the terminal at a later connection.
            DiscardUnsent();
            Connect(false);
            return;
        case State::Requesting:
            Connect(true);
            SendRequest('!');
            return;
        case State::AskResult:
            // The terminal works on the payment now: TIMEOUT bounded only the wait for it to take
            // it, and the terminal is asked as long as it says it is in progress, up to the ceiling.
            operation_.Start(static_cast<int64_t>(result_seconds_) * 1000);
            SendRequest('?');
            return;
    }
}

// The letter ! starts a payment and carries the amount in cents, so 12.50 is sent as 1250; the
// letter ? asks for the result and leaves the amount empty.
void PetrotecS900Terminal::SendRequest(char letter) {
    const std::string amount = letter == '!' ? std::to_string(cents_) : std::string();
    const std::vector<uint8_t> frame =
        BuildFrame(scanner_.Rule(), S900RequestBody(terminal_id_, letter, amount));
    // A half-received frame is thrown away, so that the next byte is read as the start of a
    // length.
    scanner_.Reset();
    SetReceiverState(Receiver::Header);
    // Without a link nothing is written, but the reply clock below still starts, so the payment
    // ends like one that got no answer.
    if (DeviceLinkEnd* link = Input(0)) link->Write(frame);
    Log(LogCategory::Device, 4, "--> S900 '%c' [%d]", letter, static_cast<int>(frame.size()));
    reply_.Start(kReplyMs);
}

void PetrotecS900Terminal::StopOperation() { SetState(State::Idle); }

// Goes straight to AskResult without sending the ! request, so the old payment is asked about and
// not started again.
bool PetrotecS900Terminal::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (IsBusy() || record.kind != DeviceMoneyKind::CardPayment) return false;
    // The amount comes from the record, since the terminal's answer is not read for one.
    cents_ = MoneyToCents(record.amount);
    answer_ = {};
    answer_received_ = false;
    attempts_ = 0;
    settled_ = std::move(settled);
    step_.Start(kStepMs);
    // Needed here because AskResult does not connect by itself; in a normal payment Requesting has
    // already done so.
    Connect(true);
    SetState(State::AskResult);
    return true;
}

void PetrotecS900Terminal::EndSession() {
    SetState(State::Idle);
    SetReceiverState(Receiver::Header);
}

void PetrotecS900Terminal::End(const TerminalOutcome& outcome) {
    // Idle drops what the payment left unsent.
    if (!settled_) {
        EndOperation(outcome, Unsent::Keep);
        return;
    }
    EndSession();
    // The answer about a payment of before the restart goes to its record, not to a request.
    DeviceMoneySettled settled = std::move(settled_);
    settled_ = nullptr;
    DeviceMoneyOutcome told;
    told.answer =
        outcome.success ? DeviceMoneyOutcome::Answer::Approved : DeviceMoneyOutcome::Answer::Refused;
    told.taken = outcome.success ? outcome.paid : 0;
    told.text = outcome.reason;
    settled(told);
}

// Ends a payment whose result could not be learned. For a settling, answer is left at its default,
// so the record is told neither approved nor refused; a normal payment goes to FinishUnknown with
// its amount.
void PetrotecS900Terminal::EndUnknown() {
    SetState(State::Idle);
    if (settled_) {
        DeviceMoneySettled settled = std::move(settled_);
        settled_ = nullptr;
        DeviceMoneyOutcome unknown;
        unknown.text = String(Translate("Terminal is not responding\aTPA"));
        settled(unknown);
        return;
    }
    FinishUnknown(RequestAmount());
}

// Step runs before the bytes are read, so an answer that comes on this turn waits for the next
// step, about three seconds later.
void PetrotecS900Terminal::Poll() {
    if (IsAsking()) return;
    if (step_.HasPassed()) {
        step_.Start(kStepMs);
        Step();
    }
    if (DeviceLinkEnd* link = Input(0))
        for (int byte = link->ReadByte(); byte >= 0; byte = link->ReadByte())
            ReceiveByte(static_cast<uint8_t>(byte));
}

// Stores the answer without acting on it; a second frame before the next Step replaces the first.
void PetrotecS900Terminal::ReceiveByte(uint8_t byte) {
    const ScanEvent event = scanner_.Feed(byte);
    SetReceiverState(scanner_.InPayload() ? Receiver::Frame : Receiver::Header);
    switch (event) {
        case ScanEvent::Frame:
            // With no payment under way a frame belongs to nothing and is ignored.
            if (state_ == State::Idle) return;
            answer_ = ReadS900Answer(scanner_.Payload());
            answer_received_ = true;
            Log(LogCategory::Device, 4, "<-- S900 [%d] result %d",
                static_cast<int>(scanner_.Payload().size()), static_cast<int>(answer_.result));
            return;
        // A dropped frame does not count as an answer, so the reply clock runs on and the request
        // is repeated when it passes.
        case ScanEvent::Dropped:
            Log(LogCategory::Device, 4, "<-- S900 answer with a length out of bounds dropped");
            return;
        default:
            return;
    }
}

// Called after each byte fed to the scanner, so it logs just the changes.
void PetrotecS900Terminal::SetReceiverState(Receiver next) {
    if (next == receiver_) return;
    receiver_ = next;
    Log(LogCategory::Device, 4, "%s",
        next == Receiver::Header ? "***RX_STATE_HEADER***" : "***RX_STATE_FRAME***");
}

bool PetrotecS900Terminal::Close(bool force) {
    Log(LogCategory::Debug, 1, "TPA Petrotec S900 - Close");
    return PaymentTerminal::Close(force);
}

// True means keep waiting, false that the attempts are used up. The first send is not counted in
// attempts_, so a limit of 3 gives three sends in all: the time-outs raise it to 1 and 2, each
// with a repeat, and at 3 it gives up.
bool PetrotecS900Terminal::RetryOrGiveUp(char letter) {
    if (!reply_.HasPassed()) return true;
    if (++attempts_ < attempts_limit_) {
        SendRequest(letter);
        return true;
    }
    Log(LogCategory::Device, 1, "TIMEOUT");
    return false;
}

void PetrotecS900Terminal::Step() {
    if (state_ == State::Idle) return;
    const S900Result result = answer_received_ ? answer_.result : S900Result::None;
    // The answer is used up by this step; left set, it would be read again by the next one.
    answer_received_ = false;
    // A final answer that has come is acted on before any time-out.
    if (state_ == State::Requesting) {
        // At this stage Accepted means that the request was taken, not that the card was charged,
        // so it leads to the result question just as InProgress does.
        if (result == S900Result::Accepted || result == S900Result::InProgress) {
            // The terminal took the payment: from now on it is asked, never sent the payment again.
            attempts_ = 0;
            SetState(State::AskResult);
            return;
        }
        if (result == S900Result::Error) {
            End({false, 0, String(Translate("Error starting new transaction.\aTPA"))});
            return;
        }
    } else {
        if (result == S900Result::Accepted) {
            // Here Accepted is the approval itself, and the amount reported is the one that was
            // requested.
            End({true, RequestAmount(), String(Translate("Transaction Complete\aTPA"))});
            return;
        }
        if (result == S900Result::Error) {
            // The terminal's text is converted from Latin-9 so that it can be put into the
            // translated message.
            const String text = FromLatin9(answer_.message);
            End({false, 0, TranslateFormat("TPA ERROR Message: %s\aTPA", text.CStr())});
            return;
        }
    }
    // Reached even when the terminal has just said it is in progress, so the ceiling holds however
    // often it answers.
    if (operation_.HasPassed()) {
        Log(LogCategory::Device, 1, "Transaction Time Over");
        // Once the terminal has the payment its outcome is unknown: the operator is asked.
        if (state_ == State::AskResult)
            EndUnknown();
        else
            End({false, 0,
                 String(Translate("Transaction Time is Over! Aborting current operation...\aTPA"))});
        return;
    }
    // Each sign of life resets the attempts, which therefore count unanswered questions in a row;
    // a terminal that keeps answering is bounded by operation_ alone.
    if (state_ == State::AskResult && result == S900Result::InProgress) {
        attempts_ = 0;
        SendRequest('?');
        return;
    }
    if (RetryOrGiveUp(state_ == State::Requesting ? '!' : '?')) return;
    // Silence after the payment was taken leaves its outcome open, while silence before that is
    // reported as a failed start.
    if (state_ == State::AskResult)
        EndUnknown();
    else
        End({false, 0, String(Translate("Terminal is not responding\aTPA"))});
}

const DeviceType kPetrotecS900Type{
    PetrotecS900Terminal::kTypeId,
    "Petrotec S900",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<PetrotecS900Terminal>(); },
    PetrotecS900ConfigDialog,
    PetrotecS900Defaults,
    0,
    1,
    81,
    99,
    &kForm};
