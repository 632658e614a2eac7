/*
 * Runs sales, payouts and service jobs on a SafePay cash machine as a state machine over a serial
 * style link with one frame under way at a time. A request takes the slot and enters the Open
 * layer; from there Poll looks at the reply to the last frame, and the handler of the current
 * layer sends the next one. A sale goes Open, BeginDeposit, GetDeposit, Dispense when change is
 * due, Close, Idle; a payout skips the deposit layers. Status reads are slipped in between and put
 * the interrupted reply back. The result must be given before Idle is entered, because that clears
 * the amounts it is built from.
 */
#include "cashmachines/safepay/safepay_driver.h"

#include <array>
#include <utility>
#include <vector>

#include "data/access/current_employee.h"
#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

// 455 ticks for 5 s makes 91 ticks a second, about 11 ms each, which is also how the 10 ticks of
// kAgainTicks come to 110 ms.
constexpr int64_t kPeriodicStatusTicks = 455;  // 5 s
// Counted in a row: a reply or a change of layer sets the count back to 0.
constexpr int kOfflineTimeOuts = 5;
constexpr int64_t kAgainTicks = 10;  // a busy frame goes again after 110 ms
// As the answer to a dispense amount or a cash count it means the machine cannot make up that sum,
// which is handled apart from a device failure.
constexpr int kResultInvalid = 4;
// This code and kResultCoverOpen matter in the answer to the cover release after a note jam: both
// lead to opening a session and releasing again.
constexpr int kResultNotAccessible = 2;
constexpr int kResultCoverOpen = 50;
// A mask, not a value: one matching bit in the second status byte is enough. kCoinJam is tested
// the same way on the first byte, after the note mask, so a note jam is dealt with first when both
// are set.
constexpr uint8_t kNoteJam = 0x0E;
constexpr uint8_t kCoinJam = 0x0C;

// Indexed by the numeric value of Layer, so a layer added to the enum needs its name at the same
// position here.
constexpr const char* kLayerNames[] = {
    "***ML_INIT***",           "***ML_IDLE***",        "***ML_SP_OPEN***",  "***ML_SP_BEGIN_DEPOSIT***",
    "***ML_SP_GET_DEPOSIT***", "***ML_SP_DISPENSE***", "***ML_SP_CLOSE***", "***ML_SP_DIALOG_OPEN***"};

// In cents, ascending. ExchangeDenominations draws the line between coins and notes at 200, so 200
// is listed as a coin and 500 as a note.
constexpr int32_t kExchangeCents[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};

}  // namespace

// Builds a fresh list with all counts at 0, for the caller to fill in.
DenominationList SafePayMachine::ExchangeDenominations() {
    DenominationList list;
    for (int32_t cents : kExchangeCents)
        list.Add({cents <= 200 ? DenominationKind::Coin : DenominationKind::Note, cents, 0});
    return list;
}

// The link writes through a lambda that holds this, so the object has to stay at its address for
// as long as the link lives.
SafePayMachine::SafePayMachine()
    : texts_{"SafePay is busy with another operation",
             "Timeout! Verify connection settings and if SafePay is online", "Operation canceled", ""},
      slot_(texts_),
      link_([this](std::span<const uint8_t> bytes) { Write(bytes); }) {}

SafePayMachine::~SafePayMachine() { slot_.Drop(); }

// The given function stands in for the operator's answer to the replenish dialog: 0 closes the
// session, 1 goes on to count the deposit, and a negative value is asked for again at the next
// status answer.
void SafePayMachine::SetHeadless(std::function<int()> replenish_answer) {
    headless_ = true;
    replenish_answer_ = std::move(replenish_answer);
}

void SafePayMachine::SetInfo(const DeviceConfig& config) {
    Log(LogCategory::Debug, 1, "SafePay - set_info");
    Device::SetInfo(config);
}

// With no port connected the bytes are dropped without an error; the missing reply then shows up
// as a time-out in Step.
void SafePayMachine::Write(std::span<const uint8_t> bytes) {
    if (DeviceLinkEnd* port = Input(0)) port->Write(bytes);
}

// Starts from nothing: the link is reset and old bytes are thrown away before the status is read,
// so that a leftover reply is not taken for the answer. The layer is set directly, as Init has no
// entry action. The first answer to this read, whatever its result, counts as the machine being
// online and leads to Idle.
void SafePayMachine::Init() {
    Log(LogCategory::Debug, 1, "SafePay - init");
    timeouts_ = 0;
    link_.Reset();
    reply_timeout_seconds_ = 1;
    offline_ = offline_shown_ = false;
    cancel_state_ = 0;
    layer_ = Layer::Init;
    if (DeviceLinkEnd* port = Input(0)) port->ClearIncoming();
    ReadStatus(StatusRead::Other);
}

// True means the device may be closed now. False means an operation is still being wound up and
// the caller has to ask again while polling goes on; the first such call also asks for the cancel.
// With force there is no waiting and no cancel.
bool SafePayMachine::Close(bool force) {
    Log(LogCategory::Debug, 1, "SafePay - Close");
    if (force) return true;
    if (layer_ == Layer::Close) return false;
    if (layer_ == Layer::Idle || !slot_.Busy()) return true;
    Log(LogCategory::Debug, 1, "Cancelling Current Operation...");
    Cancel(slot_.Current()->operation_id);
    // Tried at once instead of at the next poll. DoCancel may still find the line occupied, and
    // then Step carries the cancel out later.
    if (cancel_state_ == 1) DoCancel();
    return false;
}

// Step runs before the incoming bytes are read, so a reply completed in this call is acted on in
// the next one.
void SafePayMachine::Poll() {
    Step();
    if (DeviceLinkEnd* port = Input(0))
        for (int byte = port->ReadByte(); byte >= 0; byte = port->ReadByte())
            link_.ReceiveByte(static_cast<uint8_t>(byte));
}

// --- Requests -------------------------------------------------------------------------------

bool SafePayMachine::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    // True is a promise that settled will be called later; on false it is not kept and the caller
    // has to deal with the record itself. One record is settled at a time.
    if (record.kind != DeviceMoneyKind::CashSale || settle_ || !settled) return false;
    Log(LogCategory::Device, 1, "SafePay: asking what the machine holds of an unfinished sale");
    settle_ = Settling{{std::move(settled)}};
    return true;
}

// Answers through the shared helper, which gets settle_ itself so that it can end the settling
// along with the answer.
void SafePayMachine::EndSettle(DeviceMoneyOutcome::Answer answer, const char* text) {
    EndUnfinishedSale(settle_, "SafePay", answer, text);
}

