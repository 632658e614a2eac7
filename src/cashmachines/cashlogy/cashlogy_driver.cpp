/*
 * Drives a cash machine over a byte link as a state machine. Entering a state sends its command,
 * the reply is gathered byte by byte and decoded into members, and a later step picks the next
 * command from the state and the last command sent. A status of None after a command means that
 * its reply is still awaited, so handlers run on an Ok status. The caller's sale or payment sits
 * in slot_ and is answered through FinishOperation, while held_ follows the money that went in and
 * is not yet settled. Going to Idle wipes the amounts, so results and warnings have to be given
 * before it.
 */
#include "cashmachines/cashlogy/cashlogy_driver.h"

#include <cmath>
#include <iterator>
#include <utility>

#include "devices/framework/device_registry.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

constexpr int64_t kTicks = 91;  // a second

constexpr CashMachineTexts kTexts{"Cashlogy is busy with another operation!",
                                  "Timeout! Verify connection settings and if Cashlogy is online!",
                                  "Operation canceled", "Error"};

// The position of a name is the numeric value of its state, because CashlogyStateName indexes the
// table directly. A state added in the middle of the enumeration needs its name at the same place
// here, or the log shows the wrong names.
constexpr const char* kStateNames[] = {
    "ST_INIT",        "ST_IDLE",          "ST_SALE",          "ST_PAYMENT",
    "ST_CLOSE",       "ST_CANCEL",        "ST_ADD_CHANGE",    "ST_COLLECT_ALL",
    "ST_MAINTENANCE", "ST_RESET",         "ST_INVENTORY",     "ST_DISPENSE_BY_DENOMINATION",
    "ST_EXCHANGE",    "ST_EMPTY_STACKER", "ST_ERROR_DETAILS", "ST_END_DAY",
};

// The command each state sends when it is entered.
CashlogyCommand EntryCommand(CashlogyState state) {
    switch (state) {
        case CashlogyState::Init:
            return CashlogyCommand::Startup;
        case CashlogyState::Sale:
            return CashlogyCommand::StartAcceptance;
        case CashlogyState::Payment:
            return CashlogyCommand::Dispense;
        case CashlogyState::Close:
            return CashlogyCommand::Close;
        case CashlogyState::Cancel:
            return CashlogyCommand::Cancel;
        case CashlogyState::AddChange:
            return CashlogyCommand::AddChange;
        case CashlogyState::CollectAll:
            return CashlogyCommand::CompleteEmptying;
        case CashlogyState::Maintenance:
            return CashlogyCommand::Maintenance;
        case CashlogyState::Reset:
            return CashlogyCommand::Reset;
        // These four states begin by reading the stock, because their handlers compare it, show it
        // or offer it for choice before anything else is sent.
        case CashlogyState::Inventory:
        case CashlogyState::DispenseByDenomination:
        case CashlogyState::Exchange:
        case CashlogyState::EndDay:
            return CashlogyCommand::AmountAllValues;
        case CashlogyState::EmptyStacker:
            return CashlogyCommand::EmptyStacker;
        case CashlogyState::ErrorDetails:
            return CashlogyCommand::ErrorDetails;
        // Idle has no command of its own; SetState handles it by a reset and returns before asking
        // for one.
        case CashlogyState::Idle:
            break;
    }
    return CashlogyCommand::None;
}

String MoneyText(const char* text, int32_t cents) {
    return String::Format("%s %s", Translate(text), FormatMoney(CentsToMoney(cents)).CStr());
}

constexpr const char* kLowLevel =
    "WARNING: Denominations in low level! Check inventory and replenish the low level denominations!";
constexpr const char* kChangeLeft =
    "Cashlogy couldn't pay all the change. Proceed with manual payment. Change Left to pay:";
constexpr const char* kReturnLeft =
    "Cashlogy couldn't return all the money. Proceed with manual payment. Return:";

}  // namespace

// Static, so it is shared between driver objects and outlives a return to Idle: an error that is
// reported again and again opens its window once until another code comes. It starts at -1 so that
// a first code of 0 is still shown.
int32_t CashlogyMachine::last_shown_code_ = -1;

// A value beyond the table gives an empty string, so the result can go straight into a log format.
const char* CashlogyStateName(CashlogyState state) {
    const auto index = static_cast<size_t>(state);
    return index < std::size(kStateNames) ? kStateNames[index] : "";
}

CashlogyMachine::CashlogyMachine() : slot_(kTexts) {}

CashlogyMachine::~CashlogyMachine() { slot_.Drop(); }

// The windows are made at first use unless screens_ was filled before, so a driver that shows
// nothing creates none.
CashlogyScreens& CashlogyMachine::Screens() {
    if (!screens_) screens_ = MakeCashlogyWindows();
    return *screens_;
}

void CashlogyMachine::SetInfo(const DeviceConfig& config) {
    Log(LogCategory::Debug, 1, "Cashlogy - set_info");
    Device::SetInfo(config);
    // The device type's form is dereferenced without a check, so the type must carry one. The
    // time-out and the poll interval are read through that form, while SBC comes straight from the
    // configuration and counts as set for the value 1 alone.
    const SettingsForm& form = *kCashlogyType.form;
    settings_.timeout_seconds = form.IntValue(config, "TIMEOUT");
    settings_.poll_seconds = form.IntValue(config, "POLL");
    settings_.close_by_command = config.GetInt("SBC") == 1;
}

void CashlogyMachine::Init() {
    Log(LogCategory::Debug, 1, "Cashlogy - init");
    if (download_videos_) (void)DownloadCashlogyVideos();
    // Counting starts now, so the first periodic error query waits a full interval after the start
    // instead of mixing with the Startup exchange.
    last_error_poll_ = GetTicks();
    SetState(CashlogyState::Init);
}

// Without closing by command there is nothing to wait for. Otherwise the first call sends Close
// and returns false, and the caller asks again until the machine has answered Ok or the time-out
// has passed. Poll has to keep running between the calls, since the reply is read there.
bool CashlogyMachine::Close(bool) {
    Log(LogCategory::Debug, 1, "Cashlogy - Close");
    if (!settings_.close_by_command) return true;
    if (state_ != CashlogyState::Close) {
        SetState(CashlogyState::Close);
        return false;
    }
    return status_ == CashlogyStatus::Ok || send_time_ + TimeoutTicks() < GetTicks();
}

