// The two Daruma models: FS-345 asks the printer's status before each receipt and acts on it;
// FS-600 polls its status, inserts the day close and readings the printer asks for, and repeats a
// whole document up to four times.
#include <cmath>

#include "data/site/business_day.h"
#include "devices/links/device_connection.h"
#include "drivers/fiscal/fiscal_protocols.h"
#include "foundation/log/log.h"
#include "foundation/time/clocks.h"

namespace {

constexpr char kEsc = '\x1B';
// Closes the variable-length text fields of the FS-600 commands, which are cut to a maximum but
// not padded.
constexpr char kFieldEnd = '\xFF';

// The tolerance absorbs rounding noise: 3.0000001 counts as whole, 2.999 does not.
bool IsWhole(double quantity) { return std::fabs(quantity - std::round(quantity)) < 0.0000005; }
// Method 0 goes out as 9, which FS-345 sends as the letter 'I' (0x40 + 9) and FS-600 as "09".
int SentMethod(int method) { return method == 0 ? 9 : method; }

// ---- FS-345 ----

class Fs345Protocol final : public FiscalProtocol {
  public:
    using FiscalProtocol::FiscalProtocol;

    // The first three types are also stored in reply_, so they must differ from kAcknowledged and
    // kWaiting.
    static constexpr int kConditionNotReady = 20;
    static constexpr int kConditionOffLine = 21;
    static constexpr int kConditionPaperOut = 22;
    static constexpr int kConditionNoReply = 2;

    // Build is the only state with no exchange under way; jobs still queued do not hold back the
    // close.
    bool ReadyToClose() override { return state_ == State::Build; }

    // Takes one step a call. A job goes from Build through AskStatus and StatusAwaited to
    // NextCommand, which alternates with CommandSent until the commands run out. The status may
    // instead lead to a day close, the end of an open receipt or a refusal.
    void Poll() override {
        // Comes before the switch because a status line can change state_, and the new state is
        // then served in this same call.
        Receive();
        const int64_t now = GetTicks();
        auto& jobs = printer_.Jobs();
        switch (state_) {
            case State::Build:
                if (!jobs.empty()) {
                    // Drops what an earlier attempt left behind, so the queue holds the commands
                    // of this job alone.
                    printer_.Commands().clear();
                    Build(jobs.front());
                    state_ = State::AskStatus;
                }
                break;
            case State::AskStatus:
                printer_.Write(std::string_view("\x1D\xFF", 2));
                state_ = State::StatusAwaited;
                timer_ = now;
                // Set after the write, so that an earlier acknowledgement is not taken for the
                // answer to this request.
                reply_ = kWaiting;
                break;
            case State::StatusAwaited:
            case State::CommandSent:
                if (reply_ == kAcknowledged) {
                    state_ = State::NextCommand;
                } else if (now - timer_ > 910) {
                    // A printer that stays silent is asked again rather than waited for without end.
                    printer_.ReportCondition(kConditionNoReply, true);
                    state_ = State::AskStatus;
                }
                break;
            case State::NextCommand:
                if (!printer_.Commands().empty()) {
                    printer_.Write(printer_.Commands().front());
                    printer_.Commands().pop_front();
                    state_ = State::CommandSent;
                    timer_ = now;
                    reply_ = kWaiting;
                } else {
                    // The job leaves its queue only here, once its commands are used up. A job for
                    // which Build queued nothing also ends here.
                    if (!jobs.empty()) jobs.pop_front();
                    state_ = State::Build;
                }
                break;
            case State::CloseDay:
                // Written directly and not through Commands, so the commands already built for the
                // waiting job stay queued and follow once the status is good.
                printer_.Write(std::string(1, kEsc) + '\xCF');
                state_ = State::Pause;
                timer_ = now;
                break;
            case State::DayCloseAsked:
                printer_.Write(std::string(1, kEsc) + '\xD0' + DayAndClock(CurrentBusinessDay()));
                state_ = State::Pause;
                timer_ = now;
                break;
            case State::EndOpenReceipt:
                printer_.Write(EndOfDocument());
                state_ = State::Pause;
                timer_ = now;
                break;
            case State::Pause:
                // Gives the printer about 20 s for the action just written, then asks for the
                // status again before going on.
                if (now - timer_ > 1820) state_ = State::AskStatus;
                break;
            case State::Refused:
                printer_.Commands().clear();
                // The timer still runs from the status request. The front job was not removed, so
                // Build starts it again from its first command.
                if (now - timer_ > 910) state_ = State::Build;
                break;
        }
    }