// Finds out what the machine still holds of an unfinished sale and makes it give the money back.
// Phase 0 waits for the line, phase 1 reads the deposit, phase 2 ends it. True means this poll is
// used up; false lets Step go on with its normal work. Example: a deposit of 2000 is read,
// EndDeposit is sent, and its success settles the record as Refused with taken at 2000.
bool SafePayMachine::StepSettle(SafePayReply reply) {
    if (settle_->phase == 0) {
        // The frame under way is answered first.
        if (link_.Outstanding() && reply == SafePayReply::None) return false;
        settle_->phase = 1;
        Read(SafePayProperty::DepositAmount);
        return true;
    }
    // Still waiting for the answer. Time-outs are not counted here, since Step has checked them
    // before calling.
    if (reply == SafePayReply::None) return true;
    if (reply == SafePayReply::Busy) {
        Again();
        return true;
    }
    if (reply == SafePayReply::Error) {
        link_.ForgetFrame();
        EndSettle(DeviceMoneyOutcome::Answer::Unknown, "SafePay could not tell what it holds");
        return true;
    }
    if (settle_->phase == 1 && link_.IsRead(SafePayProperty::DepositAmount)) {
        settle_->taken = static_cast<int32_t>(link_.deposited);
        // With nothing in the machine it cannot be told whether the sale never took money or the
        // money has already gone, so the answer is Unknown and not Refused.
        if (settle_->taken <= 0) {
            link_.ForgetFrame();
            EndSettle(DeviceMoneyOutcome::Answer::Unknown, "SafePay holds no money of the operation");
            return true;
        }
        // The deposit was never fixed by this settling, so ending it makes the machine return the
        // money.
        settle_->phase = 2;
        Send(SafePayCommand::EndDeposit);
        return true;
    }
    if (settle_->phase == 2 && link_.IsCommand(SafePayCommand::EndDeposit)) {
        link_.ForgetFrame();
        EndSettle(DeviceMoneyOutcome::Answer::Refused, "Money inserted and given back by SafePay");
        return true;
    }
    return true;
}

void SafePayMachine::StartRequest(CashRequestKind kind, int32_t operation_id, int32_t process, double amount,
                                  CashResultCallback callback) {
    const int32_t cents = CashCents(amount);
    // The money in the machine may belong to the sale being settled, and a new session starts with
    // an EndDeposit that would interfere with it. The request is therefore answered as failed
    // right away, without touching the slot.
    if (settle_) {
        if (callback) callback({CashResultCode::Failed, 0, 0, String(Translate(texts_.busy))});
        return;
    }
    // Has to come before the resets below: a request that the slot turns down must leave the
    // amounts and flags of the running operation as they are.
    if (!slot_.Accept({kind, process, cents, operation_id, std::move(callback)})) return;
    trans_type_ = static_cast<uint8_t>(kind == CashRequestKind::Sale ? TransType::Sale : TransType::Payout);
    operator_ = CurrentEmployee();
    // For a payout this shrinks with each part paid, while the slot keeps the amount first asked
    // for; EndShort needs both.
    requested_ = cents;
    change_ = 0;
    change_set_ = false;
    paid_out_ = 0;
    dispense_sent_ = read_back_ = outcome_complete_ = machine_holds_money_ = false;
    failure_deferred_ = false;
    cannot_pay_change_ = false;
    cancel_state_ = 0;
    link_.deposited = link_.dispensed = 0;
    BeginSession();
}

// Opening while an earlier frame is unanswered would let its late reply pass for the answer to the
// first frame of the session. The start is then left to Step, which opens once the reply is in or
// its time is over. An offline machine is not waited for.
void SafePayMachine::BeginSession() {
    if (link_.Outstanding() && link_.Reply() == SafePayReply::None && !offline_) {
        session_pending_ = true;
        return;
    }
    SetLayer(Layer::Open);
}

void SafePayMachine::Sale(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) {
    // Read before StartRequest, which makes the slot busy itself. A sale that arrives while
    // another operation runs must not open a second payment window.
    const bool was_busy = slot_.Busy();
    StartRequest(CashRequestKind::Sale, operation_id, process, amount, std::move(callback));
    if (!was_busy) RunPaymentWindow();
}

void SafePayMachine::Payment(int32_t operation_id, int32_t process, double amount,
                             CashResultCallback callback) {
    StartRequest(CashRequestKind::Payment, operation_id, process, amount, std::move(callback));
}

// Only records the wish. cancel_state_ goes from 0 to 1 here and to 2 in DoCancel, once the line
// allows it and the close sequence starts. A second call, or one with the id of another operation,
// changes nothing.
void SafePayMachine::Cancel(int32_t operation_id) {
    if (!slot_.Matches(operation_id) || cancel_state_ != 0) return;
    if (!slot_.MayCancel(operation_id)) {
        // The machine has the money and is paying: stopping now would leave the change unpaid.
        Log(LogCategory::Device, 1, "SafePay: cancel ignored, the machine holds the money");
        return;
    }
    cancel_state_ = 1;
}

bool SafePayMachine::SaleRuns() const {
    return slot_.Busy() && slot_.Current()->kind == CashRequestKind::Sale;
}
bool SafePayMachine::PayoutRuns() const {
    return slot_.Busy() && slot_.Current()->kind == CashRequestKind::Payment;
}

// --- Frames ---------------------------------------------------------------------------------

void SafePayMachine::Send(SafePayCommand command) {
    // A frame sent now replaces a resend that was still waiting for its time. Read and WriteValue
    // do the same.
    again_at_ = -1;
    if (command == SafePayCommand::FixDeposit || command == SafePayCommand::DispenseChange ||
        command == SafePayCommand::DispenseCash) {
        // Marked before the frame leaves, not when it is answered: if the reply is lost the
        // machine may still have acted, so from here on a cancel is refused and the money counts
        // as held.
        machine_holds_money_ = true;
        slot_.MarkMoneyMoved();
    }
    if (command == SafePayCommand::DispenseChange) {
        // A new dispense makes the amount read back for the previous round worthless. Until
        // DispenseAmount is read again, DecideAfterStatus knows that something was ordered but not
        // what came out.
        dispense_sent_ = true;
        read_back_ = false;
    }
    link_.SendCommand(command);
}

void SafePayMachine::Read(SafePayProperty property) {
    again_at_ = -1;
    link_.ReadProperty(property);
}

// Builds the value from the current state at each call, so a resend carries today's amounts and
// not a stored copy. Texts end with a zero byte, numbers go out with the high byte first. A
// property without a case is written with an empty value.
void SafePayMachine::WriteValue(SafePayProperty property) {
    again_at_ = -1;
    std::vector<uint8_t> value;
    auto text = [&value](std::string_view t) {
        value.insert(value.end(), t.begin(), t.end());
        value.push_back(0);
    };
    switch (property) {
        case SafePayProperty::CurrencyCode:
            text("EUR");
            break;
        case SafePayProperty::DispenseCashCount:
            text(dispense_mix_.View());
            break;
        case SafePayProperty::DispenseAmount: {
            // The starting value serves payouts and withdrawals, which pay out the requested
            // amount itself.
            uint32_t cents = static_cast<uint32_t>(requested_);
            if (SaleRuns()) {
                // The change is worked out once per sale. Later rounds lower change_ by what was
                // paid, and computing it again would order the full change a second time. Example:
                // 2000 inserted for 1250 gives 750, sent as the bytes 00 00 02 EE; after a round
                // that paid 500, the next write sends 250.
                if (!change_set_) {
                    change_ = static_cast<int32_t>(link_.deposited) - requested_;
                    change_set_ = true;
                }
                cents = static_cast<uint32_t>(change_);
            } else if (PayoutRuns() && change_ != 0) {
                cents = static_cast<uint32_t>(change_);
            }
            value = {static_cast<uint8_t>(cents >> 24), static_cast<uint8_t>(cents >> 16),
                     static_cast<uint8_t>(cents >> 8), static_cast<uint8_t>(cents)};
            break;
        }
        case SafePayProperty::OperatorId:
            text(String::Format("%d", operator_).View());
            break;
        case SafePayProperty::DateTime: {
            // Local time as 14 digits, year first and each part padded with zeros.
            const DateAndTime now = UnixToDateTime(LocalTimeSeconds());
            text(String::Format("%04d%02d%02d%02d%02d%02d", now.date.Year(), now.date.Month(), now.date.Day(),
                                now.time.hours, now.time.minutes, now.time.seconds)
                     .View());
            break;
        }
        case SafePayProperty::SelectCassetteUnit:
            value = {0x00, static_cast<uint8_t>(cassette_)};
            break;
        case SafePayProperty::SelectSPUnit:
            value = {0x00, 0x01};
            break;
        case SafePayProperty::DumpMode:
            value = {0x00, static_cast<uint8_t>(dump_mode_)};
            break;
        case SafePayProperty::TransType:
            value = {0x00, trans_type_};
            break;
        default:
            break;
    }
    link_.WriteProperty(property, value);
}