// Step works on what the previous poll read, and the reply read now is handled by the next poll. A
// command sent by Step can have its answer picked up in the same call.
void CashlogyMachine::Poll() {
    Step();
    ReadReply();
}

// --- the wire ---

void CashlogyMachine::SendCommand(CashlogyCommand command) {
    // The text is kept in a member because a busy machine is sent the same text again by Transmit,
    // without building it anew from arguments that may have changed.
    command_text_ = CashlogyCommandText(command, arguments_);
    Transmit(command);
}

// Sends command_text_ as it stands, so the caller fills it first. The bookkeeping is done even
// when no link is there: the command then counts as sent, and the time-out ends the operation.
void CashlogyMachine::Transmit(CashlogyCommand command, bool resend) {
    Log(LogCategory::Device, 1, "Command: %s", CashlogyCommandName(command));
    // An operation that starts while the periodic error query waits for its answer: that answer
    // comes first and is not the new command's. A query unanswered for longer than the time-out
    // (a link that was down) is not answered any more.
    if (last_command_ == CashlogyCommand::Error && status_ == CashlogyStatus::None &&
        command != CashlogyCommand::Error && send_time_ + TimeoutTicks() >= GetTicks())
        stale_error_reply_ = true;
    if (DeviceLinkEnd* port = Input(0))
        port->Write(std::span(reinterpret_cast<const uint8_t*>(command_text_.Data()),
                              static_cast<size_t>(command_text_.Length())));
    // This has to come after the test for a pending error query above, which needs the old status
    // and the old command. From here on None means that the answer of this command is awaited, and
    // a half-read earlier reply is thrown away.
    status_ = CashlogyStatus::None;
    last_command_ = command;
    reply_.Clear();
    // A busy machine is asked again, but the time-out runs from the first send.
    if (!resend) send_time_ = GetTicks();
}

// A link holds one queue for each direction, and the side this end sits on decides which of them
// carries its outgoing bytes. The incoming queue is left alone.
void CashlogyMachine::DropUnsent() {
    if (DeviceLinkEnd* port = Input(0)) {
        DeviceConnection& link = port->Connection();
        (port->Side() == LinkSide::Child ? link.up : link.down).Clear();
    }
}

void CashlogyMachine::ReadReply() {
    DeviceLinkEnd* port = Input(0);
    if (!port) return;
    // Byte by byte, so that a reply is decoded once whole whatever the reads cut it into.
    for (int byte = port->ReadByte(); byte >= 0; byte = port->ReadByte()) {
        // Bytes before a reply's first '#' (the tail of one that was dropped) are not a reply.
        if (reply_.IsEmpty() && byte != '#') continue;
        // Two '#' in a row at the start are the end of a dropped reply followed by the start of
        // the next one. One of them is kept, so "##" goes on as "#".
        if (reply_.Equals("#") && byte == '#') continue;
        reply_.AppendChar(static_cast<char>(byte));
        // While an old error query is still owed an answer, the bytes are measured as an error
        // reply and not as one to last_command_. Once that reply is whole it is dropped, status_
        // stays None, and the new command goes on waiting for its own answer.
        if (stale_error_reply_) {
            if (CheckCashlogyReply(reply_.View(), CashlogyCommand::Error, 0).whole) {
                Log(LogCategory::Device, 1, "Cashlogy: the answer to the superseded error query is dropped");
                stale_error_reply_ = false;
                reply_.Clear();
            }
            continue;
        }
        const CashlogyReplyCheck check =
            CheckCashlogyReply(reply_.View(), last_command_, arguments_.reset_counter);
        // ParseReply empties the buffer, so further bytes in the same loop begin a new reply
        // instead of being added to the handled one.
        if (check.whole) ParseReply();
    }
}

void CashlogyMachine::ParseReply() {
    const CashlogyReplyCheck check =
        CheckCashlogyReply(reply_.View(), last_command_, arguments_.reset_counter);
    // The check above looks into reply_, so the text is moved out after it. Clearing the buffer
    // before the returns below means that a rejected reply leaves nothing behind for the next one.
    const String reply = std::move(reply_);
    reply_.Clear();
    if (check.status == CashlogyStatus::None) return;
    // A reply with nothing sent to answer is the tail of one already handled.
    if (last_command_ == CashlogyCommand::None || status_ != CashlogyStatus::None) return;
    status_ = check.status;
    // Set here and not taken back by a later reply without the mark, so a low level seen in the
    // middle of an operation is still known when it ends. ResetToIdle clears it.
    if (check.low_level) low_level_ = true;
    Log(LogCategory::Device, 1, "%s", CashlogyStatusLogText(status_));
    // A busy or failed reply changes the status alone; the amounts keep what the last good reply
    // gave.
    if (status_ == CashlogyStatus::Ok) DecodeBody(CashlogyReplyBody(reply.View()));
}

