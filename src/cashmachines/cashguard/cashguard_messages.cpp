/*
 * Keeps one command at a time in command_ and text_, queues it on the link from Poll and holds it
 * until the machine sends a known message or the reply time runs out. Receive ends that wait, cuts
 * the message into fields and raises the matching event, whose handler may set the next command at
 * once. Poll must run regularly, as commands are queued and time-outs noticed only there.
 */
#include "cashmachines/cashguard/cashguard_messages.h"

#include <algorithm>
#include <utility>

#include "foundation/log/log.h"
#include "foundation/time/clocks.h"

// "a00012500" read at offset 1 with width 8 gives 12500. A field beyond the message's end reads 0,
// one cut short by it is read from what is there, and one of blanks only, or with a blank after
// its digits, reads -1.
int32_t CashGuardField(std::string_view message, int offset, int width) {
    if (offset >= static_cast<int>(message.size())) return 0;
    std::string_view field = message.substr(offset, width);
    size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    if (i == field.size()) return field.empty() ? 0 : -1;
    int64_t value = 0;
    for (; i < field.size(); ++i) {
        if (field[i] < '0' || field[i] > '9') return -1;
        value = value * 10 + (field[i] - '0');
    }
    return static_cast<int32_t>(value);
}

namespace {

constexpr int kPrInit = 0;
constexpr int kPrIdle = 1;
constexpr int kIntInit = 0;
constexpr int kIntIdle = 1;
constexpr int kIntWaitReply = 2;
constexpr int kIntTimeout = 3;

constexpr const char* kPrBanners[] = {
    "***  ML::PR_INIT                ***", "***  ML::PR_IDLE                ***",
    "***  ML::PR_VERIFY              ***", "***  ML::PR_OPEN_CASH_CHANGER   ***",
    "***  ML::PR_CLOSE_CASH_CHANGER  ***", "***  ML::PR_ASK_PAYOUT          ***",
    "***  ML::PR_PAYOUT              ***", "***  ML::PR_KEY_COMMAND         ***",
    "***  ML::PR_ENABLE_CASH_INPUT   ***", "***  ML::PR_DISABLE_CASH_INPUT  ***",
    "***  ML::PR_DEPOSIT             ***", "***  ML::PR_DISPENSE            ***",
};
constexpr const char* kIntBanners[] = {
    "***  ML::INT_INIT        ***",
    "***  ML::INT_IDLE        ***",
    "***  ML::INT_WAIT_REPLY  ***",
    "***  ML::INT_TIMEOUT     ***",
};

// A command of code c is carried out in PR state c + 1.
int PrStateOf(CashGuardMessages::Command command) { return static_cast<int>(command) + 1; }

}  // namespace

CashGuardMessages::CashGuardMessages(CashGuardDataLink& link, CashGuardEvents events)
    : link_(link), events_(std::move(events)) {
    TracePr(kPrInit);
    TraceInt(kIntInit);
}

void CashGuardMessages::TracePr(int state) {
    if (state == pr_state_) return;
    pr_state_ = state;
    Log(LogCategory::Device, 2, "%s", kPrBanners[state]);
}

void CashGuardMessages::TraceInt(int state) {
    if (state == int_state_) return;
    int_state_ = state;
    Log(LogCategory::Device, 3, "%s", kIntBanners[state]);
}

// Only the latest command is kept, both in next_ during a wait and in command_ before Poll has
// queued it: a Close followed by an Open before the next poll sends just the Open.
void CashGuardMessages::Set(Command command, String text) {
    if (waiting_) {
        next_ = std::make_pair(command, std::move(text));
        return;
    }
    command_ = command;
    text_ = std::move(text);
}