void SafePayMachine::Again() {
    // A busy machine is asked again at a pace, not at every poll.
    again_at_ = GetTicks() + kAgainTicks;
}

// Goes through Read, WriteValue and Send instead of repeating raw bytes, so their bookkeeping runs
// again and values are rebuilt. Command numbers share the kind field with reads and writes, which
// is why those two are tested first.
void SafePayMachine::SendAgain() {
    const int kind = link_.LastKind();
    if (kind == static_cast<int>(SafePayFrameKind::Read))
        Read(link_.LastProperty());
    else if (kind == static_cast<int>(SafePayFrameKind::Write))
        WriteValue(link_.LastProperty());
    else if (kind >= 1 && kind <= 15)
        Send(static_cast<SafePayCommand>(kind));
}

// The reason is kept until the answer comes, since StatusStep treats a read after a dispense
// differently from the others. A read with reason Other does not push back the next periodic one.
void SafePayMachine::ReadStatus(StatusRead reason) {
    status_read_ = reason;
    if (reason != StatusRead::Other) last_status_read_ = GetTicks();
    Read(SafePayProperty::DeviceStatus);
}

// Has a side effect: each true result adds one to timeouts_, so it must be called at most once per
// wait. With a limit of 1 s, the wait is over when more than one second of ticks has passed since
// the send.
bool SafePayMachine::ReplyTimedOut() {
    if (link_.SendTick() + reply_timeout_seconds_ * kTicksPerSecond >= GetTicks()) return false;
    ++timeouts_;
    return true;
}

bool SafePayMachine::LastIsDispense() const {
    return link_.IsCommand(SafePayCommand::DispenseChange) || link_.IsCommand(SafePayCommand::DispenseCash);
}

// Remembers the reply that a status read is about to overwrite, with its frame and layer, so that
// the layer can handle it afterwards as if nothing had come between.
void SafePayMachine::SaveReply() { saved_ = {link_.Reply(), link_.LastKind(), link_.LastProperty(), layer_}; }

// Init as the saved layer stands for nothing saved and is not restored; otherwise an operation
// could fall back into the start-up state.
void SafePayMachine::RestoreReply(bool with_layer) {
    link_.Restore(saved_.reply, saved_.kind, saved_.property);
    if (with_layer && saved_.layer != Layer::Init) layer_ = saved_.layer;
}

// --- The layer's states ---------------------------------------------------------------------

void SafePayMachine::SetLayer(Layer layer) {
    if (layer == layer_) return;
    timeouts_ = 0;
    Log(LogCategory::Device, 1, "%s", kLayerNames[static_cast<int>(layer)]);
    layer_ = layer;
    switch (layer) {
        case Layer::Idle:
            EnterIdle();
            break;
        case Layer::Open:
            EnterOpen();
            break;
        case Layer::BeginDeposit:
        case Layer::Dispense:
            // BeginDeposit and Dispense both start by ending whatever deposit is open; their
            // handlers take the answer to EndDeposit as the start of the sequence.
            Send(SafePayCommand::EndDeposit);
            break;
        case Layer::GetDeposit:
            // A confirmed replenish comes here a second time, after its dialog, and then only the
            // counting is left; the transaction type was written the first time.
            if (replenish_result_ == 1)
                Read(SafePayProperty::DepositAmount);
            else
                WriteValue(SafePayProperty::TransType);
            break;
        case Layer::Close:
            // Once the summary of a replenish has been shown, its deposit is already ended and
            // just the session has to be closed.
            if (replenish_end_shown_)
                Send(SafePayCommand::CloseSP);
            else
                Send(SafePayCommand::EndDeposit);
            break;
        case Layer::Init:
        case Layer::DialogOpen:
            break;
    }
}

// Wipes everything that belongs to one operation. FinishOperation reads deposited, paid_out_ and
// outcome_complete_, so callers run it before they set this layer.
void SafePayMachine::EnterIdle() {
    link_.inventory.Clear();
    link_.replenish.Clear();
    link_.ClearTransmit();
    cancel_state_ = 0;
    cannot_pay_change_ = release_cover_ = release_cassette_ = replenish_ = withdrawal_ = false;
    inventory_ = inventory_shown_ = health_text_ = exchange_ = replenish_end_shown_ = dispense_check_ = false;
    offline_shown_ = false;
    link_.health_text_asked = false;
    link_.deposited = link_.dispensed = 0;
    change_ = 0;
    change_set_ = false;
    dump_mode_ = -1;
    replenish_result_ = -1;
    wait_flag_ = false;
    dispense_mix_ = String();
    link_.health_text = String();
    saved_ = SavedReply{};
    paid_out_ = 0;
    dispense_sent_ = read_back_ = outcome_complete_ = machine_holds_money_ = false;
    // The jam flags and a postponed failure belong to the request in the slot and are kept while
    // one is still there.
    if (!slot_.Busy()) {
        note_jam_pending_ = coin_jam_pending_ = false;
        failure_deferred_ = false;
    }
    ReadStatus(StatusRead::Other);
    // Set by hand because a read with reason Other does not do it; otherwise a periodic read could
    // follow at once.
    last_status_read_ = GetTicks();
}

// Inventory and health text can be read without a session; all other jobs start by ending a
// leftover deposit.
void SafePayMachine::EnterOpen() {
    if (inventory_)
        Read(SafePayProperty::Inventory);
    else if (health_text_)
        Read(SafePayProperty::CheckHealthText);
    else
        Send(SafePayCommand::EndDeposit);
}

// --- The poll -------------------------------------------------------------------------------