void CashlogyMachine::DecodeBody(std::string_view body) {
    // The reply is read by the command it answers. Commands without a case here, such as
    // StartAcceptance, carry no value that is kept, and their Ok status is the whole answer.
    switch (last_command_) {
        case CashlogyCommand::SeeAmount:
            // The amount replaces the former one and is not added to it, so asking repeatedly does
            // not count the same money twice.
            inserted_ = CashlogyBodyNumber(body);
            Log(LogCategory::Device, 1, "Money Inserted: %.2f", inserted_ * 0.01);
            break;
        case CashlogyCommand::Dispense:
            dispensed_ = CashlogyFirstField(body);
            // Nothing paid out means that the amount could not be made up from the stock. OnSale
            // uses the flag to give back the inserted money, whereas OnPayment looks at the zero
            // itself.
            if (dispensed_ == 0) {
                no_denominations_ = true;
                Log(LogCategory::Device, 1,
                    "No denominations to pay the change! Aborting operation and dispensing money "
                    "inserted...");
            } else if (const CashRequest* request = slot_.Current()) {
                if (dispensed_ + request->cents != inserted_)
                    Log(LogCategory::Device, 1,
                        "Cashlogy didn't pay all the change. Change left to pay: %.2f",
                        (target_ - dispensed_) * 0.01);
            } else {
                Log(LogCategory::Device, 1, "Money Dispensed: %.2f", dispensed_ * 0.01);
            }
            break;
        case CashlogyCommand::CompleteEmptying:
            dispensed_ = CashlogyBodyNumber(body);
            Log(LogCategory::Device, 1, "Money Dispensed: %.2f", dispensed_ * 0.01);
            break;
        case CashlogyCommand::Maintenance:
            if (arguments_.reset_counter) {
                Log(LogCategory::Device, 1, "Reset Complete");
            } else {
                cycles_ = CashlogyBodyNumber(body);
                Log(LogCategory::Device, 1, "Number of cycles until maintenance: %i", cycles_);
            }
            break;
        case CashlogyCommand::AmountAllValues: {
            // Remembering the row count keeps rows from an earlier read out of the log; just those
            // added by this reply are written.
            const size_t before = inventory_.Rows().size();
            ReadCashlogyInventory(body, inventory_mode_, inventory_);
            static constexpr const char* kModeLog[] = {"", "Inventory Total", "Inventory Dispensable",
                                                       "Inventory Stackers"};
            if (inventory_mode_ != CashlogyInventoryMode::None)
                Log(LogCategory::Device, 1, "%s", kModeLog[static_cast<int>(inventory_mode_)]);
            for (size_t i = before; i < inventory_.Rows().size(); ++i)
                Log(LogCategory::Device, 1, "Denomination: %.2f Qnt.: %i", inventory_.Rows()[i].cents * 0.01,
                    inventory_.Rows()[i].count);
            break;
        }
        case CashlogyCommand::DispenseByDenomination:
            // Adds to the sum instead of replacing it, so dispensed_ must be set to zero before
            // the command goes out, as ChooseDenominations and OnExchange do.
            dispensed_ += CashlogyDispensedByDenomination(body);
            Log(LogCategory::Device, 1, "Money dispensed by denominations: %.2f", dispensed_ * 0.01);
            break;
        case CashlogyCommand::EmptyStacker:
            dispensed_ = CashlogyBodyNumber(body);
            Log(LogCategory::Device, 1, "Money removed from stacker: %.2f", dispensed_ * 0.01);
            break;
        case CashlogyCommand::Error: {
            std::vector<String> codes = CashlogyErrorCodes(body);
            // An answer without codes leaves the list as it is, so codes still waiting for their
            // details are not lost.
            if (!codes.empty()) pending_codes_ = std::move(codes);
            break;
        }
        case CashlogyCommand::ErrorDetails:
            ReadCashlogyErrorDetails(body, error_);
            if (!error_.video.IsEmpty()) {
                video_file_ = CashlogyVideoFile(error_.video.View());
                Log(LogCategory::Device, 1, "Video file name : %s", video_file_.CStr());
            }
            Log(LogCategory::Device, 1, "Error Code: %i, Error Message: %s", error_.code,
                error_.message.CStr());
            break;
        default:
            break;
    }
}

// --- states ---

void CashlogyMachine::SetState(CashlogyState state) {
    // Entering the current state again does nothing, so a second cancel during a cancel sends no
    // second command. Init is excepted because Init() must send Startup even when the driver
    // already stands in that state.
    if (state == state_ && state != CashlogyState::Init) return;
    state_ = state;
    Log(LogCategory::Device, 1, "State: %s", CashlogyStateName(state));
    if (state == CashlogyState::Idle) {
        ResetToIdle();
        return;
    }
    // The command text is built from arguments_, so the amount has to be copied before SendCommand
    // runs.
    if (state == CashlogyState::Payment) arguments_.target = target_;
    SendCommand(EntryCommand(state));
}

// Returning true means that the settlement is accepted, not that it is finished. Step starts it
// once the machine is idle, and the outcome arrives through the callback. A second one, a record
// that is not a cash sale or an empty callback is refused. Until it ends, Accept turns new sales
// and payments away as busy.
bool CashlogyMachine::SettleDeviceMoney(const DeviceMoneyRecord& record, DeviceMoneySettled settled) {
    if (record.kind != DeviceMoneyKind::CashSale || settle_ || !settled) return false;
    Log(LogCategory::Device, 1, "Cashlogy: asking what the machine holds of an unfinished sale");
    settle_ = Settle{std::move(settled)};
    return true;
}

void CashlogyMachine::EndSettle() {
    // Taken out of the member before the callback runs, so that a callback which hands over the
    // next record finds the place free.
    Settle settle = std::move(*settle_);
    settle_.reset();
    DeviceMoneyOutcome outcome;
    outcome.taken = CentsToMoney(settle.taken);
    outcome.returned = CentsToMoney(settle.returned);
    // Three endings are told apart: the amount was never read, it was read as nothing, or money
    // was found and paid back. For example, 2000 cents found and 1500 dispensed gives the last
    // one, with 1500 named as given back and the rest already told by OnCancel's warning.
    if (!settle.read) {
        outcome.text = Translate(kTexts.no_reply);
    } else if (settle.taken <= 0) {
        // Nothing in an open acceptance: the sale either ended on the machine or never took money.
        outcome.text = Translate("Cashlogy holds no money of the operation");
    } else {
        outcome.answer = DeviceMoneyOutcome::Answer::Refused;
        outcome.text = MoneyText("Money inserted and given back:", settle.returned);
    }
    Log(LogCategory::Device, 1, "Cashlogy: unfinished sale settled, taken %.2f, given back %.2f",
        outcome.taken, outcome.returned);
    settle.settled(outcome);
}