  private:
    enum class State : uint8_t {
        Build,           // 0
        StatusAwaited,   // 1
        AskStatus,       // 2
        CommandSent,     // 3
        Pause,           // 4
        NextCommand,     // 5
        CloseDay,        // 6
        DayCloseAsked,   // 7
        EndOpenReceipt,  // 8
        Refused,         // 9
    };
    // Values of reply_ beside the condition types; Poll moves on only when it finds kAcknowledged.
    static constexpr int kAcknowledged = 5;
    static constexpr int kWaiting = 10;

    // Ends the document in Build and also closes a receipt that the status shows as still open.
    static std::string EndOfDocument() {
        return Formatted("%c%cFim de documento%c%c%c", kEsc, 243, '\r', '\n', 255);
    }

    // The byte at position i of the status, 0 past its end.
    uint8_t At(size_t i) const { return i < buffer_.size() ? static_cast<uint8_t>(buffer_[i]) : 0; }

    // Collects bytes up to a carriage return, which is not stored. Bytes beyond 4096 are dropped,
    // but the return still ends the line. Outside StatusAwaited a finished line counts as an
    // acknowledgement whatever it contains.
    void Receive() {
        for (int byte; (byte = printer_.ReadByte()) >= 0;) {
            if (byte != '\r') {
                if (buffer_.size() < 4096) buffer_.push_back(static_cast<char>(byte));
                continue;
            }
            if (state_ == State::StatusAwaited)
                EvaluateStatus();
            else
                reply_ = kAcknowledged;
            buffer_.clear();
        }
    }

    // The tests run in order and the first match decides, so off line and not ready win over a
    // request for a day close. Only the last good branch clears the reported conditions and lets
    // the commands go.
    void EvaluateStatus() {
        // The positions hold hexadecimal digits as text. The mask 0xFB removes the bit worth 4, so
        // '6' compares as '2' and 'F' as 'B'; the four values tested for b6 thus cover every digit
        // whose bit worth 2 is set.
        const uint8_t b1 = At(1), b2 = At(2), b4 = At(4), b6 = At(6) & 0xFB;
        auto in = [](uint8_t c, char a, char z) { return c >= a && c <= z; };
        if (b2 > '7') {
            printer_.ReportCondition(kConditionOffLine, true);
            reply_ = kConditionOffLine;
        } else if (b6 == '2' || b6 == '3' || b6 == 'A' || b6 == 'B') {
            printer_.ReportCondition(kConditionNotReady, true);
            reply_ = kConditionNotReady;
            state_ = State::Refused;
        } else if (in(b4, '4', '7') || in(b4, 'C', 'F')) {
            state_ = State::EndOpenReceipt;
        } else if ((b2 & 0xFB) == '2' || (b2 & 0xFB) == '3') {
            state_ = State::DayCloseAsked;
        } else if (in(b2, '0', '3') || in(b2, '8', 'B')) {
            state_ = State::CloseDay;
        } else if (b1 == '0' || b1 == '2' || b1 == '8' || b1 == 'A') {
            printer_.ClearConditions();
            reply_ = kAcknowledged;
        } else {
            printer_.ReportCondition(kConditionPaperOut, true);
            reply_ = kConditionPaperOut;
            state_ = State::Refused;
        }
    }

    void Queue(std::string command) { printer_.Commands().push_back(std::move(command)); }