void SafePayMachine::Step() {
    // While a resend is pending nothing else happens, except that a requested cancel goes first
    // and drops the resend.
    if (again_at_ >= 0 && cancel_state_ != 1) {
        if (GetTicks() < again_at_) return;
        SendAgain();
        return;
    }
    again_at_ = -1;
    const SafePayReply reply = link_.Reply();
    if (reply != SafePayReply::None) {
        timeouts_ = 0;
        if (offline_) {
            QueueWarning(Translate("SafePay Online"));
            offline_ = false;
        }
    }
    // Waits for the frame that was under way when the request came. Its reply is not handed to a
    // layer, and the wait is measured here without adding to timeouts_, so the new operation
    // starts with a clean count.
    if (session_pending_) {
        const bool waited_out = link_.SendTick() + reply_timeout_seconds_ * kTicksPerSecond < GetTicks();
        if (reply == SafePayReply::None && !waited_out) return;
        session_pending_ = false;
        SetLayer(Layer::Open);
        return;
    }
    if (cancel_state_ == 1) {
        DoCancel();
        return;
    }
    // Checked before the settling and the layers, so that those see either a reply or a wait that
    // still has time left.
    if (link_.Outstanding() && reply == SafePayReply::None && ReplyTimedOut()) {
        OnReplyTimedOut();
        return;
    }
    // Settling uses the line only between operations, in Idle with a free slot.
    if (settle_ && layer_ == Layer::Idle && !slot_.Busy() && StepSettle(reply)) return;
    const bool status_read = link_.IsRead(SafePayProperty::DeviceStatus);
    if (PeriodicStatusDue(reply, status_read)) {
        // The reply in hand has not been processed yet. It is saved and comes back through
        // RestoreReply after the status answer, so the periodic read delays the layer's next step
        // without losing it. During a jam the reply saved earlier must not be overwritten.
        if (!note_jam_pending_ && !coin_jam_pending_ && layer_ != Layer::Idle) SaveReply();
        Log(LogCategory::Debug, 1, "\nPERIODIC CALL DEVICE STATUS!");
        ReadStatus(StatusRead::Periodic);
        return;
    }
    if (status_read && layer_ != Layer::Init) {
        // False lets the code below run on, which is how a reply restored by StatusStep gets
        // handled in the same poll.
        if (StatusStep(reply)) return;
    } else if (link_.IsCommand(SafePayCommand::ReleaseUnitCover) && !release_cover_) {
        OnJamCoverReleased(reply);
        return;
    } else if (link_.IsCommand(SafePayCommand::OpenSP) && note_jam_pending_) {
        OnJamSessionOpened(reply);
        return;
    }

    // Asked again because StatusStep may have restored an older reply or sent a new frame, and
    // then the value from the top of this method no longer holds.
    const SafePayReply now = link_.Reply();
    if (now == SafePayReply::None) return;
    if (now == SafePayReply::Busy && !link_.IsRead(SafePayProperty::DeviceStatus)) {
        // In Idle and Init no operation depends on the frame, so a busy answer is not followed up.
        if (layer_ != Layer::Idle && layer_ != Layer::Init) Again();
        return;
    }
    StepLayer(now, status_read);
}

// The reply to a command did not come in time: after kOfflineTimeOuts of them the machine is
// offline and the operation ends; before, the command goes out again, except a dispense.
void SafePayMachine::OnReplyTimedOut() {
    // The fifth wait without a reply ends the operation; the four before it end in a resend or,
    // for a dispense, in a longer wait.
    if (timeouts_ >= kOfflineTimeOuts) {
        // In Idle the warning is given once; entering Idle again allows it anew. In the other
        // layers it is always given, since an operation breaks off.
        if (layer_ != Layer::Idle || !offline_shown_) QueueWarning(Translate("SafePay Offline"));
        if (layer_ == Layer::Idle) offline_shown_ = true;
        timeouts_ = 0;
        offline_ = true;
        // Nothing of the unanswered operation is left to go out later.
        link_.ClearTransmit();
        if (DeviceLinkEnd* port = Input(0)) port->ClearIncoming();
        // A deposit that was not fixed is ended, so the machine gives it back to the guest
        // when it hears; the failure names what it held.
        if (SaleRuns() && !machine_holds_money_ && link_.deposited > 0) {
            Log(LogCategory::Device, 1, "SafePay: ending the unanswered sale's deposit");
            // Goes straight to the link, after the transmit buffer was cleared, or it would be
            // thrown away with the rest. Its frame is then forgotten because the operation ends
            // here without waiting for the answer.
            link_.SendCommand(SafePayCommand::EndDeposit);
            link_.ForgetFrame();
        }
        // When the outcome was already settled and only the closing steps are missing, the silence
        // does not turn a finished payment into a failure.
        FinishOperation(outcome_complete_ ? Finish::Complete : Finish::TimeOut);
        // A settling in phase 0 has asked nothing yet and stays waiting for its turn.
        if (settle_ && settle_->phase > 0) EndSettle(DeviceMoneyOutcome::Answer::Unknown, "SafePay Offline");
        SetLayer(Layer::Idle);
        return;
    }
    if (LastIsDispense()) {
        // Sent again, a dispense could pay twice: the machine gets the time-outs to answer.
        link_.RestartWait(GetTicks());
        return;
    }
    if (link_.IsRead(SafePayProperty::DeviceStatus))
        Log(LogCategory::Debug, 1, "DEVICE STATUS FROM TIMEOUT VERIFICATION");
    Again();
}

// The status is read now and then while nothing else needs the line: after a plain answer, never
// in the middle of a replenish, a cancel, a cover release, a close or a dispense.
bool SafePayMachine::PeriodicStatusDue(SafePayReply reply, bool status_read) const {
    // Replies of Busy or None leave the line in use, so only a plain answer qualifies. With the
    // last read at tick 1000, the next is due from tick 1456. After a status read another one is
    // allowed in Idle alone; in an operation the layer's own step comes first.
    return GetTicks() - last_status_read_ > kPeriodicStatusTicks && !replenish_ && cancel_state_ == 0 &&
           (reply == SafePayReply::Success || reply == SafePayReply::Error) &&
           !link_.IsCommand(SafePayCommand::ReleaseUnitCover) && !link_.IsCommand(SafePayCommand::CloseSP) &&
           link_.LastProperty() != SafePayProperty::DispenseAmount && (!status_read || layer_ == Layer::Idle);
}

// The answer to the cover release after a note jam (not the operator's release).
void SafePayMachine::OnJamCoverReleased(SafePayReply reply) {
    switch (reply) {
        case SafePayReply::Success:
            // With an operation waiting, the status is read until the jam is gone and StatusStep
            // then resumes it. Without one the frame and property are cleared, or Step would
            // recognise the same cover release again and come back here.
            if (slot_.Busy()) {
                ReadStatus(StatusRead::Other);
            } else {
                link_.ForgetFrame();
                link_.SetLastProperty(SafePayProperty::None);
            }
            break;
        case SafePayReply::Busy:
            Again();
            break;
        case SafePayReply::Error:
            // The machine will not release the cover in its present state: a session is opened
            // first, and OnJamSessionOpened repeats the release.
            if (link_.ResultCode() == kResultNotAccessible || link_.ResultCode() == kResultCoverOpen) {
                Send(SafePayCommand::OpenSP);
            } else {
                Warn();
                FinishOperation(Finish::DeviceError);
                SetLayer(Layer::Idle);
            }
            break;
        case SafePayReply::None:
            break;
    }
}