void CashlogyMachine::ResetToIdle() {
    // A settlement that has started ends with any return to Idle, including one after a time-out
    // or an error, so its caller is answered on those paths too. One that has not started stays
    // and waits for the next step.
    if (settle_ && settle_->started) EndSettle();
    command_text_.Clear();
    reply_.Clear();
    inserted_ = dispensed_ = target_ = 0;
    end_day_phase_ = 0;
    wait_flag_ = dialog_open_ = no_denominations_ = low_level_ = false;
    status_ = saved_status_ = CashlogyStatus::None;
    last_command_ = saved_command_ = CashlogyCommand::None;
    saved_state_ = CashlogyState::Init;
    held_ = 0;
    returning_ = cancel_asked_ = stale_error_reply_ = false;
}

void CashlogyMachine::WarnMoney(const char* text, int32_t cents) {
    QueueWarning(MoneyText(text, cents).CStr());
}

void CashlogyMachine::FinishOperation(Outcome outcome) {
    // With no caller waiting this does nothing, which lets handlers call it on paths the operator
    // began as well, and lets OnCancel call it at each stage.
    if (!slot_.Busy()) return;
    slot_.SetHeldCents(held_);
    switch (outcome) {
        case Outcome::Timeout:
            slot_.Finish(CashResultCode::Failed, 0, 0, String(Translate(kTexts.no_reply)));
            break;
        case Outcome::Error:
            slot_.Finish(CashResultCode::Failed, 0, 0, String(Translate(kTexts.machine_failed)));
            break;
        case Outcome::Complete:
            // The second amount is the change due and not what came out; a shortfall is told by a
            // separate warning. A sale of 1500 cents paid with 2000 reports 20.00 in and 5.00
            // back.
            slot_.Finish(CashResultCode::Done, CentsToMoney(inserted_), CentsToMoney(target_),
                         String(Translate("Transaction Complete")));
            break;
        case Outcome::Cancelled:
            // The cancel gives back what went in; a give-back that falls short is told on its own.
            slot_.SetHeldCents(0);
            slot_.Finish(CashResultCode::Cancelled, 0, 0, String(Translate(kTexts.cancelled)));
            break;
    }
}

void CashlogyMachine::NextErrorDetails() {
    // The code is removed as it is taken, so the list shrinks with each call and the chain of
    // error windows comes to an end.
    if (!pending_codes_.empty()) {
        arguments_.error_code = static_cast<int32_t>(pending_codes_.front().ToIntBase(10));
        pending_codes_.erase(pending_codes_.begin());
    }
    // SetState ignores a change to the state already held, so the second and later codes have
    // their command sent directly.
    if (state_ == CashlogyState::ErrorDetails)
        SendCommand(CashlogyCommand::ErrorDetails);
    else
        SetState(CashlogyState::ErrorDetails);
}

bool CashlogyMachine::StepWaiting(int64_t now) {
    // The removal of the stacker is answered late, when the stacker is back. Its dialog therefore
    // opens while the reply is still out, and the time-out below does not apply.
    if (last_command_ == CashlogyCommand::EmptyStacker) {
        OnEmptyStacker();
        return true;
    }
    // A reset is waited for without a time-out; the handler opens its dialog once the reply has
    // come.
    if (state_ == CashlogyState::Reset) return true;
    if (state_ == CashlogyState::Idle) {
        // An idle error query that is never answered (the link was down) is forgotten, so that
        // the next one goes out; idle time-outs tell nobody.
        if (last_command_ == CashlogyCommand::Error && send_time_ + TimeoutTicks() < now) {
            DropUnsent();
            ResetToIdle();
        }
        return true;
    }
    if (send_time_ + TimeoutTicks() >= now) return true;
    // Nothing more goes to a machine that stopped answering: what was not sent yet is dropped.
    DropUnsent();
    // A sale that may still be taking money in is stopped and cancelled on the machine, so that
    // no later guest's money joins the amount named to the operator.
    if (state_ == CashlogyState::Sale && !Dispensing()) {
        Log(LogCategory::Device, 1, "Cashlogy: stopping the acceptance of the unanswered sale");
        for (const CashlogyCommand command : {CashlogyCommand::StopAcceptance, CashlogyCommand::Cancel}) {
            // Written straight to the link because SendCommand would restart the time-out and set
            // these as the awaited commands. Their replies are not waited for, as the state goes
            // to Idle right after.
            const String text = CashlogyCommandText(command, arguments_);
            Log(LogCategory::Device, 1, "Command: %s", CashlogyCommandName(command));
            if (DeviceLinkEnd* port = Input(0))
                port->Write(std::span(reinterpret_cast<const uint8_t*>(text.Data()),
                                      static_cast<size_t>(text.Length())));
        }
    }
    // The caller's result names the money held; without a caller the warning does.
    if (held_ > 0) Log(LogCategory::Device, 1, "Money inserted and not given back: %.2f", held_ * 0.01);
    // Noted before FinishOperation, which answers the request; afterwards the slot no longer tells
    // whether somebody was waiting, and the warning text depends on it.
    const bool answered_caller = slot_.Busy();
    FinishOperation(Outcome::Timeout);
    const char* text = Translate(kTexts.no_reply);
    QueueWarning(answered_caller ? text : WithHeldMoney(String(text), held_).CStr());
    // In Close the state is kept, so that Close() can find the time-out passed and return true. A
    // change to Idle would make its next call send the command again.
    if (state_ != CashlogyState::Close) {
        SetState(CashlogyState::Idle);
        Log(LogCategory::Device, 1, "Ret: TIMEOUT");
    }
    return true;
}