    // Only queues the commands; Poll writes them one at a time as replies arrive. Kinds other than
    // a day close or a document queue nothing.
    void Build(const FiscalJob& job) {
        if (job.kind == FiscalJob::Kind::DayClose) {
            Queue(std::string(1, kEsc) + '\xD0' + DayAndClock(CurrentBusinessDay()));
            return;
        }
        if (job.kind != FiscalJob::Kind::Document || !job.document) return;
        const FiscalDocument& document = *job.document;
        Queue(std::string(1, kEsc) + '\xC8');
        // When one rate covers the document, items go out with rate 0 and the rate is sent once
        // after them, so it is not applied twice.
        const std::optional<double> uniform = document.UniformDiscountRate();
        for (const FiscalItem& item : document.items) {
            if (!item.IsPriced() || !document.table_exists || !item.product_found) continue;
            const double rate = uniform ? 0 : item.DiscountRate();
            // The command carries whole units: any other quantity goes as one unit of quantity x price.
            const bool whole = IsWhole(item.quantity);
            // For example, 1.5 at 4.00 becomes one unit at 6.00, while 3 at 2.00 stays three units
            // at 2.00.
            const double price = whole ? item.base_price : item.base_price * item.quantity;
            const std::string quantity = Formatted("%lld", whole ? std::llround(item.quantity) : 1LL);
            const std::string code = Formatted("%d", item.product_code);
            const std::string name = AsciiField(item.product_name);
            const std::string tax = item.tiva_found ? item.TaxIdentifier("") : std::string("TA");
            // The widths both pad and cut, so a long code or name cannot shift the fields behind
            // it.
            Queue(Formatted("%c%c%2.2s%6.6s0000%04lld%09lld%5.5s%-16.16s", kEsc, 202, tax.c_str(),
                            code.c_str(), static_cast<long long>(Hundredths(rate)),
                            static_cast<long long>(TruncatedHundredths(price)), quantity.c_str(),
                            name.c_str()));
        }
        // Sent for every document, with rate 0 when there is no uniform discount.
        Queue(Formatted("%c%c0%04lld000000000000", kEsc, 241,
                        static_cast<long long>(uniform ? Hundredths(*uniform) : 0)));
        auto payment = [&](const FiscalPayment& p) {
            Queue(Formatted("%c%c%c%012lld%s%c", kEsc, 242, 0x40 + SentMethod(p.method),
                            static_cast<long long>(TruncatedHundredths(p.value)), "", 255));
        };
        // Mode 1 sends the first payment whatever its value; the other modes send each payment
        // above zero.
        if (document.payment_mode == 1) {
            if (!document.payments.empty()) payment(document.payments[0]);
        } else {
            for (const FiscalPayment& p : document.payments)
                if (p.value > 0) payment(p);
        }
        if (document.HasClient())
            Queue(Formatted("%c%c%-42.42s%-42.42s%-42.42s%-42.42s%-10.10s%-32.32s%-42.42s", kEsc, 201,
                            AsciiField(document.client_name).c_str(), " ", " ", " ",
                            "CPF/CNPJ: ", AsciiField(document.client_tax_number).c_str(), " "));
        Queue(EndOfDocument());
    }

    State state_ = State::Build;
    int64_t timer_ = 0;
    int reply_ = kAcknowledged;
    std::string buffer_;
};

// ---- FS-600 ----

class Fs600Protocol final : public FiscalProtocol {
  public:
    using FiscalProtocol::FiscalProtocol;

    // Only an unacknowledged command holds back the close; a pending status query does not.
    bool ReadyToClose() override { return state_ != State::CommandSent; }

    // The front job is the one removed when its last command is acknowledged, so a reading put
    // before it would be removed in its place.
    void Reading() override {
        FiscalJob job;
        job.kind = FiscalJob::Kind::Reading;
        job.attempts = FiscalJob::kUnlimitedAttempts;
        auto& jobs = printer_.Jobs();
        // Behind the job in progress.
        jobs.insert(jobs.empty() ? jobs.begin() : jobs.begin() + 1, std::move(job));
    }

    // Each round starts from Idle with a status query. Status then chooses which job runs, and
    // CommandSent sends its commands one by one before returning to Idle. Frames and drawer
    // requests are handled first, whatever the state.
    void Poll() override {
        Receive();
        ServeDrawers();
        const int64_t now = MonotonicMillis();
        switch (state_) {
            case State::Reset:
                Enter(State::Idle, now);
                break;
            case State::Idle:
                // Pulses go out only in Idle, so they do not cut into a status or command
                // exchange. Requests from both ports are met by one write.
                if (drawer_requests_ != 0) {
                    printer_.Write(std::string(1, kEsc) + "p000");
                    drawer_requests_ = 0;
                } else if (now - since_ > (printer_.Jobs().empty() ? 20000 : 4000)) {
                    printer_.Write(std::string_view("\x1D\x06", 2));
                    // An old frame left here would be read as the answer to the new query.
                    frame_.clear();
                    Enter(State::StatusSent, now);
                }
                break;
            case State::StatusSent:
                Status(now);
                break;
            case State::CommandSent:
                if (Acknowledged()) {
                    frame_.clear();
                    // The command stays at the front until now because Acknowledged compares the
                    // reply with its code.
                    printer_.Commands().pop_front();
                    if (!printer_.Commands().empty()) {
                        WriteFront();
                        Enter(State::CommandSent, now);
                    } else {
                        if (!printer_.Jobs().empty()) printer_.Jobs().pop_front();
                        Enter(State::Idle, now);
                    }
                } else if (now - since_ > 10000) {
                    // Clears the commands but keeps the job, which RunFront later builds again
                    // from its start.
                    Offline(now);
                }
                break;
        }
    }

