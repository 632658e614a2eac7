/*
 * Carries sales, payments and cancels through the machine's states: entering a state usually sends
 * its command through the message layer, and the machine's status, message and payout events or a
 * time-out choose the next state. A sale waits in Open until enough money is inserted, has its
 * change checked in AskPayout, pays it in Payout and then returns to the resting state, while
 * CancelAll hands the money back. The steps share current_, the index of the running request, and
 * the cent amounts inserted_, received_ and to_pay_out_. Finish answers the running request and
 * clears current_, so whatever reads the request must come before it.
 */
#include "cashmachines/cashguard/cashguard_transactions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "foundation/format/money.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

// CheckSilence uses the same span to send the open command again while a sale waits.
constexpr int64_t kReopenTicks = 546;  // 6 s without a status: open again before a request

struct ErrorCodeText {
    int first;
    int last;
    const char* text;
};
// Ranges include both ends and must not overlap, since the lookup does not stop at the first
// match. A code in no row, such as 3 or 20, gets the service partner text.
constexpr ErrorCodeText kErrorCodes[] = {
    {1, 1, "Incorrect EPROM memory in the CPU."},
    {2, 2, "Motor blocked in the note cassette."},
    {4, 4, "Fault in the counter for notes and/or coins accept."},
    {5, 5, "Note sensor covered after note rejection."},
    {6, 6, "Faulty note sensor."},
    {8, 8, "Fault in length measurement."},
    {9, 9, "Note cassette in wrong position."},
    {10, 10,
     "CashGuard system shut when the cash register requests payment in or generates a payment order."},
    {11, 17, "Stoppage in the note dispensing when emptying notes to a note collector"},
    {18, 18, "Jam when emptying (Clear)."},
    {19, 19, "Jam when emptying (Pull out)."},
    {21, 29, "No communication with the note cassettes or the active shutter."},
    {30, 30, "Faulty note size (dispensing)."},
    {36, 36, "Note cassette filled to the brim."},
    {41, 49, "Note dispensing fault."},
    {50, 50, "Coin carousel stuck."},
    {51, 51,
     "Note Recycler H4/H5: Shield protection not activated.\nNote Recycler B3/S4/S5: Faulty software in note "
     "recycler PBA."},
    {52, 52, "The dyeing unit is activated."},
    {53, 53, "Coin feeder error"},
    {54, 54, "Coin validator error"},
    {56, 56, "No communication with feeder"},
    {57, 57, "No communication with cc-validator"},
    {58, 59, "Disturbance in communication with validator or such"},
    {60, 60, "Change error, coin recycler unable to dispense change."},
    {61, 61, "Communication failure between CashGuard system and BackOffice during for example emptying."},
    {62, 62, "Maximum payout limit exceeded."},
    {63, 63, "Too few coins of requested denomination for payout"},
    {64, 64, "No communication with note collector."},
    {65, 65, "Faulty active shutter."},
    {66, 66, "Electronic active shutter locking is not working."},
    {67, 67, "Note collector unable to accept notes due to shutter error."},
    {68, 68, "Note collector changed during emptying process."},
    {69, 69, "More than five failed attempts to connect the note collector."},
    {81, 95, "A note denomination has exceeded the blocking level."},
};

const char* StateName(CashGuardTransactions::State state) {
    using S = CashGuardTransactions::State;
    switch (state) {
        case S::Open:
            return "OPEN";
        case S::Close:
            return "CLOSE";
        case S::AskPayout:
            return "ASK_PAYOUT";
        case S::Payout:
            return "PAYOUT";
        case S::CancelAll:
            return "CANCEL_ALL";
        case S::Error:
            return "ERROR";
    }
    return "";
}

const char* kNotResponding = "CashGuard is not responding";
const char* kNotEnoughCash = "There is not enough cash in the CashGuard to perform the payout";

// A decimal comma is read as a point, so "0,50" gives 0.5. Reading stops at the first character
// that is no part of a number, and text without a number gives 0.
double ReadAmount(std::string_view text) {
    std::string number(text);
    for (char& c : number)
        if (c == ',') c = '.';
    return std::strtod(number.c_str(), nullptr);
}

}  // namespace