// The answer to the session opened to release the cover after a note jam.
void SafePayMachine::OnJamSessionOpened(SafePayReply reply) {
    switch (reply) {
        case SafePayReply::Success:
            Send(SafePayCommand::ReleaseUnitCover);
            break;
        case SafePayReply::Busy:
            Again();
            break;
        case SafePayReply::Error:
            Warn();
            FinishOperation(Finish::DeviceError);
            SetLayer(Layer::Idle);
            break;
        case SafePayReply::None:
            break;
    }
}

// The answer to the command of the operation's layer.
void SafePayMachine::StepLayer(SafePayReply now, bool status_read) {
    switch (layer_) {
        case Layer::Init:
            // Even an answer of Busy or Error is accepted here, as it proves that the machine is
            // there.
            if (status_read) {
                QueueWarning(Translate("SafePay Online"));
                SetLayer(Layer::Idle);
            }
            break;
        case Layer::Idle:
            break;
        case Layer::Open:
            HandleOpen(now);
            break;
        case Layer::BeginDeposit:
            HandleBeginDeposit(now);
            break;
        case Layer::GetDeposit:
            HandleGetDeposit(now);
            break;
        case Layer::Dispense:
            HandleDispense(now);
            break;
        case Layer::Close:
            HandleClose(now);
            break;
        case Layer::DialogOpen:
            HandleDialogOpen(now);
            break;
    }
}

// Judges the answer to a status read. True means the poll is done; false lets Step look at the
// link's reply again, which may by then be a restored one. An error answer carries the jam bits: a
// jam is waited out with the operation kept alive, while other errors end it.
bool SafePayMachine::StatusStep(SafePayReply reply) {
    switch (reply) {
        case SafePayReply::Success:
            // The check made just before a dispense has passed, so the order may go out now. On an
            // error the flag is dropped, and the dispense starts over by way of DecideAfterStatus
            // once a jam is cleared.
            if (dispense_check_) {
                dispense_check_ = false;
                Send(SafePayCommand::DispenseChange);
                return true;
            }
            if ((note_jam_pending_ || coin_jam_pending_) && slot_.Busy()) {
                // The first good status after a jam. The flags are cleared after the decision,
                // which covers note and coin jams alike.
                DecideAfterStatus(true);
                note_jam_pending_ = coin_jam_pending_ = false;
                return true;
            }
            // Only the read that follows a dispense read back decides; any other read in between
            // puts back the reply it interrupted, so a dispense in progress is never started again.
            if (slot_.Busy() && status_read_ == StatusRead::AfterReadBack &&
                saved_.property != SafePayProperty::DepositAmount) {
                DecideAfterStatus(false);
                return false;
            }
            // During a replenish the status answer itself drives the dialog loop in
            // HandleDialogOpen, so it must not be replaced by the saved reply.
            if (layer_ != Layer::Idle && !replenish_) RestoreReply(true);
            return false;
        case SafePayReply::Busy:
            // Keeps the reason, so that a read after a dispense is still recognised as such when
            // it finally succeeds.
            ReadStatus(status_read_);
            return false;
        case SafePayReply::Error: {
            dispense_check_ = false;
            const uint8_t coin = link_.status_bytes[0], note = link_.status_bytes[1];
            if (note & kNoteJam) {
                if (slot_.Busy()) {
                    // The cover release is sent once per jam; after that the status is read until
                    // the note bits are gone.
                    if (note_jam_pending_) {
                        Log(LogCategory::Debug, 1, "\nDEVICE STATUS FROM NOTE JAM");
                        ReadStatus(status_read_);
                    } else {
                        note_jam_pending_ = true;
                        Log(LogCategory::Debug, 1, "\nNOTE JAM: Release Unit Cover...");
                        Send(SafePayCommand::ReleaseUnitCover);
                    }
                } else if (release_cover_) {
                    RestoreReply(true);
                }
            } else if (coin & kCoinJam) {
                if (slot_.Busy()) {
                    if (!coin_jam_pending_) Log(LogCategory::Debug, 1, "\nCOIN JAM TRUE!");
                    coin_jam_pending_ = true;
                    // A coin jam does not undo a payment: if the full amount came out the
                    // operation is closed as complete. The check on outcome_complete_ keeps the
                    // same amount from being added twice when the jam is reported again.
                    if (Complete()) {
                        if (!outcome_complete_) paid_out_ += static_cast<int32_t>(link_.dispensed);
                        outcome_complete_ = true;
                        SetLayer(Layer::Close);
                    } else {
                        Log(LogCategory::Debug, 1, "\nSTATUS READ FROM COIN JAM!");
                        ReadStatus(status_read_);
                    }
                }
            } else if (slot_.Busy()) {
                FinishOperation(outcome_complete_ ? Finish::Complete : Finish::DeviceError);
                SetLayer(Layer::Idle);
            } else {
                link_.Restore(SafePayReply::None, static_cast<int>(SafePayFrameKind::Nothing),
                              SafePayProperty::None);
                SetLayer(Layer::Idle);
            }
            return false;
        }
        case SafePayReply::None:
            return false;
    }
    return false;
}

// Compares one round with what that round had to pay, not with the total. For a sale 0 does not
// count, because change_ and dispensed are both 0 until the change is worked out, and the sale
// would look finished before it began.
bool SafePayMachine::Complete() const {
    const int32_t dispensed = static_cast<int32_t>(link_.dispensed);
    if (SaleRuns()) return dispensed == change_ && dispensed != 0;
    if (PayoutRuns()) return dispensed == requested_;
    return false;
}

// What is still to be paid out, in cents; 0 for a sale whose change is not worked out yet and for
// jobs that do not use the slot.
int32_t SafePayMachine::Remaining() const {
    if (SaleRuns()) return change_;
    if (PayoutRuns()) return change_ != 0 ? change_ : requested_;
    return 0;
}

// Picks up the operation after a jam or after a dispense was read back, in this order: finished,
// partly paid, ordered but unknown, not ordered yet, still collecting. Only when none applies does
// the interrupted reply come back.
void SafePayMachine::DecideAfterStatus(bool jam) {
    if (Complete()) {
        // The close sequence is already running, so its own reply is put back and nothing is
        // counted again.
        if (layer_ == Layer::Close) {
            RestoreReply(false);
            return;
        }
        if (!outcome_complete_) paid_out_ += static_cast<int32_t>(link_.dispensed);
        outcome_complete_ = true;
        UpdateHeld();
        SetLayer(Layer::Close);
        return;
    }
    const int32_t remaining = Remaining();
    if (remaining != 0 && read_back_) {
        // Short: pay the rest in a new round, unless this round paid nothing.
        const int32_t dispensed = static_cast<int32_t>(link_.dispensed);
        if (dispensed <= 0 || dispensed > remaining) {
            EndShort();
            return;
        }
        // Example: change of 750, of which 500 came out. paid_out_ becomes 500, change_ 250, and a
        // new round is written for 250. When that is read back in full, Complete holds and
        // paid_out_ ends at 750.
        paid_out_ += dispensed;
        if (SaleRuns())
            change_ -= dispensed;
        else
            requested_ -= dispensed;
        UpdateHeld();
        // Cleared together with the two flags, otherwise the old round's amount would be taken for
        // the result of the new one.
        link_.dispensed = 0;
        dispense_sent_ = read_back_ = false;
        Log(LogCategory::Device, 1, "%s", kLayerNames[static_cast<int>(Layer::Dispense)]);
        // Set without SetLayer, which would do nothing from within Dispense and would send
        // EndDeposit from another layer. The sequence restarts at the transaction type instead.
        layer_ = Layer::Dispense;
        WriteValue(SafePayProperty::TransType);
        return;
    }
    if (remaining != 0 && dispense_sent_) {
        // What the machine paid is not known yet: ask it, never order the dispense again.
        layer_ = Layer::Dispense;
        Read(SafePayProperty::DispenseAmount);
        return;
    }
    // The jam came before any dispense was ordered, so the writes can start again from the
    // beginning without paying twice.
    if (remaining != 0 && layer_ == Layer::Dispense) {
        WriteValue(SafePayProperty::TransType);
        return;
    }
    // Money may have been inserted or returned while the jam was cleared, so the deposit is read
    // afresh before it is compared with the amount due.
    if (layer_ == Layer::GetDeposit && (jam || requested_ > static_cast<int32_t>(link_.deposited))) {
        Read(SafePayProperty::DepositAmount);
        return;
    }
    RestoreReply(!jam);
}