  private:
    enum class State : uint8_t { Reset, Idle, StatusSent, CommandSent };

    void Enter(State state, int64_t now) {
        if (state == State::Reset) {
            receiving_ = false;
            frame_.clear();
            indexes_.ClearAll();
        }
        state_ = state;
        // Restarted even when the state stays the same, so each command of a document has its own
        // 10 s.
        since_ = now;
    }

    void Raise(int index) {
        if (indexes_.Raise(index)) printer_.ReportIndex(index);
    }
    void ClearIndex(int index) { indexes_.Clear(index); }

    void Offline(int64_t now) {
        Raise(kPrinterOffLine);
        printer_.Commands().clear();
        Enter(State::Idle, now);
    }

    void Receive() {
        for (int byte; (byte = printer_.ReadByte()) >= 0;) {
            if (!receiving_) {
                // Bytes outside a frame are skipped. The colon itself is stored, so it is position
                // 0 of the frame.
                if (byte != ':') continue;
                receiving_ = true;
                partial_.clear();
            }
            if (byte == '\r') {
                frame_ = partial_;
                receiving_ = false;
                return;  // one frame a poll
            }
            if (partial_.size() < 4096) partial_.push_back(static_cast<char>(byte));
        }
    }

    // Answers a state request (2) at once from the last status, as 0 for closed or 1 for open. An
    // open request (1) is only noted as a bit for its port, and Poll sends it when Idle.
    void ServeDrawers() {
        for (int port = 0; port < 2; ++port) {
            DeviceLinkEnd* drawer = printer_.DrawerLink(port);
            if (!drawer) continue;
            for (int byte; (byte = drawer->ReadByte()) >= 0;) {
                if (byte == 2) {
                    const uint8_t state = drawer_closed_ ? 0 : 1;
                    drawer->Write(std::span<const uint8_t>(&state, 1));
                } else if (byte == 1) {
                    drawer_requests_ |= 1u << port;
                }
            }
        }
    }