void CashlogyMachine::Step() {
    // A step takes at most one of the branches below and then returns, so their order is a
    // priority: settlement, postponed cancel, error query, end of an error query, and last the
    // handler of the state.
    const int64_t now = GetTicks();
    // The last condition holds the settlement back while an idle error query is unanswered, since
    // its reply could be taken for the one to Cancel.
    if (settle_ && !settle_->started && state_ == CashlogyState::Idle && !slot_.Busy() &&
        (last_command_ == CashlogyCommand::None || status_ != CashlogyStatus::None)) {
        settle_->started = true;
        // The cancel sequence does the whole settlement: it reads the amount in the machine and
        // dispenses it, and OnCancel notes both figures in settle_.
        SetState(CashlogyState::Cancel);
        return;
    }
    // A cancel that waited for the reply of the command under way.
    if (cancel_asked_ && status_ != CashlogyStatus::None) {
        cancel_asked_ = false;
        if (!Dispensing()) {
            SetState(CashlogyState::Cancel);
            return;
        }
    }
    // 1. The periodic error query, never over a command that waits for its reply nor between a
    // DISPENSE and the handling of its reply.
    const bool answered = status_ == CashlogyStatus::Ok || status_ == CashlogyStatus::Error;
    // Tells a machine that was sent nothing since the last reset from one whose reply is awaited;
    // both have the status None.
    const bool nothing_sent = status_ == CashlogyStatus::None && last_command_ == CashlogyCommand::None;
    // With a poll interval of 10 the query is due once more than 910 ticks have passed. The
    // excluded states are starting up, giving money back or already dealing with an error.
    if (last_error_poll_ + settings_.poll_seconds * kTicks < now && (answered || nothing_sent) &&
        state_ != CashlogyState::Init && state_ != CashlogyState::Cancel &&
        state_ != CashlogyState::ErrorDetails && !Dispensing()) {
        // An operation under way is put aside, because Transmit overwrites the last command and
        // the status. The comparison relies on the operating states being numbered after Idle.
        if (state_ > CashlogyState::Idle) {
            saved_command_ = last_command_;
            saved_state_ = state_;
            saved_status_ = status_;
        }
        command_text_ = CashlogyCommandText(CashlogyCommand::Error, arguments_);
        Transmit(CashlogyCommand::Error);
        last_error_poll_ = now;
        return;
    }
    // 2. The end of an error query.
    if (last_command_ == CashlogyCommand::Error && status_ == CashlogyStatus::Ok) {
        // With errors reported, the operation is cancelled first so that inserted money is given
        // back. OnCancel turns to the error details afterwards, since the codes stay in the list.
        if (!pending_codes_.empty()) {
            SetState(CashlogyState::Cancel);
        } else if (state_ != CashlogyState::Idle && state_ != CashlogyState::ErrorDetails) {
            // The next step then sees the operation as it was before the query and runs its
            // handler on the reply that was already there. In Idle nothing is put back: the
            // answered query stays as the last command and allows the next one when it is due.
            last_command_ = saved_command_;
            state_ = saved_state_;
            status_ = saved_status_;
        }
        return;
    }
    switch (status_) {
        case CashlogyStatus::None:
            (void)StepWaiting(now);
            return;
        case CashlogyStatus::Ok:
            break;
        case CashlogyStatus::Error:
            if (slot_.Busy())
                FinishOperation(Outcome::Error);
            else
                QueueWarning(
                    WithHeldMoney(String(Translate("Error executing operation! Verify connection "
                                                   "settings, denomination levels and if Cashlogy is "
                                                   "with blue leds on.")),
                                  held_)
                        .CStr());
            // SetState does nothing when the state is already Idle, so the failed query has to be
            // cleared by a direct reset.
            if (state_ == CashlogyState::Idle)
                ResetToIdle();
            else
                SetState(CashlogyState::Idle);
            return;
        case CashlogyStatus::Busy:
            // The same text is sent again without restarting the time-out, so a machine that stays
            // busy does not hold the operation for ever.
            Transmit(last_command_, true);
            return;
    }
    switch (state_) {
        case CashlogyState::Init:
            OnOnline();
            break;
        case CashlogyState::Sale:
            OnSale(now);
            break;
        case CashlogyState::Payment:
            OnPayment();
            break;
        case CashlogyState::Cancel:
            OnCancel();
            break;
        case CashlogyState::AddChange:
            OnReplenish(now);
            break;
        case CashlogyState::CollectAll:
            OnCollectAll();
            break;
        case CashlogyState::Maintenance:
            OnMaintenance();
            break;
        case CashlogyState::Reset:
            OnReset();
            break;
        case CashlogyState::Inventory:
            OnInventory();
            break;
        case CashlogyState::DispenseByDenomination:
            OnWithdrawal();
            break;
        case CashlogyState::Exchange:
            OnExchange(now);
            break;
        case CashlogyState::ErrorDetails:
            OnErrorDetails();
            break;
        case CashlogyState::EndDay:
            OnEndDay();
            break;
        // No follow-up command here: Close() itself watches for the end of Close, and the stacker
        // is handled by StepWaiting while its reply is out.
        case CashlogyState::Idle:
        case CashlogyState::Close:
        case CashlogyState::EmptyStacker:
            break;
    }
}

void CashlogyMachine::PollAmount(int64_t now) {
    SendCommand(CashlogyCommand::SeeAmount);
    last_amount_poll_ = now;
}

// --- requests ---

bool CashlogyMachine::Accept(CashRequestKind kind, int32_t operation_id, int32_t process, double amount,
                             CashResultCallback& callback) {
    // A settlement blocks new requests from the moment it is handed over, even before it starts;
    // otherwise its cancel could give back a new guest's money. The callback is a reference and is
    // moved on acceptance alone, so a refusal can still call it.
    if (state_ != CashlogyState::Idle || slot_.Busy() || settle_) {
        if (callback) callback({CashResultCode::Failed, 0, 0, String(Translate(kTexts.busy))});
        return false;
    }
    return slot_.Accept({kind, process, CashCents(amount), operation_id, std::move(callback)});
}

void CashlogyMachine::Sale(int32_t operation_id, int32_t process, double amount,
                           CashResultCallback callback) {
    if (!Accept(CashRequestKind::Sale, operation_id, process, amount, callback)) return;
    // The command goes out before the window opens, so the window finds the sale already running.
    SetState(CashlogyState::Sale);
    Screens().SaleWindow(*this);
}

void CashlogyMachine::Payment(int32_t operation_id, int32_t process, double amount,
                              CashResultCallback callback) {
    if (!Accept(CashRequestKind::Payment, operation_id, process, amount, callback)) return;
    // Must be set before the state changes, since SetState copies it into the command's arguments.
    target_ = slot_.Current()->cents;
    SetState(CashlogyState::Payment);
}