// Closes an operation that paid out less than it should. It still ends as Complete, with paid_out_
// telling the real sum, since money has moved. Example: a payout of 5000 that stopped at 3000 asks
// the operator to pay the remaining 2000 by hand.
void SafePayMachine::EndShort() {
    outcome_complete_ = true;
    if (PayoutRuns()) {
        // Taken from the slot because requested_ has been lowered by the parts already paid.
        const int32_t asked = slot_.Current()->cents;
        const String text = TranslateFormat("SafePay paid out %s of %s. Please pay the remaining %s by hand.",
                                            FormatMoney(CentsToMoney(paid_out_)).CStr(),
                                            FormatMoney(CentsToMoney(asked)).CStr(),
                                            FormatMoney(CentsToMoney(asked - paid_out_)).CStr());
        QueueWarning(text.CStr());
    }
    SetLayer(Layer::Close);
}

// Tells the slot how much of the guest's money is in the machine: 2000 inserted with 500 paid out
// leaves 1500. A payout holds none, and a negative difference is given as 0.
void SafePayMachine::UpdateHeld() {
    if (!slot_.Busy()) return;
    const int32_t held = SaleRuns() ? static_cast<int32_t>(link_.deposited) - paid_out_ : 0;
    slot_.SetHeldCents(held > 0 ? held : 0);
}

// Carries out the cancel once the line is free or no answer is to be expected. ReplyTimedOut
// stands last in the condition because it counts a time-out when it is true, and it is skipped if
// another term already allows the cancel.
void SafePayMachine::DoCancel() {
    const bool ready = link_.Reply() != SafePayReply::None || offline_ || timeouts_ > 0 ||
                       !link_.Outstanding() || link_.IsRead(SafePayProperty::DeviceStatus) || ReplyTimedOut();
    if (!ready) return;
    // Tested again here, as the deposit may have been fixed between the request and this moment.
    // The wish is then withdrawn so the operation runs to its end.
    if (!slot_.Busy() || slot_.MoneyMoved()) {
        cancel_state_ = 0;
        Log(LogCategory::Device, 1, "SafePay: cancel ignored, the machine holds the money");
        return;
    }
    Log(LogCategory::Device, 1, "SafePay -> Cancel Operation");
    cancel_state_ = 2;
    // The EndDeposit sent on entry returns what was inserted; the Cancelled result follows when
    // the session is closed.
    SetLayer(Layer::Close);
}

// An operation in the slot gets the error as its result; a service job has nobody waiting and is
// answered with a warning on screen.
void SafePayMachine::Report() {
    if (slot_.Busy()) {
        FinishOperation(Finish::DeviceError);
        return;
    }
    Warn();
}

void SafePayMachine::Warn() {
    const String text = SafePayErrorText(link_.ResultCode());
    if (!text.IsEmpty()) QueueWarning(text.CStr());
}

// Used when a step of the operation fails. Once the machine holds the money, the failure is
// reported at once and the close sequence runs with a free slot.
void SafePayMachine::ReportThenClose() {
    if (slot_.Busy() && !machine_holds_money_) {
        // The close sequence gives the inserted money back first; the failure is answered after
        // it, so that its message names only what is still in the machine.
        deferred_failure_ = SafePayErrorText(link_.ResultCode());
        // The text is stored now because the replies of the close sequence replace the result
        // code.
        failure_deferred_ = true;
    } else {
        Report();
    }
    SetLayer(Layer::Close);
}

// Opens the session and then chooses the next layer or command by the kind of job. Inventory and
// health text come first, as their single read needs no session.
void SafePayMachine::HandleOpen(SafePayReply reply) {
    const bool ok = reply == SafePayReply::Success;
    if (inventory_) {
        if (ok) {
            link_.ForgetFrame();
            SetLayer(Layer::DialogOpen);
            ShowInventory();
        } else {
            QueueWarning(
                Translate("Error trying to get SafePay inventory. Verify connection settings and if "
                          "SafePay is online"));
            SetLayer(Layer::Idle);
        }
        return;
    }
    if (health_text_) {
        if (!ok)
            QueueWarning(
                Translate("Error trying to get SafePay health text. Verify connection settings and "
                          "if SafePay is online"));
        SetLayer(Layer::Idle);
        return;
    }
    auto fail_idle = [this](bool report) {
        if (report)
            Report();
        else
            Warn();
        SetLayer(Layer::Idle);
    };
    // The answers to EndDeposit and CloseSP are not checked: both just clear the way for a new
    // session, and success or error leads to the next step.
    if (link_.IsCommand(SafePayCommand::EndDeposit)) {
        Send(SafePayCommand::CloseSP);
    } else if (link_.IsCommand(SafePayCommand::CloseSP)) {
        WriteValue(SafePayProperty::OperatorId);
    } else if (link_.IsWrite(SafePayProperty::OperatorId)) {
        ok ? WriteValue(SafePayProperty::DateTime) : fail_idle(true);
    } else if (link_.IsWrite(SafePayProperty::DateTime)) {
        ok ? Send(SafePayCommand::OpenSP) : fail_idle(true);
    } else if (link_.IsCommand(SafePayCommand::OpenSP)) {
        if (!ok) return fail_idle(true);
        // The service jobs are tested before the sale and the payout, and the first flag set
        // decides. dump_mode_ counts as set from 0 up, since 0 is a mode and -1 stands for none.
        if (release_cover_)
            WriteValue(SafePayProperty::SelectSPUnit);
        else if (release_cassette_)
            WriteValue(SafePayProperty::SelectCassetteUnit);
        else if (replenish_ || exchange_)
            SetLayer(Layer::BeginDeposit);
        else if (dump_mode_ >= 0)
            WriteValue(SafePayProperty::DumpMode);
        else if (withdrawal_)
            SetLayer(Layer::Dispense);
        else if (SaleRuns())
            SetLayer(Layer::BeginDeposit);
        else if (PayoutRuns())
            SetLayer(Layer::Dispense);
    } else if (link_.IsWrite(SafePayProperty::SelectCassetteUnit)) {
        ok ? Send(SafePayCommand::ReleaseCassette) : fail_idle(false);
    } else if (link_.IsWrite(SafePayProperty::SelectSPUnit)) {
        ok ? Send(SafePayCommand::ReleaseUnitCover) : fail_idle(false);
    } else if (link_.IsWrite(SafePayProperty::DumpMode)) {
        ok ? Send(SafePayCommand::DumpChange) : fail_idle(false);
    } else if (link_.IsCommand(SafePayCommand::ReleaseCassette) ||
               link_.IsCommand(SafePayCommand::ReleaseUnitCover) ||
               link_.IsCommand(SafePayCommand::DumpChange)) {
        if (!ok) return fail_idle(false);
        const char* done =
            link_.IsCommand(SafePayCommand::ReleaseCassette)    ? "SafePay choosed cassette released"
            : link_.IsCommand(SafePayCommand::ReleaseUnitCover) ? "SafePay note unit cover opened"
                                                                : "Dump Complete";
        QueueWarning(Translate(done));
        SetLayer(Layer::Close);
    }
}