// "ERROR CODE CG08" yields code 8 and its row "Fault in length measurement.", shown as 08. Text
// without the marker, or with no number after it, comes back unchanged.
String CashGuardErrorText(const String& text) {
    const std::string_view view = text.View();
    const size_t at = view.find("ERROR CODE CG");
    if (at == std::string_view::npos) return text;
    // Decimal, so that "08" and "09" keep their meaning.
    const int code = std::atoi(std::string(view.substr(at + 13)).c_str());
    if (code == 0) return text;
    const char* meaning = "Contact your service partner";
    for (const ErrorCodeText& row : kErrorCodes)
        if (code >= row.first && code <= row.last) meaning = row.text;
    return TranslateFormat("Error code: %02d\n%s", code, Translate(meaning));
}

// The words come from the settings and are tried in the order left, full, block. An unset word is
// passed over, because an empty search text would be found at the start of any message.
LevelWarning ParseLevelText(const String& text, const CashGuardSettings& settings) {
    LevelWarning warning;
    const std::string_view view = text.View();
    if (size_t at = view.find(settings.word_left.View());
        !settings.word_left.IsEmpty() && at != std::string_view::npos) {
        const std::string before(view.substr(0, at));
        char word[64] = {};
        int left = 0;
        // With "LEFT" as the word, "5 100 LEFT" means 5 pieces of 100 and gives Low, while "0 100
        // LEFT" gives Empty. If only one number stands before the word, it is the count and the
        // value stays 0.
        if (std::sscanf(before.c_str(), "%d %63s", &left, word) >= 1) warning.left = left;
        warning.value = ReadAmount(word);
        if (left != 0) {
            warning.kind = LevelWarning::Kind::Low;
            warning.text = TranslateFormat("%s\tLow (%d Left)", FormatMoney(warning.value).CStr(), left);
        } else {
            warning.kind = LevelWarning::Kind::Empty;
            warning.text = TranslateFormat("%s\tEmpty", FormatMoney(warning.value).CStr());
        }
    } else if (size_t at = view.find(settings.word_full.View());
               !settings.word_full.IsEmpty() && at != std::string_view::npos) {
        warning.kind = LevelWarning::Kind::Full;
        warning.value = ReadAmount(view.substr(0, at));
        warning.text = TranslateFormat("%s\tHigh (FULL)", FormatMoney(warning.value).CStr());
    } else if (size_t at = view.find(settings.word_block.View());
               !settings.word_block.IsEmpty() && at != std::string_view::npos) {
        warning.kind = LevelWarning::Kind::Blocked;
        warning.value = ReadAmount(view.substr(0, at));
        warning.text = TranslateFormat("%s\tHigh (BLOCK)", FormatMoney(warning.value).CStr());
    }
    // Text with none of the words returns the warning as constructed, and LevelText still stores
    // it.
    return warning;
}

CashGuardTransactions::CashGuardTransactions(CashGuardMessages& messages, const CashGuardSettings& settings,
                                             std::function<void(const String& text)> ask_error)
    : messages_(messages), settings_(settings), ask_error_(std::move(ask_error)) {}

// Asking for the state already held does nothing, so no command is sent twice; code that needs the
// command again calls the message layer itself.
void CashGuardTransactions::SetState(State state) {
    if (state == state_) return;
    state_ = state;
    Entry();
}

void CashGuardTransactions::SendOpen() {
    // Seconds since local midnight: 32700 gives 9 hours and 5 minutes.
    const int64_t seconds = LocalTimeSeconds() % 86400;
    messages_.Open(cashier_, employee_, static_cast<int>(seconds / 3600),
                   static_cast<int>(seconds / 60 % 60));
}

void CashGuardTransactions::Entry() {
    Log(LogCategory::Device, 1, "State: %s, Event: Entry", StateName(state_));
    switch (state_) {
        case State::Close:
            messages_.Close();
            break;
        case State::Open:
            SendOpen();
            break;
        case State::AskPayout:
            // to_pay_out_ must be set before this state is entered, which is why TakeInserted
            // comes before SetState.
            messages_.AskPayout(to_pay_out_);
            break;
        case State::Payout:
            // Entering Payout sends nothing. The next status from the machine triggers the payout
            // in OnStatus, after the inserted amount has been compared once more.
            payout_sent_ = false;
            break;
        case State::CancelAll:
            messages_.CancelAll();
            break;
        case State::Error:
            if (ask_error_) ask_error_(error_text_);
            break;
    }
}

// Without a restart the request fails first, with the money still held named in its result. With
// one it stays pending and can go on when a later status leads out of Error. The restart command
// goes out in both cases.
void CashGuardTransactions::AnswerError(bool restart) {
    if (!restart) Finish(CashResultCode::Failed, String(), 0, 0, Held());
    messages_.Restart();
}