// Cashier 3 and employee 112 at 09:05 give "A03120905", as only the last two digits of each number
// fit.
void CashGuardMessages::Open(int cashier, int employee, int hour, int minute) {
    // No cashier or employee (a negative number) is sent as 00: the fields are two digits.
    Set(Command::Open, String::Format("A%02d%02d%02d%02d", std::max(cashier, 0) % 100,
                                      std::max(employee, 0) % 100, hour, minute));
}
void CashGuardMessages::Close() { Set(Command::Close, String("B")); }
void CashGuardMessages::AskPayout(int32_t cents) { Set(Command::AskPayout, String::Format("D%08d", cents)); }
// Paying out 750 of 2000 received gives "F0000075000002000".
void CashGuardMessages::Payout(int32_t cents, int32_t received_cents) {
    Set(Command::Payout, String::Format("F%08d%08d", cents, received_cents));
}
void CashGuardMessages::Restart() { Set(Command::Control, String("E3")); }
void CashGuardMessages::CancelAll() { Set(Command::Control, String("E4")); }

void CashGuardMessages::Reset() {
    Log(LogCategory::Debug, 1, "Initializing ML layer...");
    link_.Reset();
    command_ = Command::None;
    text_ = String();
    next_.reset();
    waiting_ = false;
    replied_ = false;
    TracePr(kPrIdle);
    TraceInt(kIntIdle);
}

void CashGuardMessages::EndWait() {
    TracePr(kPrIdle);
    TraceInt(kIntIdle);
    waiting_ = false;
    replied_ = false;
    command_ = Command::None;
    // The parked command only becomes the current one here; the next Poll queues it.
    if (next_) {
        command_ = next_->first;
        text_ = std::move(next_->second);
        next_.reset();
    }
}

void CashGuardMessages::Poll() {
    if (command_ == Command::None) {
        TracePr(kPrIdle);
        if (events_.idle) events_.idle();
        return;
    }
    if (!waiting_) {
        TracePr(PrStateOf(command_));
        TraceInt(kIntIdle);
        link_.Queue(text_);
        // The reply time starts at queueing, so it includes the wait for the line.
        sent_ticks_ = GetTicks();
        waiting_ = true;
        replied_ = false;
        TraceInt(kIntWaitReply);
        return;
    }
    if (replied_) {
        EndWait();
        return;
    }
    if (sent_ticks_ + timeout_seconds_ * kTicksPerSecond < GetTicks()) {
        TraceInt(kIntTimeout);
        // A command given up must not reach the machine later, and the one parked behind it goes
        // too, so EndWait leaves nothing pending.
        link_.ClearQueue();
        next_.reset();
        EndWait();
        // Raised last, because the handler may set a new command, which must find the wait already
        // over.
        if (events_.timeout) events_.timeout();
    }
}

void CashGuardMessages::Receive(const String& message) {
    Log(LogCategory::Device, 1, "%s [%d]: |%s|", "<--", message.Length(), message.CStr());
    const std::string_view text = message.View();
    if (text.empty() || (text[0] != 'a' && text[0] != 'b' && text[0] != 'c' && text[0] != 'x')) {
        Log(LogCategory::Device, 1, "WARN: unknow message was received (len %u): %s",
            static_cast<unsigned>(text.size()), message.CStr());
        return;
    }
    // Any message ends the wait for the command last sent. A command still queued for the line
    // has not reached the machine, so what the machine says meanwhile cannot answer it.
    if (waiting_ && link_.Queued() == 0) EndWait();
    // The wait is over before the handlers run, so a command they set becomes current at once and
    // replaces one EndWait has just moved up from next_.
    switch (text[0]) {
        // "a0000125001" reads as amount 1250, error 0 and open 1.
        case 'a':
            if (events_.status)
                events_.status(
                    {CashGuardField(text, 1, 8), CashGuardField(text, 9, 1), CashGuardField(text, 10, 1)});
            break;
        case 'b': {
            // The text starts at byte 11; the size test keeps substr from throwing on a shorter
            // message.
            CashGuardMessage parsed{CashGuardField(text, 1, 8), CashGuardField(text, 9, 1),
                                    CashGuardField(text, 10, 1),
                                    String(text.size() > 11 ? text.substr(11, 16) : std::string_view())};
            if (events_.message) events_.message(parsed);
            break;
        }
        case 'c':
            if (events_.payout)
                events_.payout(
                    {CashGuardField(text, 1, 8), CashGuardField(text, 9, 1), CashGuardField(text, 10, 1)});
            break;
        default:
            break;  // the verify message only ends a wait
    }
}