// Whatever EndDeposit answers, the currency is written next; a failure of the later steps goes
// through the close sequence.
void SafePayMachine::HandleBeginDeposit(SafePayReply reply) {
    const bool ok = reply == SafePayReply::Success;
    if (link_.IsCommand(SafePayCommand::EndDeposit)) {
        WriteValue(SafePayProperty::CurrencyCode);
    } else if (link_.IsWrite(SafePayProperty::CurrencyCode)) {
        ok ? Send(SafePayCommand::BeginDeposit) : ReportThenClose();
    } else if (link_.IsCommand(SafePayCommand::BeginDeposit)) {
        ok ? SetLayer(Layer::GetDeposit) : ReportThenClose();
    }
}

// Reads the deposit over and over until it reaches the amount due. With 1250 due, 1000 reads
// again, 1250 fixes the deposit, and 2000 first has the change of 750 accepted by the machine.
// Fixing is the point of no return, so everything that can be refused is asked before it.
void SafePayMachine::HandleGetDeposit(SafePayReply reply) {
    const bool ok = reply == SafePayReply::Success;
    const int32_t deposited = static_cast<int32_t>(link_.deposited);
    if (link_.IsWrite(SafePayProperty::TransType)) {
        if (!ok) return ReportThenClose();
        if (replenish_) {
            ReadStatus(StatusRead::Other);
            SetLayer(Layer::DialogOpen);
            ShowReplenish();
        } else {
            Read(SafePayProperty::DepositAmount);
        }
    } else if (link_.IsRead(SafePayProperty::DepositAmount)) {
        if (!ok) return ReportThenClose();
        // Refreshed at each read, so a failure between two reads can name the money inserted so
        // far.
        UpdateHeld();
        if (replenish_result_ == 1) {
            Read(SafePayProperty::DepositCashCount);
        } else if (deposited < requested_) {
            Read(SafePayProperty::DepositAmount);
        } else if (deposited > requested_) {
            if (exchange_) {
                QueueWarning(Translate("Operation Aborted! Inserted more money than ask to exchange!"));
                SetLayer(Layer::Close);
            } else {
                // Sent before FixDeposit as a test: if the machine cannot pay this change, the
                // deposit is still open and can go back to the guest in full.
                WriteValue(SafePayProperty::DispenseAmount);
            }
        } else {
            exchange_ ? WriteValue(SafePayProperty::DispenseCashCount) : Send(SafePayCommand::FixDeposit);
        }
    } else if (link_.IsRead(SafePayProperty::DepositCashCount)) {
        if (ok) {
            Send(SafePayCommand::FixDeposit);
        } else {
            Warn();
            SetLayer(Layer::Close);
        }
    } else if (link_.IsWrite(SafePayProperty::DispenseAmount)) {
        if (ok) {
            Send(SafePayCommand::FixDeposit);
        } else if (link_.ResultCode() == kResultInvalid) {
            // No failure text is stored; HandleClose turns the flag into its own result after the
            // money has been returned.
            cannot_pay_change_ = true;
            SetLayer(Layer::Close);
        } else {
            ReportThenClose();
        }
    } else if (link_.IsWrite(SafePayProperty::DispenseCashCount)) {
        if (ok) {
            Send(SafePayCommand::FixDeposit);
            return;
        }
        if (link_.ResultCode() == kResultInvalid)
            QueueWarning(Translate("SafePay can't pay the setup choosed. Aborting Operation..."));
        else
            Warn();
        SetLayer(Layer::Close);
    } else if (link_.IsCommand(SafePayCommand::FixDeposit)) {
        ok ? Send(SafePayCommand::EndDeposit) : ReportThenClose();
    } else if (link_.IsCommand(SafePayCommand::EndDeposit)) {
        if (!ok) return ReportThenClose();
        if (replenish_result_ == 1) {
            SetLayer(Layer::Close);
        } else if (deposited > requested_ || exchange_) {
            SetLayer(Layer::Dispense);
        } else if (deposited == requested_) {
            // From here a time-out or a device error in the closing steps no longer changes the
            // outcome. Without a request in the slot there is none to mark.
            outcome_complete_ = slot_.Busy();
            SetLayer(Layer::Close);
        }
    }
}

// One round is: transaction type, currency, amount, status check, dispense, read back, status
// check. The amount is written again even if GetDeposit had it accepted, and the second status
// answer leads to DecideAfterStatus, which ends the operation or starts the next round.
void SafePayMachine::HandleDispense(SafePayReply reply) {
    const bool ok = reply == SafePayReply::Success;
    const bool runs = slot_.Busy();
    if (link_.IsCommand(SafePayCommand::EndDeposit)) {
        WriteValue(SafePayProperty::TransType);
    } else if (link_.IsWrite(SafePayProperty::TransType)) {
        ok ? WriteValue(SafePayProperty::CurrencyCode) : ReportThenClose();
    } else if (link_.IsWrite(SafePayProperty::CurrencyCode)) {
        if (!ok) return ReportThenClose();
        WriteValue(exchange_ ? SafePayProperty::DispenseCashCount : SafePayProperty::DispenseAmount);
    } else if (link_.IsWrite(SafePayProperty::DispenseAmount)) {
        if (ok) {
            if (runs) {
                // The dispense waits for a good status, so that a jam is noticed before money is
                // ordered. StatusStep sends the order.
                dispense_check_ = true;
                Log(LogCategory::Debug, 1, "\nDEVICE STATUS FROM READ DISPENSE AMOUNT");
                SaveReply();
                ReadStatus(StatusRead::BeforeDispense);
            } else {
                Send(SafePayCommand::DispenseChange);
            }
            return;
        }
        if (link_.ResultCode() != kResultInvalid) return ReportThenClose();
        // The machine holds the guest's money (or has paid part of a payout): what it cannot pay
        // is left to the operator, never reported as not taken.
        if (runs && (SaleRuns() || paid_out_ > 0)) return EndShort();
        cannot_pay_change_ = true;
        if (!runs && withdrawal_) QueueWarning(Translate("SafePay can't pay the amount you choosed"));
        SetLayer(Layer::Close);
    } else if (link_.IsCommand(SafePayCommand::DispenseChange)) {
        if (ok) {
            Read(SafePayProperty::DispenseAmount);
            return;
        }
        // This gives the request its answer now; with the slot free, the close sequence that
        // follows does not give a second one.
        if (runs)
            FinishOperation(Finish::TimeOut);
        else
            Warn();
        SetLayer(Layer::Close);
    } else if (link_.IsRead(SafePayProperty::DispenseAmount)) {
        if (!ok) return ReportThenClose();
        if (runs) {
            // Tells DecideAfterStatus that dispensed now holds the result of this round and may be
            // used to work out the rest.
            read_back_ = true;
            Log(LogCategory::Debug, 1, "\nDEVICE STATUS FROM READ DISPENSE AMOUNT 2nd TIME");
            SaveReply();
            ReadStatus(StatusRead::AfterReadBack);
        } else if (withdrawal_) {
            const String text = WithdrawalText();
            QueueWarning(text.CStr());
            SetLayer(Layer::Close);
        }
    } else if (link_.IsWrite(SafePayProperty::DispenseCashCount)) {
        if (ok) {
            Send(SafePayCommand::DispenseCash);
            return;
        }
        QueueWarning(Translate("Error dispensing the denomination configuration you choose!"));
        SetLayer(Layer::Close);
    } else if (link_.IsCommand(SafePayCommand::DispenseCash)) {
        QueueWarning(ok ? Translate("Exchange Operation Complete")
                        : Translate("Error dispensing the denomination configuration you choose!"));
        SetLayer(Layer::Close);
    }
}

