/*
 * Takes command documents for a card terminal, has the derived driver carry them out and turns the
 * outcome into a reply document. HandleCommand puts the caller's callback in pending_ and calls
 * StartFromRequest; a started operation stays open until Finish, or a cancel that ends it. Finish
 * passes the outcome to Reply, and Deliver finds the waiting callbacks by command kind and id.
 * Meanwhile money_record_ holds the number of the payment record being served, or 0 when there is
 * none, and answers are noted on that record.
 */
#include "payments/terminal/payment_terminal.h"

#include <cmath>
#include <utility>

#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "documents/jobs/print_job.h"
#include "drivers/printers/system_printer.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/payment/device_money.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/device_money_table.h"
#include "ui/dialogs/message_boxes.h"

namespace {

// A reply that never came is forgotten after 600 s (ticks of 1/91 s).
constexpr int64_t kStaleTicks = 54600;
constexpr int kYesColour = 511;
constexpr int kNoColour = 767;

// One handler shared by every terminal; the function-local static is constructed on first use, so
// it can be set from any other static initialiser.
PaymentTerminal::OperatorQuestion& Question() {
    static PaymentTerminal::OperatorQuestion question;
    return question;
}

// Folds only ASCII a to z, independent of the locale; other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

void PaymentTerminal::SetOperatorQuestion(OperatorQuestion question) { Question() = std::move(question); }

// An installed handler replaces the box completely, and its return value is taken as the answer.
bool PaymentTerminal::AskOperator(const char* text) {
    if (Question()) return Question()(text);
    return ConfirmBox(text, Translate("Yes"), Translate("No"), kYesColour, kNoColour, nullptr);
}

String PaymentTerminal::BusyReason(std::string_view) const {
    return String(Translate("Terminal busy. Try again later\aTPA"));
}

// The first entry whose name matches wins; -1 means the name is not in this terminal's commands_.
int PaymentTerminal::LookupCommand(std::string_view name) const {
    for (const TerminalCommand& command : commands_)
        if (command.name && SameName(command.name, name)) return static_cast<int>(command.kind);
    return -1;
}

void PaymentTerminal::HandleCommand(const XmlNode& command, bool wants_reply, EpayReplyCallback callback) {
    XmlNode copy;
    // Works on its own copy because the request must outlive this call: Finish reads its header
    // and command when the answer comes.
    copy.CopyFrom(&command);
    // Documents for other endpoints and day-close notices are not for a card terminal.
    if (copy.GetText("header.to", "") != "epay" || copy.GetText("data.event", "") == "DAY_CLOSE") return;
    const String name = copy.GetText("command.name", "");
    const int kind = LookupCommand(name.View());
    const int id = copy.GetInt("command.id", 0);
    if (wants_reply && kind < 0) {
        // No pending record can carry it: the caller's callback is answered directly.
        if (callback) {
            XmlNode direct(String("msg"));
            XmlNode* header = direct.AddElement(String("header"));
            header->AddText(String("from"), copy.GetText("header.to", "epay").CStr());
            header->AddText(String("to"), copy.GetText("header.from", "orts").CStr());
            XmlNode* head = direct.AddElement(String("command"));
            head->AddText(String("name"), name.CStr());
            head->AddText(String("id"), copy.GetText("command.id", "0").CStr());
            head->AddText(String("reply"), "1");
            XmlNode* data = direct.AddElement(String("data"));
            data->AddInt(String("reply"), 0);
            data->AddText(String("reason"), Translate("Terminal is not responding\aTPA"));
            callback(direct);
        }
        return;
    }
    // Stored before the busy check and the start, because the refusals below also travel through
    // Reply and Deliver, which find the callback only in pending_.
    if (wants_reply) pending_.push_back({kind, id, GetTicks(), std::move(callback)});
    if (IsBusy()) {
        // The running operation, its request and its record stay as they are.
        NoteBusyRefusal(name.View());
        Reply(copy, {false, 0, BusyReason(name.View())});
        return;
    }
    request_ = std::move(copy);
    // A card payment's or refund's sender has opened its record just before asking: the
    // terminal's newest.
    money_record_ = 0;
    answer_noted_ = false;
    if (wants_reply && (name == "epay" || name == "epay_refund"))
        if (const std::optional<DeviceMoneyRecord> record = CurrentDeviceMoney(InstanceId()))
            money_record_ = record->number;
    String reason;
    // The operation counts as open only after StartFromRequest has returned Started. A refusal is
    // answered at once, with a general text when the driver gave no reason, while NotForTerminal
    // sends no reply.
    switch (StartFromRequest(request_, reason)) {
        case StartResult::Started:
            operation_open_ = true;
            reply_open_ = wants_reply;
            running_kind_ = kind;
            running_id_ = id;
            return;
        case StartResult::Busy:
            NoteBusyRefusal(name.View());
            Reply(request_, {false, 0, BusyReason(name.View())});
            break;
        case StartResult::Refused:
            Reply(
                request_,
                {false, 0, reason.IsEmpty() ? String(Translate("Terminal is not responding\aTPA")) : reason});
            break;
        case StartResult::NotForTerminal:
            break;
    }
    // Nothing was started, so the record number is dropped; NoteAnswer and NoteReference do
    // nothing while it is 0.
    money_record_ = 0;
    request_.FreeContent(false);
}

// Returns -1 for an unknown command name and 0 otherwise, even when nothing matched. Waiting
// callbacks for this kind and id are removed without being called.
int PaymentTerminal::CancelCommand(std::string_view name, int id) {
    const int kind = LookupCommand(name);
    if (kind < 0) return -1;
    std::erase_if(pending_, [&](const PendingRequest& p) { return p.kind == kind && p.id == id; });
    const bool running = operation_open_ && running_kind_ == kind && running_id_ == id;
    if (running) {
        // Whatever comes of the running operation now has nobody to answer: it is shown instead.
        reply_open_ = false;
        // If the driver lets the operation run on, its later outcome reaches Finish with
        // reply_open_ false and is shown as a message. If the cancel ends it, operation_open_ is
        // cleared before StopOperation, so a Finish made from there returns at once and shows
        // nothing.
        if (CancelEndsOperation()) {
            operation_open_ = false;
            DiscardUnsent();
            StopOperation();
            request_.FreeContent(false);
        }
    }
    return 0;
}

// Returns false only when an operation is open and force is not set. A forced close must settle
// the outcome first: a request the terminal may have acted on goes to FinishUnknown, which can ask
// the operator, while one it has not taken simply fails. StopOperation comes after that, since
// RequestTaken and RequestAmount may depend on the driver's running state.
bool PaymentTerminal::Close(bool force) {
    if (!operation_open_) return true;
    if (!force) return false;
    if (RequestTaken())
        FinishUnknown(RequestAmount());
    else
        Finish({false, 0, String(Translate("Terminal is not responding\aTPA"))});
    StopOperation();
    return true;
}

void PaymentTerminal::NoteReference(std::string_view reference) const {
    if (money_record_ == 0) return;
    // Only while the payment's own record is the one the terminal serves.
    const std::optional<DeviceMoneyRecord> current = CurrentDeviceMoney(InstanceId());
    if (current && current->number == money_record_) NoteDeviceReference(InstanceId(), reference);
}

// The first answer of an operation wins: a driver can note it early, and the call in Finish then
// changes nothing. A refusal is recorded with 0 taken, whatever amount was passed.
void PaymentTerminal::NoteAnswer(bool approved, double taken, std::string_view reference) {
    if (money_record_ == 0 || answer_noted_) return;
    answer_noted_ = true;
    DeviceMoneyOutcome outcome;
    outcome.answer = approved ? DeviceMoneyOutcome::Answer::Approved : DeviceMoneyOutcome::Answer::Refused;
    outcome.taken = approved ? taken : 0;
    outcome.reference = String(reference);
    NoteDeviceMoneyOutcome(money_record_, outcome);
}

// Settles a payment given up earlier, found by its reference. False means the answer was not used,
// because no such card payment exists or the amounts disagree.
bool PaymentTerminal::TakeLateAnswer(std::string_view reference, bool approved, double amount,
                                     std::string_view text) const {
    const std::optional<DeviceMoneyRecord> record = GivenUpDeviceMoney(InstanceId(), reference);
    if (!record || record->kind != DeviceMoneyKind::CardPayment) return false;
    // An amount of 0 means the answer names none and skips the check. Otherwise half a cent of
    // rounding is tolerated: for a record of 12.50, 12.501 is accepted and 12.51 is not.
    if (approved && amount != 0 && std::fabs(record->amount - amount) >= 0.005) return false;
    Log(LogCategory::Device, 1, "%s: the answer to %.*s came after the till gave up waiting (%s)",
        Config().GetString("NAME").CStr(), static_cast<int>(reference.size()), reference.data(),
        approved ? "approved" : "refused");
    DeviceMoneyOutcome outcome;
    outcome.answer = approved ? DeviceMoneyOutcome::Answer::Approved : DeviceMoneyOutcome::Answer::Refused;
    outcome.taken = approved ? record->amount : 0;
    outcome.reference = String(reference);
    outcome.text = String(text);
    ::SettleDeviceMoney(record->number, outcome);
    return true;
}

bool PaymentTerminal::KeyHeld(std::string_view reference) const {
    return DeviceKeyHeld(InstanceId(), reference);
}

// Closes the open operation once; further calls return at the first line.
void PaymentTerminal::Finish(const TerminalOutcome& outcome) {
    if (!operation_open_) return;
    // The terminal's answer is durable before the sale hears of it (a no-op when noted already).
    if (outcome.from_terminal) NoteAnswer(outcome.success, outcome.paid);
    // Cleared before the reply goes out, so a Finish or Close reached from a callback finds no
    // open operation. The request itself is freed last, because Reply still reads the addresses,
    // name and id from it.
    operation_open_ = false;
    money_record_ = 0;
    if (reply_open_) {
        reply_open_ = false;
        Reply(request_, outcome);
    } else if (!outcome.reason.IsEmpty()) {
        if (outcome.success)
            QueueWarning(outcome.reason.CStr());
        else
            QueueError(ErrorType::Hardware, outcome.reason.CStr());
    }
    request_.FreeContent(false);
}

// Ends an operation whose result the terminal never gave. With an amount of 25.00, Yes reports
// success with 25.00 paid, and No reports failure with 0. Without a caller waiting for the reply
// there is no table to close, so only the timeout is shown.
void PaymentTerminal::FinishUnknown(double amount) {
    if (!operation_open_) return;
    DiscardUnsent();
    const String reason(Translate("Communication Timeout\aTPA"));
    if (!reply_open_) {
        Finish({false, 0, reason, false});
        return;
    }
    asking_ = true;
    const bool yes = AskOperator(Translate("Communication Timeout. Do you want to close table?\aTPA"));
    asking_ = false;
    if (!yes && money_record_ != 0 && !answer_noted_) {
        // The operator gives the payment up; its record keeps what the terminal was sent, so that an
        // approval the terminal still sends for it is recorded there, not lost.
        answer_noted_ = true;
        DeviceMoneyOutcome outcome;
        outcome.answer = DeviceMoneyOutcome::Answer::GivenUp;
        outcome.text = reason;
        NoteDeviceMoneyOutcome(money_record_, outcome);
    }
    // The last value marks the outcome as not coming from the terminal, so Finish does not record
    // the operator's choice as the terminal's answer.
    Finish({yes, yes ? amount : 0, reason, false});
}

// Finish comes last because it can run the caller's callback; by then the session has been ended
// and the outcome logged.
void PaymentTerminal::EndOperation(const TerminalOutcome& outcome, Unsent unsent) {
    if (unsent == Unsent::Drop) DiscardUnsent();
    EndSession();
    LogOutcome(outcome);
    Finish(outcome);
}

void PaymentTerminal::LogOutcome(const TerminalOutcome& outcome) {
    Log(LogCategory::Device, 5, "ReplyAnswer |%d|%s|%d|\r\n", outcome.success ? 1 : 0, outcome.reason.CStr(),
        outcome.reason.Length());
}

// Sends a one-byte flush code to the peer of input 0; with no link there is nothing to flush, and
// the result is ignored.
void PaymentTerminal::DiscardUnsent() {
    DeviceLinkEnd* link = Input(0);
    if (!link) return;
    const uint8_t flush = static_cast<uint8_t>(PortCode::Flush);
    (void)link->ControlPeer({&flush, 1});
}

// Each pass sends a fresh copy, so the caller's job stays unchanged; a count of 0 or less prints
// nothing.
void PaymentTerminal::PrintSlip(const PrintJob& job, int copies) {
    const int printer = GetSystemPrinter(0);
    for (int i = 0; i < copies; ++i) {
        PrintJob copy(job);
        copy.Send(printer);
    }
}

// The addresses are swapped: a request from "orts" to "epay" is answered from "epay" to "orts".
// The name and id are echoed because Deliver matches on them, and "paid" is left out when it is 0.
void PaymentTerminal::Reply(const XmlNode& request, const TerminalOutcome& outcome) {
    XmlNode reply(String("msg"));
    XmlNode* header = reply.AddElement(String("header"));
    header->AddText(String("from"), request.GetText("header.to", "epay").CStr());
    header->AddText(String("to"), request.GetText("header.from", "orts").CStr());
    XmlNode* command = reply.AddElement(String("command"));
    command->AddText(String("name"), request.GetText("command.name", "epay").CStr());
    command->AddText(String("id"), request.GetText("command.id", "0").CStr());
    command->AddText(String("reply"), "1");
    XmlNode* data = reply.AddElement(String("data"));
    data->AddInt(String("reply"), outcome.success ? 1 : 0);
    if (outcome.paid != 0) data->AddDouble(String("paid"), outcome.paid);
    data->AddText(String("reason"), outcome.reason.CStr());
    AddReplyFields(*data);
    Deliver(reply);
}

void PaymentTerminal::Deliver(const XmlNode& reply) {
    const int kind = LookupCommand(reply.GetText("command.name", "").View());
    if (kind < 0) return;
    const int id = reply.GetInt("command.id", 0);
    // Callbacks are collected first and called after pending_ has been rebuilt, since a callback
    // may issue a new command that adds to pending_ and would disturb the loop.
    std::vector<EpayReplyCallback> callbacks;
    if (ReplyFlagDelivers(reply.GetInt("command.reply", 0))) {
        const int64_t now = GetTicks();
        std::vector<PendingRequest> kept;
        for (PendingRequest& pending : pending_) {
            // The match is tested before the age, so a late reply still reaches its caller, and
            // several entries with the same kind and id are all answered.
            if (pending.kind == kind && pending.id == id) {
                callbacks.push_back(std::move(pending.callback));
                continue;
            }
            // The running operation's record never expires; its answer may still come.
            const bool running =
                operation_open_ && pending.kind == running_kind_ && pending.id == running_id_;
            // An entry made at tick 1000 is kept up to tick 55600 and dropped from 55601 on,
            // without its callback being called. This happens only while a reply is being
            // delivered, not on a timer.
            if (!running && pending.ticks + kStaleTicks < now) continue;
            kept.push_back(std::move(pending));
        }
        pending_ = std::move(kept);
    }
    for (const EpayReplyCallback& callback : callbacks)
        if (callback) callback(reply);
    // A message document is shown to the operator whether or not a callback was waiting for it; an
    // empty text shows nothing.
    if (kind == static_cast<int>(TerminalCommandKind::ShowMessage)) {
        const String text = reply.GetText("data.text", "");
        if (!text.IsEmpty()) QueueWarning(text.CStr());
    }
}