void CashlogyMachine::Cancel(int32_t operation_id) {
    // A cancel for another operation than the pending one is ignored, so a late call cannot stop
    // the next guest's sale.
    if (slot_.Matches(operation_id)) CancelOperation();
}

void CashlogyMachine::CancelOperation() {
    // Once DISPENSE is out the sale is being paid: a cancel now would give the money back twice.
    if (Dispensing()) {
        Log(LogCategory::Device, 1, "Cashlogy: cancel ignored while the machine dispenses");
        return;
    }
    // A command sent now would take the reply of the one under way for its own, and the amount
    // read for the give-back would be another reply's. The stacker's removal is answered only
    // when the stacker is back, so its cancel goes at once.
    if (status_ == CashlogyStatus::None && last_command_ != CashlogyCommand::None &&
        last_command_ != CashlogyCommand::EmptyStacker) {
        // Step looks at this flag once a reply is in, and checks again whether money is being paid
        // out by then.
        cancel_asked_ = true;
        return;
    }
    SetState(CashlogyState::Cancel);
}

// --- handlers ---

void CashlogyMachine::OnOnline() {
    QueueWarning("Cashlogy Online");
    SetState(CashlogyState::Idle);
}

void CashlogyMachine::OnSale(int64_t now) {
    const CashRequest* request = slot_.Current();
    // The sale runs through StartAcceptance, SeeAmount repeated until the price is reached,
    // StopAcceptance, and Dispense when there is change. The last command answered marks how far
    // it has come.
    switch (last_command_) {
        case CashlogyCommand::StartAcceptance:
            PollAmount(now);
            return;
        case CashlogyCommand::SeeAmount:
            // From here on the inserted money is the guest's until the sale completes, so an error
            // or a time-out can name it to the caller or the operator.
            held_ = inserted_;
            if (!request) return;
            if (inserted_ < request->cents) {
                if (AmountPollDue(now)) PollAmount(now);
                return;
            }
            SendCommand(CashlogyCommand::StopAcceptance);
            return;
        case CashlogyCommand::StopAcceptance:
            // For a price of 1500 cents with 2000 inserted the target is 500 and Dispense follows.
            // With exactly 1500 the sale completes below without dispensing.
            if (request && inserted_ > request->cents) {
                target_ = inserted_ - request->cents;
                arguments_.target = target_;
                SendCommand(CashlogyCommand::Dispense);
                return;
            }
            // The money has become the payment of the sale and is no longer owed to the guest, so
            // the result must not name it as held.
            held_ = 0;
            FinishOperation(Outcome::Complete);
            if (low_level_) QueueWarning(Translate(kLowLevel));
            SetState(CashlogyState::Idle);
            return;
        case CashlogyCommand::Dispense:
            if (returning_) {
                // The give-back is tried once; what it could not pay is the operator's to return.
                if (dispensed_ != target_) WarnMoney(kReturnLeft, target_ - dispensed_);
                SetState(CashlogyState::Idle);
                return;
            }
            // No change at all could be paid, so the sale is called off and everything goes back.
            // With 2000 inserted for a price of 1500, the target rises from the 500 of change to
            // the full 2000. returning_ makes the next Dispense reply end the matter instead of
            // trying once more.
            if (no_denominations_) {
                no_denominations_ = false;
                QueueWarning(Translate(
                    "Sale canceled! Cashlogy couldn't pay the change! Verify denomination's levels!"));
                target_ = inserted_;
                arguments_.target = target_;
                returning_ = true;
                SendCommand(CashlogyCommand::Dispense);
                {
                    // The money is on its way back; only a give-back that falls short is named.
                    const int32_t held = held_;
                    held_ = 0;
                    FinishOperation(Outcome::Error);
                    // Put back for the time the give-back is unanswered: should it time out,
                    // StepWaiting still warns with the amount.
                    held_ = held;
                }
                return;
            }
            held_ = 0;
            // Change paid in part does not undo the sale. If 300 of 500 cents came out, the
            // operator is told to pay 200 by hand and the sale still completes.
            if (dispensed_ != target_) WarnMoney(kChangeLeft, target_ - dispensed_);
            if (slot_.Busy()) {
                FinishOperation(Outcome::Complete);
                if (low_level_) QueueWarning(Translate(kLowLevel));
            }
            SetState(CashlogyState::Idle);
            return;
        default:
            return;
    }
}

void CashlogyMachine::OnPayment() {
    // For a payment of 1200 cents, 1200 paid out is a success. 1000 also completes, with a warning
    // to pay the other 200 by hand, and 0 fails with a warning that names the full 1200.
    if (dispensed_ == target_) {
        QueueWarning(Translate("Payment done with success!"));
        if (low_level_) QueueWarning(Translate(kLowLevel));
        FinishOperation(Outcome::Complete);
    } else if (dispensed_ != 0) {
        WarnMoney(kChangeLeft, target_ - dispensed_);
        FinishOperation(Outcome::Complete);
    } else {
        WarnMoney(
            "Cashlogy can't proceed with the payment since it has no sufficient denominations. Proceed with "
            "manual payment. Pay:",
            target_);
        FinishOperation(Outcome::Error);
    }
    SetState(CashlogyState::Idle);
}

void CashlogyMachine::OnCancel() {
    // The caller is answered at the first reply, before the money is back, so the guest's side
    // need not wait for the machine. On the later stages the slot is free and the call does
    // nothing.
    FinishOperation(Outcome::Cancelled);
    bool end = false;
    switch (last_command_) {
        case CashlogyCommand::Cancel:
            SendCommand(CashlogyCommand::SeeAmount);
            return;
        case CashlogyCommand::SeeAmount:
            held_ = inserted_;
            if (settle_) {
                // Marks that the machine did name an amount, so that a true zero is not mistaken
                // for a missing answer in EndSettle.
                settle_->read = true;
                settle_->taken = inserted_;
            }
            // Acceptance is stopped before paying back, and what was read here becomes the amount
            // to dispense. At zero there is nothing to return and the cancel ends at once.
            if (inserted_ >= 1) {
                SendCommand(CashlogyCommand::StopAcceptance);
                return;
            }
            end = true;
            break;
        case CashlogyCommand::StopAcceptance:
            target_ = inserted_;
            arguments_.target = target_;
            SendCommand(CashlogyCommand::Dispense);
            return;
        case CashlogyCommand::Dispense:
            if (dispensed_ != target_) WarnMoney(kReturnLeft, target_ - dispensed_);
            if (settle_) settle_->returned = dispensed_;
            held_ = 0;
            end = true;
            break;
        default:
            break;
    }
    if (!end) return;
    // Codes that led to this cancel are shown now that the money is dealt with. The dialog flag
    // may still be set by the interrupted operation, and OnErrorDetails would then open no window.
    if (!pending_codes_.empty()) {
        dialog_open_ = false;
        NextErrorDetails();
    } else {
        SetState(CashlogyState::Idle);
    }
}