    // Nibble k of a status frame (':' is position 0), or -1 when the frame is no status.
    int Nibble(int k) const {
        if (frame_.size() != 15 || frame_[0] != ':') return -1;
        const char c = frame_[static_cast<size_t>(k)];
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    // A status is a colon and 14 hexadecimal digits; a frame of another length or content is
    // ignored and the wait goes on.
    bool IsStatusFrame() const {
        if (frame_.size() != 15 || frame_[0] != ':') return false;
        for (int k = 1; k < 15; ++k)
            if (Nibble(k) < 0) return false;
        return true;
    }

    // The order of the tests sets the priority: off line, the day close, the printer's own
    // request, then the queued jobs.
    void Status(int64_t now) {
        if (!IsStatusFrame()) {
            if (now - since_ > 10000) Offline(now);
            return;
        }
        const int n3 = Nibble(3), n4 = Nibble(4), n5 = Nibble(5), n6 = Nibble(6), n7 = Nibble(7);
        // Cleared only after the digits are read, and before RunFront writes, so that this frame
        // cannot be matched against the new command.
        frame_.clear();
        drawer_closed_ = (n5 & 8) != 0;
        if (n6 & 2) {
            Offline(now);
            return;
        }
        ClearIndex(kPrinterOffLine);
        auto& jobs = printer_.Jobs();
        if (n4 & 4) {
            // The printer asks for its day close: the one queued goes first, else a new one.
            auto z = std::find_if(jobs.begin(), jobs.end(),
                                  [](const FiscalJob& job) { return job.kind == FiscalJob::Kind::DayClose; });
            FiscalJob job;
            // A queued day close is moved and keeps its own day and attempts, so the printer's
            // request does not add a second one.
            if (z != jobs.end()) {
                job = std::move(*z);
                jobs.erase(z);
            } else {
                job.kind = FiscalJob::Kind::DayClose;
                job.attempts = FiscalJob::kUnlimitedAttempts;
                job.day = CurrentBusinessDay();
            }
            day_close_pending_ = true;
            jobs.push_front(std::move(job));
            RunFront(now);
        } else if (n3 & 3) {
            // Comes before the test for an empty queue, so the request is served even when no job
            // waits.
            if (n7 & 2) {
                FiscalJob job;
                job.kind = FiscalJob::Kind::PrinterRequest;
                job.attempts = FiscalJob::kUnlimitedAttempts;
                jobs.push_front(std::move(job));
                RunFront(now);
                return;
            }
            day_close_pending_ = false;
            if (jobs.empty()) {
                Enter(State::Idle, now);
            } else if (n4 & 8) {
                // The job stays queued and is tried again after the next status query.
                Raise(kPrinterNotReady);
                printer_.Commands().clear();
                Enter(State::Idle, now);
            } else {
                ClearIndex(kPrinterNotReady);
                ClearIndex(kPrinterOffLine);
                RunFront(now);
            }
        } else {
            // With neither low bit of n3 set, a reading goes ahead of whatever is waiting.
            FiscalJob job;
            job.kind = FiscalJob::Kind::Reading;
            job.attempts = FiscalJob::kUnlimitedAttempts;
            jobs.push_front(std::move(job));
            RunFront(now);
        }
    }

    // Each run of a limited job uses one attempt, counted before anything is written: with 4
    // attempts it runs four times, and the fifth call drops it.
    void RunFront(int64_t now) {
        auto& commands = printer_.Commands();
        commands.clear();
        auto& jobs = printer_.Jobs();
        if (jobs.empty()) {
            Enter(State::Idle, now);
            return;
        }
        FiscalJob& job = jobs.front();
        bool may_run = true;
        if (job.attempts != FiscalJob::kUnlimitedAttempts) {
            if (job.attempts <= 0)
                may_run = false;
            else
                --job.attempts;
        }
        if (may_run) Build(job);
        // Empty either because the attempts are used up or because the job has nothing to send.
        // Only a document out of attempts is announced as dropped.
        if (commands.empty()) {
            if (!may_run && job.kind == FiscalJob::Kind::Document) printer_.AnnounceDroppedDocument();
            jobs.pop_front();
            Enter(State::Idle, now);
            return;
        }
        WriteFront();
        Enter(State::CommandSent, now);
    }

    void WriteFront() { printer_.Write(printer_.Commands().front()); }

    // A command text led by FS carries the XOR of all its bytes at its end.
    void Queue(std::string command) {
        if (!command.empty() && command[0] == '\x1C') {
            // For the command 1C 46 D3 the check is 1C ^ 46 = 5A, then 5A ^ D3 = 89.
            uint8_t check = 0;
            for (char c : command) check ^= static_cast<uint8_t>(c);
            command.push_back(static_cast<char>(check));
        }
        printer_.Commands().push_back(std::move(command));
    }

    // The code is the third byte of the command, after FS and 'F'. The reply must carry '0' and
    // "00" and repeat the code, either as a raw byte or as two hexadecimal digits. For 0xD1, a
    // reply with '1' and "19" is accepted as well.
    bool Acknowledged() const {
        const auto& commands = printer_.Commands();
        if (commands.empty() || frame_.size() <= 8 || frame_[0] != ':') return false;
        const auto command = commands.front().size() > 2 ? static_cast<uint8_t>(commands.front()[2]) : 0;
        if (command == 0xD1 && frame_[3] == '1' && frame_.compare(4, 2, "19") == 0) return true;
        if (frame_[3] != '0' || frame_.compare(4, 2, "00") != 0) return false;
        const std::string hex = Formatted("%02X", command);
        return static_cast<uint8_t>(frame_[8]) == command || frame_.compare(8, 2, hex) == 0;
    }

    static std::string Command(uint8_t code) {
        // The literal is split because "\x1CF" would be read as one hexadecimal escape.
        return std::string(
                   "\x1C"
                   "F") +
               static_cast<char>(code);
    }

    void Build(const FiscalJob& job) {
        switch (job.kind) {
            case FiscalJob::Kind::Reading:
                Queue(Command(0xEB) + '0');
                return;
            case FiscalJob::Kind::DayClose:
                // Uses the day stored in the job, not the day on which the command is built.
                Queue(Command(0xEA) + DayAndClock(job.day));
                return;
            case FiscalJob::Kind::PrinterRequest:
                Queue(Command(0xD3));
                return;
            case FiscalJob::Kind::Document:
                break;
        }
        if (!job.document) return;
        const FiscalDocument& document = *job.document;
        const std::string field(1, kFieldEnd);
        Queue(Formatted("%s%.20s%s%.30s%s%.79s%s", Command(0xC8).c_str(),
                        AsciiField(document.client_tax_number).c_str(), field.c_str(),
                        AsciiField(document.client_name).c_str(), field.c_str(),
                        AsciiField(document.client_address).c_str(), field.c_str()));
        const std::optional<double> uniform = document.UniformDiscountRate();
        int64_t net_total = 0;
        for (const FiscalItem& item : document.items) {
            if (!document.table_exists || !item.product_found) continue;
            const double rate = uniform ? 0 : item.DiscountRate();
            const std::string tax = item.tiva_found ? item.TaxIdentifier("") : std::string("17");
            const int64_t price = TruncatedHundredths(item.base_price);
            const int64_t quantity = Thousandths(item.quantity);
            const int64_t rate100 = Hundredths(rate);
            if (quantity <= 0 || price <= 0) continue;
            // Price is in hundredths and quantity in thousandths: 250 x 1500 / 1000 = 375. A rate
            // of 10% is 1000, which takes off 37 and leaves 338.
            int64_t net = price * quantity / 1000;
            net -= net * rate100 / 10000;
            net_total += net;
            const std::string unit = AsciiField(item.unit);
            const std::string name = AsciiField(item.product_name);
            // The rate field has four digits, so 100% (10000) does not fit, and the other form
            // sends the net amount instead. Both forms fill 14 characters here, which keeps the
            // following fields in place.
            if (rate100 <= 9999)
                Queue(Formatted("%s%2.2s%07lld%08lld0%04lld000000015%014d%3.3s%-15.15s%s",
                                Command(0xC9).c_str(), tax.c_str(), static_cast<long long>(quantity),
                                static_cast<long long>(price), static_cast<long long>(rate100),
                                item.order_code, unit.c_str(), name.c_str(), field.c_str()));
            else
                Queue(Formatted("%s%2.2s%07lld%08lld1%011lld15%014d%3.3s%-15.15s%s", Command(0xC9).c_str(),
                                tax.c_str(), static_cast<long long>(quantity), static_cast<long long>(price),
                                static_cast<long long>(net), item.order_code, unit.c_str(), name.c_str(),
                                field.c_str()));
        }
        const int64_t uniform100 = uniform ? Hundredths(*uniform) : 0;
        Queue(Formatted("%s0%04lld00000000", Command(0xCE).c_str(), static_cast<long long>(uniform100)));
        // Computed from the same truncated item amounts, so that the payments can be compared with
        // it in whole hundredths.
        const int64_t to_pay = net_total - net_total * uniform100 / 10000;
        std::vector<FiscalPayment> payments;
        int64_t paid = 0;
        for (const FiscalPayment& p : document.payments)
            if (p.value > -0.000001) {
                payments.push_back(p);
                paid += Hundredths(p.value);
            }
        for (size_t i = 0; i < payments.size(); ++i) {
            int64_t amount = Hundredths(payments[i].value);
            // If the payments fall short, the last goes out as 0: with 1000 due and payments of
            // 300 and 200, the amounts sent are 300 and 0.
            if (paid < to_pay && i + 1 == payments.size()) amount = 0;
            Queue(Formatted("%s%02d%012lld%s%s", Command(0xD1).c_str(), SentMethod(payments[i].method),
                            static_cast<long long>(amount), "", field.c_str()));
        }
        // Follows the listed payments in every document, and is the only payment command when
        // there are none.
        Queue(Formatted("%s%02d%012lld%s%s", Command(0xD1).c_str(), 1, 0LL, "", field.c_str()));
        std::string lines;
        for (const std::string& line : document.text_lines) lines += AsciiField(line) + '\n';
        // The joined lines are cut to 619 characters, so longer text loses its end.
        Queue(Formatted("%s0%.619s%s", Command(0xD2).c_str(), lines.c_str(), field.c_str()));
    }

    State state_ = State::Reset;
    int64_t since_ = 0;
    bool receiving_ = false;
    std::string partial_;
    // The last complete frame, kept until Poll or Status uses and clears it or a newer one
    // replaces it.
    std::string frame_;
    AnnouncedSet indexes_;
    unsigned drawer_requests_ = 0;
    // Starts false, so drawers are told "open" until the first status arrives.
    bool drawer_closed_ = false;
    bool day_close_pending_ = false;
};

}  // namespace

// The protocol classes are local to this source, so other code creates them through these two
// functions and sees only the base class.
std::unique_ptr<FiscalProtocol> MakeFs345Protocol(LegalPrinter& printer) {
    return std::make_unique<Fs345Protocol>(printer);
}
std::unique_ptr<FiscalProtocol> MakeFs600Protocol(LegalPrinter& printer) {
    return std::make_unique<Fs600Protocol>(printer);
}