void CashGuardTransactions::Restart() {
    Log(LogCategory::Debug, 1, "Initializing HL layer...");
    inserted_ = received_ = to_pay_out_ = 0;
    payout_sent_ = false;
    cancel_pending_ = false;
    // Set directly instead of through SetState, so that no entry command is made just before the
    // message layer is emptied.
    state_ = settings_.always_logged_in && state_ != State::Close ? State::Open : State::Close;
    messages_.Reset();
    // Must follow the reset, which would wipe the open command. OpenRequest acts only from Close,
    // so a machine kept in Open gets no new open command here.
    if (settings_.always_logged_in) OpenRequest();
}

// The new request becomes the current one and the flags of the previous one are cleared, so that
// an older status cannot pass for an answer to it. The index in current_ stays valid because
// requests are removed only where current_ is cleared too.
void CashGuardTransactions::CreateRequest(Kind kind, int32_t operation_id, int32_t process, double amount,
                                          CashResultCallback callback) {
    pending_.push_back(
        {kind, process, CashCents(amount), employee_, cashier_, operation_id, std::move(callback)});
    current_ = pending_.size() - 1;
    request_ticks_ = GetTicks();
    payout_sent_ = false;
    cancel_pending_ = false;
    status_seen_ = false;
    unheard_ = false;
}