void CashlogyMachine::OnReplenish(int64_t now) {
    switch (last_command_) {
        case CashlogyCommand::AddChange:
            // The first pass opens the dialog and sends nothing; the status stays Ok, so the next
            // pass comes here again and starts asking for the amount.
            if (!dialog_open_) {
                dialog_open_ = true;
                Screens().ReplenishDialog(*this);
            } else {
                PollAmount(now);
            }
            return;
        case CashlogyCommand::SeeAmount:
            if (replenish_done_)
                SendCommand(CashlogyCommand::StopAcceptance);
            else if (AmountPollDue(now))
                PollAmount(now);
            return;
        case CashlogyCommand::StopAcceptance:
            WarnMoney("Amount replenished:", inserted_);
            // During the end of day the stock is read anew, because entering EndDay sends the
            // inventory command, and the fund is compared once more with the replenished amount.
            // The dialog flag must be down, or that comparison would be skipped.
            if (end_day_phase_ != 0) {
                replenish_done_ = dialog_open_ = false;
                ClearInventory(CashlogyInventoryMode::Dispensable);
                SetState(CashlogyState::EndDay);
            } else {
                SetState(CashlogyState::Idle);
            }
            return;
        default:
            return;
    }
}

void CashlogyMachine::OnCollectAll() {
    const String text = String::Format(
        "%s %s\n%s", Translate("Money Dispensed:"), FormatMoney(CentsToMoney(dispensed_)).CStr(),
        Translate("The bills were sent to the stacker! Proceed to Empty Stacker function to remove them."));
    QueueWarning(text.CStr());
    SetState(CashlogyState::Idle);
}

void CashlogyMachine::OnMaintenance() {
    // One command serves both the reading of the cycles and the reset of the counter, and
    // reset_counter tells which reply this is. A reading opens the dialog; a reset reports and
    // ends.
    if (arguments_.reset_counter) {
        QueueWarning(Translate("Reset complete!"));
        SetState(CashlogyState::Idle);
        return;
    }
    if (dialog_open_) return;
    dialog_open_ = true;
    Screens().MaintenanceDialog(*this);
}

void CashlogyMachine::ResetMaintenanceCounter() {
    // Set before sending, because the command text, the check for a whole reply and the decoding
    // depend on it.
    arguments_.reset_counter = 1;
    SendCommand(CashlogyCommand::Maintenance);
}

void CashlogyMachine::OnReset() {
    if (dialog_open_) return;
    dialog_open_ = true;
    Screens().ResetDialog(*this);
    dialog_open_ = false;
    // After a reset the machine is started up afresh, and the driver reaches Idle through OnOnline
    // as at the first start.
    SetState(CashlogyState::Init);
}

void CashlogyMachine::OnEmptyStacker() {
    if (dialog_open_) return;
    dialog_open_ = true;
    const bool cancelled = Screens().EmptyStackerDialog(*this);
    if (cancelled) {
        // The cancel goes out although the removal is unanswered, the one case where a command
        // does not wait for the reply before it.
        SetState(CashlogyState::Cancel);
    } else if (state_ == CashlogyState::EmptyStacker && status_ == CashlogyStatus::Ok) {
        WarnMoney("Money removed from the stacker:", dispensed_);
        SetState(CashlogyState::Idle);
    }
}

void CashlogyMachine::OnInventory() {
    if (dialog_open_) return;
    dialog_open_ = true;
    Screens().InventoryWindow(*this);
    SetState(CashlogyState::Idle);
}

// Call this before asking for the stock: the mode decides how the next reply is read, and rows
// left from an earlier read would be counted again in the totals.
void CashlogyMachine::ClearInventory(CashlogyInventoryMode mode) {
    inventory_.Clear();
    inventory_mode_ = mode;
    arguments_.denominations.Clear();
}

int64_t CashlogyMachine::TotalCoinCents() const {
    int64_t cents = 0;
    // Widened to 64 bits before the multiplication, so a large count cannot overflow the product.
    // For example, 300 coins of 200 cents add 60000.
    for (const Denomination& row : inventory_.Rows())
        if (row.kind == DenominationKind::Coin) cents += static_cast<int64_t>(row.cents) * row.count;
    return cents;
}

int64_t CashlogyMachine::TotalBillCents() const {
    int64_t cents = 0;
    for (const Denomination& row : inventory_.Rows())
        if (row.kind == DenominationKind::Note) cents += static_cast<int64_t>(row.cents) * row.count;
    return cents;
}

void CashlogyMachine::ChooseDenominations(const DenominationList& chosen) {
    DenominationList ordered = chosen;
    ordered.Sort(MixOrder::Descending);
    arguments_.denominations = ordered.MixText(MixOrder::Descending);
    // The total of the chosen pieces is what the result is measured against later: two notes of
    // 500 cents make a target of 1000.
    withdrawal_target_ = static_cast<int32_t>(ordered.TotalCents());
    if (state_ == CashlogyState::DispenseByDenomination) {
        dispensed_ = 0;
        SendCommand(CashlogyCommand::DispenseByDenomination);
    } else if (state_ == CashlogyState::Exchange) {
        // An exchange takes the guest's money first; the chosen pieces are paid out by OnExchange
        // once the same amount has gone in.
        SendCommand(CashlogyCommand::StartAcceptance);
    }
}