// Example with 10000 asked: 0 gives the message about missing coins and notes, 6000 names both
// amounts, 10000 confirms the withdrawal. More than was asked gives an empty text.
String SafePayMachine::WithdrawalText() const {
    const int32_t withdrawn = static_cast<int32_t>(link_.dispensed);
    if (withdrawn == 0)
        return String(Translate("SafePay couldn't withdraw the money. There is no sufficient coins/notes"));
    if (withdrawn < requested_)
        return TranslateFormat("SafePay couldn't withdraw all the money. Only %s of %s",
                               FormatMoney(CentsToMoney(withdrawn)).CStr(),
                               FormatMoney(CentsToMoney(requested_)).CStr());
    if (withdrawn == requested_)
        return TranslateFormat("Withdrawal Operation Complete! Withdrawn: %s",
                               FormatMoney(CentsToMoney(withdrawn)).CStr());
    return String();
}

// Ends the deposit, checks the health, reads its text and closes the session. The result of a
// request that has not been answered yet is given last, when CloseSP is answered, so by then an
// unfixed deposit has already gone back.
void SafePayMachine::HandleClose(SafePayReply reply) {
    const bool ok = reply == SafePayReply::Success;
    if (link_.IsCommand(SafePayCommand::EndDeposit)) {
        if (ok && !machine_holds_money_) slot_.SetHeldCents(0);  // the unfixed deposit went back
        if (ok || replenish_result_ == 1) {
            if (replenish_result_ == 1) {
                // Cleared so that HandleDialogOpen takes the branch for the summary and not the
                // one for the question.
                replenish_ = false;
                link_.ForgetFrame();
                SetLayer(Layer::DialogOpen);
                ShowReplenishEnd();
            } else {
                Send(SafePayCommand::CheckHealth);
            }
        } else if (release_cover_ || release_cassette_) {
            Send(SafePayCommand::CloseSP);
        } else if (cancel_state_ == 2) {
            // The cancel could not return the deposit, so the request gets the device error and
            // not a result of Cancelled.
            Report();
            SetLayer(Layer::Idle);
        } else {
            Send(SafePayCommand::CheckHealth);
        }
    } else if (link_.IsCommand(SafePayCommand::CheckHealth)) {
        Read(SafePayProperty::CheckHealthText);
    } else if (link_.IsRead(SafePayProperty::CheckHealthText)) {
        // The health text comes in pieces; the read is repeated until an empty piece or an error
        // ends it.
        if (ok && !link_.last_health_empty) {
            Read(SafePayProperty::CheckHealthText);
            return;
        }
        Send(SafePayCommand::CloseSP);
        if (!link_.health_text.IsEmpty()) QueueWarning(link_.health_text.CStr());
    } else if (link_.IsCommand(SafePayCommand::CloseSP)) {
        // A session that would not close still ended the operation as it went.
        if (failure_deferred_)
            FinishOperation(Finish::DeviceError);
        else if (cancel_state_ == 2)
            FinishOperation(Finish::Cancelled);
        else if (cancel_state_ == 0 && slot_.Busy() && !cannot_pay_change_)
            FinishOperation(Finish::Complete);
        else if (cannot_pay_change_)
            FinishOperation(Finish::CannotPayChange);
        // After the result, as entering Idle resets the flags tested above.
        SetLayer(Layer::Idle);
    }
}

// Goes on when a reply arrives while a dialog is open. For a replenish the status is read again
// and again until an answer is there, which also keeps the line in use while the operator works.
void SafePayMachine::HandleDialogOpen(SafePayReply reply) {
    if (replenish_) {
        if (reply != SafePayReply::Success && reply != SafePayReply::Error) return;
        if (headless_ && replenish_result_ < 0 && replenish_answer_) replenish_result_ = replenish_answer_();
        if (replenish_result_ == 0)
            SetLayer(Layer::Close);
        else if (replenish_result_ == 1)
            SetLayer(Layer::GetDeposit);
        else
            ReadStatus(StatusRead::Other);
    } else if (replenish_end_shown_) {
        SetLayer(Layer::Close);
    } else if (inventory_shown_) {
        SetLayer(Layer::Idle);
    }
}

// Gives the request in the slot its result; with a free slot it does nothing, so a second call for
// the same operation has no effect. Results other than Complete carry 0 for both amounts.
void SafePayMachine::FinishOperation(Finish finish) {
    if (!slot_.Busy()) return;
    const bool sale = SaleRuns();
    String message;
    CashResultCode code = CashResultCode::Failed;
    double paid = 0, change = 0;
    switch (finish) {
        case Finish::TimeOut:
            Log(LogCategory::Device, 1, "TIMEOUT ERROR");
            message = failure_deferred_ ? deferred_failure_
                                        : String(Translate("Timeout! Verify connection settings and if "
                                                           "SafePay is online"));
            break;
        case Finish::DeviceError:
            message = failure_deferred_ ? deferred_failure_ : SafePayErrorText(link_.ResultCode());
            break;
        case Finish::Complete:
            code = CashResultCode::Done;
            message = String(Translate("Transaction Complete"));
            // A sale of 1250 with 2000 inserted gives paid 20.00 and change 7.50. A payout of 5000
            // gives paid 0 and change -50.00, so money leaving on a payout is negative. The sum
            // really paid out is used, not the sum asked for.
            paid = sale ? CentsToMoney(static_cast<int32_t>(link_.deposited)) : 0;
            change = sale ? CentsToMoney(paid_out_) : -CentsToMoney(paid_out_);
            break;
        case Finish::CannotPayChange:
            message = String(Translate("Operation aborted! SafePay can't pay the change"));
            break;
        case Finish::Cancelled:
            code = CashResultCode::Cancelled;
            message = String(Translate("Operation canceled"));
            break;
    }
    failure_deferred_ = false;
    slot_.Finish(code, paid, change, message);
}