// Answers the current request and any other with the same operation id. With no current request, a
// message is shown as a warning instead, and an empty one is dropped.
void CashGuardTransactions::Finish(CashResultCode code, const String& message, double paid, double change,
                                   int32_t held_cents, bool outcome_unknown) {
    if (!current_) {
        if (!message.IsEmpty()) QueueWarning(Translate(message.CStr()));
        return;
    }
    CashResult result{code, paid, change, String(Translate(message.CStr()))};
    if (code != CashResultCode::Done) {
        // A result other than Done reports no amounts; money the machine still holds is named in
        // the text.
        result.paid = result.change = 0;
        result.message = WithHeldMoney(result.message, held_cents);
        result.outcome_unknown = outcome_unknown;
    }
    // The outcome is noted before any callback runs. An unknown outcome, or a failure with nothing
    // held, notes nothing.
    if (note_outcome_) {
        DeviceMoneyOutcome outcome;
        outcome.text = result.message;
        if (code == CashResultCode::Done) {
            outcome.answer = DeviceMoneyOutcome::Answer::Approved;
            outcome.taken = paid;
            outcome.returned = change;
            note_outcome_(outcome);
        } else if (held_cents > 0 && !outcome_unknown) {
            // Nothing was taken for the sale, but the machine still holds the money put in.
            outcome.answer = DeviceMoneyOutcome::Answer::Refused;
            outcome.taken = CentsToMoney(held_cents);
            note_outcome_(outcome);
        }
    }
    // Copied first, because the entry it comes from is moved out below.
    const int32_t id = pending_[*current_].operation_id;
    current_.reset();
    // The answered requests leave pending_ before their callbacks run, so a callback may start a
    // new request without disturbing this loop or finding the old one still current.
    std::vector<Request> answered;
    for (size_t i = 0; i < pending_.size();) {
        if (pending_[i].operation_id == id) {
            answered.push_back(std::move(pending_[i]));
            pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (Request& request : answered)
        if (request.callback) request.callback(result);
}

// Unlike Finish, this runs no callbacks: the dropped requests get no answer.
void CashGuardTransactions::DropRequests() {
    pending_.clear();
    current_.reset();
}

bool CashGuardTransactions::ReopenNeeded() const { return last_status_ticks_ + kReopenTicks < GetTicks(); }

// Only records what is to be settled; the next status ends it or starts the hand-back, and a
// time-out ends it as unknown. A second settling, or one without a callback, is refused with
// false.
bool CashGuardTransactions::Settle(DeviceMoneySettled settled) {
    if (settle_ || !settled) return false;
    Log(LogCategory::Device, 1, "CashGuard: asking what the machine holds of an unfinished sale");
    settle_ = Settling{{std::move(settled)}};
    // A sale that ended unheard never had its payout sent, so an empty machine later means refused
    // and not unknown. The flag serves one settling and is then cleared.
    settle_->nothing_paid_out = unheard_;
    unheard_ = false;
    return true;
}

// Reads the current request, so it has to be built before Finish clears it.
String CashGuardTransactions::NotRespondingText() const {
    return String::Format("%s|%s", Translate(kNotResponding),
                          TranslateFormat("Check CashGuard for money put in for the %s asked for.",
                                          FormatMoney(CentsToMoney(pending_[*current_].cents)).CStr())
                              .CStr());
}

void CashGuardTransactions::FinishUnheard() {
    // Set before Finish, whose callbacks may already ask for the settling that reads it.
    unheard_ = true;
    Finish(CashResultCode::Failed, NotRespondingText(), 0, 0, 0, true);
}

void CashGuardTransactions::EndSettle(DeviceMoneyOutcome::Answer answer, const char* text) {
    EndUnfinishedSale(settle_, "CashGuard", answer, text);
}

// In Close the request is stored and the machine opened; in Open it is only stored, and a status
// showing enough money moves it on.
void CashGuardTransactions::SaleRequest(int32_t operation_id, int32_t process, double amount,
                                        CashResultCallback callback) {
    Log(LogCategory::Device, 1, "State: %s, Event: SaleRequest", StateName(state_));
    // Money still inside from before the restart must not count into this sale.
    if (settle_) {
        if (callback)
            callback({CashResultCode::Failed, 0, 0,
                      String(Translate("CashGuard is busy with another operation"))});
        return;
    }
    if (state_ == State::Close) {
        CreateRequest(Kind::Sale, operation_id, process, amount, std::move(callback));
        SetState(State::Open);
        return;
    }
    if (state_ != State::Open) return;
    if (ReopenNeeded()) SendOpen();
    // A request still running, or money inside a machine that is not always logged in, fails both
    // the old request and the new one. On a machine that is always logged in, money inserted
    // before the sale was asked counts towards it.
    if (current_ || (inserted_ > 0 && !settings_.always_logged_in)) {
        Finish(
            CashResultCode::Failed,
            String("The CashGuard was already open, so it will be closed to cancel some pending transaction. "
                   "Try again."),
            0, 0);
        if (inserted_ > 0)
            SetState(State::CancelAll);
        else if (!settings_.always_logged_in)
            SetState(State::Close);
        // The new request was never stored, so Finish cannot reach it and its callback is run
        // here. Its text is empty because Finish has just shown the reason.
        if (callback) callback({CashResultCode::Failed, 0, 0, String()});
        return;
    }
    CreateRequest(Kind::Sale, operation_id, process, amount, std::move(callback));
}

// Money goes out, so there is no insertion to wait for: the next open status without an error
// leads straight to the payout check, whatever is inserted.
void CashGuardTransactions::PaymentRequest(int32_t operation_id, int32_t process, double amount,
                                           CashResultCallback callback) {
    Log(LogCategory::Device, 1, "State: %s, Event: PaymentRequest", StateName(state_));
    if (settle_) {
        if (callback)
            callback({CashResultCode::Failed, 0, 0,
                      String(Translate("CashGuard is busy with another operation"))});
        return;
    }
    if (state_ == State::Close) {
        CreateRequest(Kind::Payment, operation_id, process, amount, std::move(callback));
        SetState(State::Open);
        return;
    }
    if (state_ != State::Open) return;
    if (ReopenNeeded()) SendOpen();
    CreateRequest(Kind::Payment, operation_id, process, amount, std::move(callback));
}

void CashGuardTransactions::CancelRequest(int32_t operation_id) {
    Log(LogCategory::Device, 1, "State: %s, Event: CancelRequest", StateName(state_));
    // A cancel for any operation but the running one is ignored.
    if (!current_ || pending_[*current_].operation_id != operation_id) return;
    switch (state_) {
        case State::Open:
        case State::Error:
            // With money inserted the cancel is answered once the machine has given it back, so
            // that a silent machine is reported with the amount it holds.
            if (inserted_ > 0) {
                cancel_pending_ = true;
                SetState(State::CancelAll);
                break;
            }
            // Nothing is inside, so there is no hand-back to wait for and the cancel is answered
            // at once.
            Finish(CashResultCode::Cancelled, String(), 0, 0);
            if (!settings_.always_logged_in) SetState(State::Close);
            break;
        case State::Close:
            // A machine that closed under a running request sends nothing more for it.
            Finish(CashResultCode::Cancelled, String(), 0, 0, Held());
            break;
        default:
            break;  // the payout runs; cancelling now could pay twice
    }
}

void CashGuardTransactions::CloseRequest() {
    Log(LogCategory::Device, 1, "State: %s, Event: CloseRequest", StateName(state_));
    // Money inside is handed back before the machine is closed.
    if (state_ == State::Open) SetState(inserted_ > 0 ? State::CancelAll : State::Close);
}

void CashGuardTransactions::OpenRequest() {
    Log(LogCategory::Device, 1, "State: %s, Event: OpenRequest", StateName(state_));
    if (state_ == State::Close) SetState(State::Open);
}

// For a sale of 1250 with 2000 inserted, received_ becomes 2000 and to_pay_out_ 750; a payment of
// 1250 gives 0 and 1250. Callers first make sure that a sale is covered, or the change would be
// negative. received_ is also the mark against which later statuses show that more money was
// counted.
void CashGuardTransactions::TakeInserted() {
    const Request& request = pending_[*current_];
    if (request.kind == Kind::Payment) {
        received_ = 0;
        to_pay_out_ = request.cents;
    } else {
        received_ = inserted_;
        to_pay_out_ = inserted_ - request.cents;
    }
}

void CashGuardTransactions::OnStatus(const CashGuardStatus& status) {
    Log(LogCategory::Debug, 1, "OnStatus callback called");
    Log(LogCategory::Device, 1, "State: %s, Event: Status", StateName(state_));
    // Stored in every state, even with no request, because cancelling, closing and time-outs
    // decide by the last amount seen.
    inserted_ = status.amount;
    last_status_ticks_ = GetTicks();
    if (current_) status_seen_ = true;
    const bool in_error = status.error == 2;
    // The money handed back ends the settling in whatever state the machine's closing left.
    if (settle_ && settle_->handing_back && !current_ && status.amount == 0)
        EndSettle(DeviceMoneyOutcome::Answer::Refused, "Money inserted and given back by CashGuard");
    if (settle_ && !current_ && !settle_->handing_back) {
        // An empty machine proves a refusal only if no payout had been sent; otherwise the money
        // may have been kept or paid out, and the answer is unknown.
        if (status.amount <= 0) {
            EndSettle(settle_->nothing_paid_out ? DeviceMoneyOutcome::Answer::Refused
                                                : DeviceMoneyOutcome::Answer::Unknown,
                      "CashGuard holds no money of the operation");
        } else {
            // What went in before the restart goes back to whoever stands at the machine now, at once.
            settle_->taken = status.amount;
            // Set before the state changes, so that later statuses wait for the amount to reach 0
            // instead of starting the hand-back again.
            settle_->handing_back = true;
            SetState(State::CancelAll);
            return;
        }
    }
    switch (state_) {
        case State::Close:
            // The machine can open without a request; following it keeps the state in step.
            if (status.open == 1 || status.open == 2) SetState(State::Open);
            if (in_error) SetState(State::Error);
            break;
        case State::Open:
            if (status.open == 0) {
                // With both digits set the state passes through Close and ends in Error, so the
                // close command is set as well.
                SetState(State::Close);
                if (in_error) SetState(State::Error);
                break;
            }
            if (in_error) {
                SetState(State::Error);
                break;
            }
            if (!current_) break;
            // A sale of 1250 waits here at 1000 and moves on at 1250 or more. Exact money takes
            // the same path, with a check and a payout of 0.
            if (!IsSale() || pending_[*current_].cents <= inserted_) {
                TakeInserted();
                SetState(State::AskPayout);
            }
            break;
        case State::AskPayout:
            // An error in the same status overrides the closing, so Error is the state that
            // remains.
            if (status.open == 0) SetState(State::Close);
            if (in_error) {
                SetState(State::Error);
                break;
            }
            // More money counted now is asked for again once the check under way is answered, so
            // that each payout answer belongs to one check.
            break;
        case State::Payout:
            if (status.open == 0) SetState(State::Close);
            if (in_error) {
                SetState(State::Error);
                break;
            }
            // The closing above may already have left Payout. payout_sent_ keeps repeated statuses
            // from sending the payout a second time.
            if (state_ != State::Payout || !current_ || payout_sent_) break;
            // Less money than the price goes back to waiting for more.
            if (IsSale() && pending_[*current_].cents > inserted_) {
                SetState(State::Open);
                break;
            }
            // The amount changed after the check, so the new change has to be checked before any
            // is paid.
            if (IsSale() && inserted_ != received_) {
                TakeInserted();
                state_ = State::Open;  // entering ASK_PAYOUT again sends the new amount
                SetState(State::AskPayout);
                break;
            }
            messages_.Payout(to_pay_out_, received_);
            // From here on a time-out of a sale has an unknown outcome, as the change may have
            // gone out.
            payout_sent_ = true;
            break;
        case State::CancelAll:
            // The cancel is answered only when the machine reports nothing left inside.
            if (cancel_pending_ && status.amount == 0) {
                cancel_pending_ = false;
                Finish(CashResultCode::Cancelled, String(), 0, 0);
            }
            // A closed machine ends the hand-back whatever it holds. An open one must first show
            // an amount of 0, then it stays open if always logged in and is closed otherwise.
            if (status.open == 0)
                SetState(State::Close);
            else if ((status.open == 1 || status.open == 2) && status.error != 1 && status.amount == 0)
                SetState(settings_.always_logged_in ? State::Open : State::Close);
            if (in_error) SetState(State::Error);
            // The mark lasts while the hand-back runs and is dropped once that ends, so it cannot
            // silence a later time-out.
            if (state_ != State::CancelAll) gave_up_holding_ = false;
            break;
        case State::Error:
            // Error is left only by a status without the error digit 2. The request was not
            // finished, so it can continue once the machine is open again.
            if (in_error) break;
            if (status.open == 0)
                SetState(State::Close);
            else if (status.open == 1 || status.open == 2)
                SetState(State::Open);
            break;
    }
}

void CashGuardTransactions::ErrorReport(const CashGuardMessage& message) {
    // Stored first, because entering Error passes this text to the operator.
    error_text_ = CashGuardErrorText(message.text);
    SetState(State::Error);
}

void CashGuardTransactions::LevelText(const CashGuardMessage& message) {
    const std::string_view text = message.text.View();
    if (text.starts_with("BO/") || text.starts_with("CR/")) return;
    // During a hand-back this text is not a level warning and is left out of the list.
    if (state_ == State::CancelAll && text.find("PAY ERR") != std::string_view::npos) return;
    levels_.push_back(ParseLevelText(message.text, settings_));
    last_level_ticks_ = GetTicks();
}

void CashGuardTransactions::OnMessage(const CashGuardMessage& message) {
    Log(LogCategory::Debug, 1, "OnMessage callback called");
    Log(LogCategory::Device, 1, "State: %s, Event: Message", StateName(state_));
    const bool error_report = message.kind == 2;
    if (state_ == State::Error) {
        // SetState would ignore a second Error, so a further report is put to the operator
        // directly. Other messages are dropped in this state.
        if (error_report && ask_error_) ask_error_(CashGuardErrorText(message.text));
        return;
    }
    if (error_report) {
        ErrorReport(message);
        return;
    }
    // Levels are taken in the resting state, which is Open when always logged in and Close
    // otherwise, and during a hand-back. Elsewhere the text is ignored.
    const bool takes_levels = (state_ == State::Open && settings_.always_logged_in) ||
                              (state_ == State::Close && !settings_.always_logged_in) ||
                              state_ == State::CancelAll;
    if (takes_levels) LevelText(message);
}

void CashGuardTransactions::OnPayout(const CashGuardPayoutStatus& payout) {
    Log(LogCategory::Debug, 1, "OnPayout callback called");
    Log(LogCategory::Device, 1, "State: %s, Event: Payout", StateName(state_));
    if (state_ == State::AskPayout) {
        last_payout_result_ = payout.result;
        // The machine cannot pay the amount: the request fails and the money inserted is handed
        // back.
        if (payout.result != 0) {
            Finish(CashResultCode::Failed, String(kNotEnoughCash), 0, 0);
            SetState(State::CancelAll);
        } else if (current_) {
            // Statuses that came during the check only updated inserted_, so the amounts are
            // compared again before going on.
            if (IsSale() && pending_[*current_].cents > inserted_) {
                SetState(State::Open);
            } else if (IsSale() && inserted_ != received_) {
                // Money counted while the check ran: check the new change before paying it.
                TakeInserted();
                // Sent directly, since the state is already AskPayout and SetState would do
                // nothing.
                messages_.AskPayout(to_pay_out_);
            } else {
                SetState(State::Payout);
            }
        }
    } else if (state_ == State::Payout) {
        // Before the payout is sent, an answer belongs to an earlier payout check.
        if (!payout_sent_) return;
        last_payout_result_ = payout.result;
        // Both digits are needed: accepted but not paid out counts as a failure.
        if (payout.result == 0 && payout.done == 1) {
            // A sale of 1250 paid with 2000 reports 2000 cents paid and 750 change; a payment of
            // 1250 reports 0 paid and 1250 as change.
            Finish(CashResultCode::Done, String(), CentsToMoney(received_), CentsToMoney(to_pay_out_));
            SetState(settings_.always_logged_in ? State::Open : State::Close);
        } else {
            Finish(CashResultCode::Failed, String(kNotEnoughCash), 0, 0);
            SetState(State::CancelAll);
        }
    }
}

void CashGuardTransactions::CheckSilence() {
    if (state_ != State::Open || !current_) return;
    if (messages_.Pending() != CashGuardMessages::Command::None) return;  // its own time-out runs
    // The later of the two times counts, so a status from long before the request does not make it
    // overdue at once.
    const int64_t since = std::max(last_status_ticks_, request_ticks_);
    // A waiting sale is never ended here: the open command is sent again, and if that gets no
    // reply its own time-out leads to OnTimeout.
    if (IsSale()) {
        // The guest may take a while, but the machine reports its status on its own meanwhile.
        if (since + kReopenTicks < GetTicks()) SendOpen();
        return;
    }
    if (since + settings_.timeout_seconds * kTicksPerSecond >= GetTicks()) return;
    // A payment needs no guest, so silence for the whole reply time ends it as if a command had
    // timed out.
    OnTimeout();
}

void CashGuardTransactions::OnTimeout() {
    Log(LogCategory::Debug, 1, "OnTimeout callback called");
    Log(LogCategory::Device, 1, "State: %s, Event: Timeout", StateName(state_));
    // A sale the machine stopped answering may hold money: the result names the amount last
    // seen, and before the payout went out E4 asks the machine to hand it back.
    const bool holding = IsSale() && !payout_sent_ && inserted_ > 0;
    // Nothing heard since the sale was asked: the guest may have put money in all the same.
    // A sale whose last status showed nothing inside is no better known: money may have gone in
    // since.
    const bool unheard = IsSale() && !payout_sent_ && (!status_seen_ || inserted_ <= 0);
    // A machine that does not answer leaves the settling unknown. The flags above were worked out
    // first, as finishing and restarting change the values they rest on.
    if (settle_) EndSettle(DeviceMoneyOutcome::Answer::Unknown, kNotResponding);
    // A sale's text names the amount asked for, and the money held when there is some.
    auto fail = [&] {
        // Both flags can be set, when money was already inside and no status has come since the
        // sale was asked. The result is then unknown, and the money is still asked back below.
        if (unheard)
            FinishUnheard();
        else if (holding)
            Finish(CashResultCode::Failed, NotRespondingText(), 0, 0, Held());
        else
            Finish(CashResultCode::Failed, String(kNotResponding), 0, 0, Held());
    };
    switch (state_) {
        case State::Close:
            fail();
            break;
        case State::Open:
        case State::AskPayout:
            fail();
            if (holding) {
                // Marks that the held money has been told with the result, so a hand-back that
                // also goes unanswered is not reported again.
                gave_up_holding_ = true;
                SetState(State::CancelAll);
                break;
            }
            // If the machine is not always logged in, the restart already sets Close and the next
            // line does nothing. Otherwise it leaves Open, and the next line sends the close
            // command.
            if (state_ == State::Open) Restart();
            SetState(State::Close);
            break;
        case State::Payout:
            if (IsSale() && payout_sent_) {
                // The change may or may not have been paid: what the machine last showed is named.
                const String text = String::Format(
                    "%s|%s", Translate(kNotResponding),
                    UnknownOutcomeText("CashGuard", pending_[*current_].cents, inserted_).CStr());
                Finish(CashResultCode::Failed, text, 0, 0, 0, true);
            } else {
                Finish(CashResultCode::Failed, String(kNotResponding), 0, 0, Held());
            }
            SetState(State::Close);
            break;
        case State::CancelAll:
            // The give-back asked after a time-out was told with that result.
            if (current_ || !gave_up_holding_) fail();
            gave_up_holding_ = false;
            SetState(State::Close);
            break;
        case State::Error:
            // The question to the operator is still open, so the request stays pending until it is
            // answered or a status leads out of Error.
            break;
    }
}