void CashlogyMachine::OnWithdrawal() {
    switch (last_command_) {
        case CashlogyCommand::AmountAllValues:
            if (dialog_open_) return;
            dialog_open_ = true;
            Screens().DenominationDialog(*this);
            return;
        case CashlogyCommand::DispenseByDenomination:
            // The sum paid is compared, not the pieces. With a target of 1000 and 800 paid, the
            // warning names 200 left to pay.
            if (dispensed_ == withdrawal_target_)
                QueueWarning(Translate("Withdrawal Complete!"));
            else
                WarnMoney(kChangeLeft, withdrawal_target_ - dispensed_);
            SetState(CashlogyState::Idle);
            return;
        default:
            return;
    }
}

void CashlogyMachine::OnExchange(int64_t now) {
    switch (last_command_) {
        case CashlogyCommand::AmountAllValues:
            if (dialog_open_) return;
            dialog_open_ = true;
            Screens().DenominationDialog(*this);
            return;
        case CashlogyCommand::StartAcceptance:
            // Lowers the flag of the denomination dialog, so that the first amount read opens the
            // exchange dialog.
            dialog_open_ = false;
            PollAmount(now);
            return;
        case CashlogyCommand::SeeAmount:
            held_ = inserted_;
            if (!dialog_open_) {
                dialog_open_ = true;
                Screens().ExchangeDialog(*this);
                return;
            }
            // The amounts must match exactly. For 1000 chosen, 800 inserted keeps asking, 1000
            // goes on to the payout, and 1500 cancels, which gives the 1500 back.
            if (inserted_ == withdrawal_target_) {
                SendCommand(CashlogyCommand::StopAcceptance);
            } else if (inserted_ < withdrawal_target_) {
                if (AmountPollDue(now)) PollAmount(now);
            } else {
                QueueWarning(Translate("Inserted more money than defined! Aborting operation..."));
                SetState(CashlogyState::Cancel);
            }
            return;
        case CashlogyCommand::StopAcceptance:
            // Decoding adds to this sum, so it starts from zero before the payout.
            dispensed_ = 0;
            SendCommand(CashlogyCommand::DispenseByDenomination);
            return;
        case CashlogyCommand::DispenseByDenomination:
            held_ = 0;
            if (dispensed_ == withdrawal_target_)
                QueueWarning(Translate("Exchange Complete!"));
            else
                WarnMoney(kChangeLeft, withdrawal_target_ - dispensed_);
            SetState(CashlogyState::Idle);
            return;
        default:
            return;
    }
}

void CashlogyMachine::OnEndDay() {
    switch (last_command_) {
        case CashlogyCommand::AmountAllValues:
            // Phase 1 brings the stock to the fund, by paying out the surplus or by asking for a
            // replenishment. Phase 2 works on the stock read again after the payout and closes the
            // day.
            if (end_day_phase_ == 1) {
                if (dialog_open_) return;
                end_day_fund_ = ReadCashlogyFund();
                const int32_t fund = CashCents(end_day_fund_);
                const auto inventory = static_cast<int32_t>(TotalInventoryCents());
                if (inventory > fund) {
                    // With a fund of 20000 cents and 35000 in stock, 15000 is dispensed.
                    target_ = inventory - fund;
                    surplus_asked_ = target_;
                    arguments_.target = target_;
                    SendCommand(CashlogyCommand::Dispense);
                } else if (inventory < fund) {
                    dialog_open_ = true;
                    const bool replenish =
                        Screens().Confirm(Translate("Inventory is lower than the defined fund. Do you want "
                                                    "to start a replenishment?"),
                                          Translate("End Day"));
                    if (replenish) {
                        // Cleared so that OnReplenish opens its own dialog and does not take an
                        // earlier replenishment for the end of this one. The phase stays set,
                        // which brings the flow back here afterwards.
                        dialog_open_ = replenish_done_ = false;
                        SetState(CashlogyState::AddChange);
                    } else {
                        SetState(CashlogyState::Idle);
                    }
                } else {
                    QueueWarning(Translate("Fund is already leveled"));
                    SetState(CashlogyState::Idle);
                }
                return;
            }
            if (end_day_phase_ == 2 && !dialog_open_) {
                const double kept = CentsToMoney(static_cast<int32_t>(TotalInventoryCents()));
                // What is really left becomes the new fund when it differs, for instance 200.50
                // kept for a fund of 200.00 because 50 cents could not be paid out. The tolerance
                // absorbs rounding of the floating-point amounts and is far below one cent.
                if (std::fabs(kept - end_day_fund_) > 0.000001 && !WriteCashlogyFund(kept))
                    Log(LogCategory::Device, 1, "Cashlogy: the fund file could not be written");
                dialog_open_ = true;
                Screens().EndDayWindow(*this);
                SetState(CashlogyState::Idle);
            }
            return;
        case CashlogyCommand::Dispense:
            // The rows from before the payout are dropped and the stock is read again, so phase 2
            // counts what stayed in the machine and not what was asked of it.
            ClearInventory(CashlogyInventoryMode::Dispensable);
            end_day_phase_ = 2;
            SendCommand(CashlogyCommand::AmountAllValues);
            return;
        default:
            return;
    }
}

void CashlogyMachine::OnErrorDetails() {
    if (dialog_open_) return;
    // A code equal to the last one shown opens no window and the next in the list is taken. With a
    // window open the state rests here until CloseErrorWindow goes on.
    if (arguments_.error_code != last_shown_code_) {
        last_shown_code_ = arguments_.error_code;
        dialog_open_ = true;
        Screens().ErrorWindow(*this);
        return;
    }
    if (!pending_codes_.empty())
        NextErrorDetails();
    else
        SetState(CashlogyState::Idle);
}

void CashlogyMachine::CloseErrorWindow() {
    // Has to be lowered first: the next code's reply is handled by OnErrorDetails, which returns
    // early while a dialog counts as open.
    dialog_open_ = false;
    if (!pending_codes_.empty())
        NextErrorDetails();
    else
        SetState(CashlogyState::Idle);
}

void CashlogyMachine::OperatorMenu() { CashlogyOperatorMenu(*this); }
