// EPSON TM-T81 FBII: binary commands of a command word, an extension word and FS-separated fields,
// in frames of STX, a sequence byte, ETX and a four-digit hexadecimal sum. One command at a time;
// a receipt goes in two passes (items up to the subtotal, then payments and the close).
#include <cstdlib>

#include "devices/links/device_connection.h"
#include "drivers/fiscal/fiscal_protocols.h"
#include "foundation/crypto/random.h"
#include "foundation/log/log.h"
#include "foundation/time/clocks.h"

namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kFs = 0x1C;
constexpr int64_t kAnswerTicks = 455;  // 5 s

bool IsEscaped(uint8_t byte) { return byte == 0x02 || byte == 0x03 || (byte >= 0x1A && byte <= 0x1F); }

// One frame being built.
class EpsonFrame {
  public:
    explicit EpsonFrame(uint8_t sequence) {
        bytes_.push_back(kStx);
        bytes_.push_back(sequence);
    }
    void Word(uint16_t word) {
        Escaped(static_cast<uint8_t>(word >> 8));
        Escaped(static_cast<uint8_t>(word));
    }
    void Separator() { bytes_.push_back(kFs); }
    void Field(std::string_view text, size_t max) {
        Separator();
        for (char c : text.substr(0, max)) Escaped(static_cast<uint8_t>(c));
    }
    void Number(long long value, size_t max) { Field(Formatted("%lld", value), max); }
    std::string Finish() {
        bytes_.push_back(kEtx);
        unsigned sum = 0;
        for (uint8_t b : bytes_) sum += b;
        std::string out(bytes_.begin(), bytes_.end());
        return out + Formatted("%04X", sum & 0xFFFF);
    }

  private:
    void Escaped(uint8_t byte) {
        if (IsEscaped(byte)) bytes_.push_back(kEsc);
        bytes_.push_back(byte);
    }
    std::vector<uint8_t> bytes_;
};

// A received reply: its data bytes, each marked when it came escaped.
struct EpsonReply {
    std::vector<std::pair<uint8_t, bool>> data;
    bool busy = false;

    // The fields, split at FS bytes that were not escaped.
    std::vector<std::string> Fields() const {
        std::vector<std::string> fields(1);
        for (auto [byte, escaped] : data) {
            if (byte == kFs && !escaped)
                fields.emplace_back();
            else
                fields.back().push_back(static_cast<char>(byte));
        }
        return fields;
    }
};

class EpsonFiscalLink final : public FiscalProtocol {
  public:
    using FiscalProtocol::FiscalProtocol;
    int DocumentAttempts() const override { return 3; }

    void Start() override {
        uint8_t seed = 0;
        RandomBytes(&seed, 1);
        sequence_ = static_cast<uint8_t>(0x81 + seed % 0x7F);
        state_ = Step::Idle;
        SetReceiving(Receiving::Idle);
        indexes_.ClearAll();
        printer_status_ = fiscal_status_ = return_code_ = 0;
        drawer_requests_ = 0;
        x_requested_ = z_armed_ = z_run_ = z_awaits_status_ = false;
        last_enquiry_ = GetTicks();
    }
    void Reading() override { x_requested_ = true; }
    bool ReadyToClose() override {
        if (z_armed_) {
            z_run_ = true;  // a day close asked for runs before the drivers stop
            return false;
        }
        return state_ == Step::Idle && !z_run_;  // a Z report still due keeps the drivers open
    }

    void Poll() override {
        Receive();
        ServeDrawers();
        Run();
    }
    // Idle, the link waits only for its next status enquiry; a command under way is polled.
    bool NeedsPolling() const override {
        if (state_ != Step::Idle || x_requested_ || z_run_ || drawer_requests_) return true;
        const auto& jobs = printer_.Jobs();
        return !jobs.empty() && jobs.front().kind != FiscalJob::Kind::Document;
    }
    int64_t MillisToNextStep() const override { return MillisUntilTicks(last_enquiry_ + EnquiryPause() + 1); }

  private:
    enum class Step : uint8_t {
        Idle = 0,
        Status = 2,
        CloseFiscalDay = 4,
        Receipt = 5,
        DayCheck = 6,
        Unblock = 7,
        Drawer = 9,
        ZReport = 10,
        Payments = 11,
        XReport = 12,
    };
    enum class Exchanged : uint8_t { Busy, Failed, Replied };
    // Where the receiver is in a frame: nothing yet (a lone ACK or NAK is a whole answer), the
    // sequence byte after STX, the data, the data of a busy frame, the byte after ESC, and the four
    // hexadecimal digits of the sum.
    enum class Receiving : uint8_t {
        Idle = 0,
        Sequence = 1,
        Data = 2,
        BusyData = 3,
        Escaped = 4,
        SumDigit1 = 5,
        SumDigit2 = 6,
        SumDigit3 = 7,
        SumDigit4 = 8,
    };
    // One command's exchange: its frame to send, the ACK awaited, then the reply awaited.
    enum class Exchanging : uint8_t { Send = 0, AwaitAck = 1, AwaitReply = 2 };

    static const char* StepName(Step step) {
        switch (step) {
            case Step::Idle:
                return "idle";
            case Step::Status:
                return "status";
            case Step::CloseFiscalDay:
                return "close fiscal day";
            case Step::Receipt:
                return "receipt";
            case Step::DayCheck:
                return "day check";
            case Step::Unblock:
                return "unblock";
            case Step::Drawer:
                return "drawer";
            case Step::ZReport:
                return "Z report";
            case Step::Payments:
                return "payments";
            case Step::XReport:
                return "X report";
        }
        return "?";
    }
    static const char* ReceivingName(Receiving state) {
        static constexpr const char* kNames[] = {"idle",        "sequence",    "data",
                                                 "busy data",   "escaped",     "sum digit 1",
                                                 "sum digit 2", "sum digit 3", "sum digit 4"};
        return kNames[static_cast<int>(state)];
    }
    static const char* ExchangingName(Exchanging state) {
        static constexpr const char* kNames[] = {"send", "await ACK", "await reply"};
        return kNames[static_cast<int>(state)];
    }

    void SetReceiving(Receiving next) {
        if (next == receive_) return;
        receive_ = next;
        Log(LogCategory::Device, 4, "Fiscal: EPSON: receiving %s", ReceivingName(next));
    }
    void SetExchanging(Exchanging next) {
        if (next == exchange_) return;
        exchange_ = next;
        Log(LogCategory::Device, 4, "Fiscal: EPSON: exchange %s", ExchangingName(next));
    }

    uint8_t NextSequence() {
        const uint8_t value = sequence_;
        sequence_ = sequence_ == 0xFF ? 0x81 : static_cast<uint8_t>(sequence_ + 1);
        return value;
    }

    std::string Command(uint16_t command, uint16_t extension, const std::vector<std::string>& fields = {},
                        const std::vector<size_t>& limits = {}) {
        EpsonFrame frame(NextSequence());
        frame.Word(command);
        frame.Separator();
        frame.Word(extension);
        for (size_t i = 0; i < fields.size(); ++i)
            frame.Field(fields[i], i < limits.size() ? limits[i] : fields[i].size());
        return frame.Finish();
    }

    void Raise(int index) {
        if (indexes_.Raise(index)) printer_.ReportIndex(index);
    }
    void Clear(int index) { indexes_.Clear(index); }

    // ---- Receiving ----

    void Receive() {
        for (int value; (value = printer_.ReadByte()) >= 0;) {
            const auto byte = static_cast<uint8_t>(value);
            switch (receive_) {
                case Receiving::Idle:
                    if (byte == kAck || byte == kNak) {
                        control_ = byte;
                    } else if (byte == kStx) {
                        partial_ = EpsonReply();
                        sum_ = kStx;
                        SetReceiving(Receiving::Sequence);
                    }
                    break;
                case Receiving::Sequence:
                    sum_ += byte;
                    if (byte == 0x80) {
                        partial_.busy = true;
                        SetReceiving(Receiving::BusyData);
                    } else {
                        SetReceiving(byte > 0x80 ? Receiving::Data : Receiving::Idle);
                    }
                    break;
                case Receiving::Data:
                    sum_ += byte;
                    if (byte == kEtx)
                        SetReceiving(Receiving::SumDigit1);
                    else if (byte == kEsc)
                        SetReceiving(Receiving::Escaped);
                    else
                        partial_.data.emplace_back(byte, false);
                    break;
                case Receiving::BusyData:
                    sum_ += byte;
                    SetReceiving(byte == kEtx ? Receiving::SumDigit1 : Receiving::Idle);
                    break;
                case Receiving::Escaped:
                    sum_ += byte;
                    if (IsEscaped(byte)) {
                        partial_.data.emplace_back(byte, true);
                        SetReceiving(Receiving::Data);
                    } else {
                        SetReceiving(Receiving::Idle);
                    }
                    break;
                case Receiving::SumDigit1:
                case Receiving::SumDigit2:
                case Receiving::SumDigit3:
                case Receiving::SumDigit4:
                    ReceiveSumDigit(byte);
                    break;
            }
        }
    }

    // One hexadecimal digit of the frame's sum; the fourth ends the frame: a wrong sum is refused
    // with NAK, a busy frame only restarts the wait, any other is acknowledged and kept.
    void ReceiveSumDigit(uint8_t byte) {
        const int digit = byte >= '0' && byte <= '9'   ? byte - '0'
                          : byte >= 'A' && byte <= 'F' ? byte - 'A' + 10
                          : byte >= 'a' && byte <= 'f' ? byte - 'a' + 10
                                                       : -1;
        if (digit < 0) {
            SetReceiving(Receiving::Idle);
            return;
        }
        check_ = (receive_ == Receiving::SumDigit1 ? 0 : check_ << 4) | static_cast<unsigned>(digit);
        if (receive_ != Receiving::SumDigit4) {
            SetReceiving(static_cast<Receiving>(static_cast<uint8_t>(receive_) + 1));
            return;
        }
        SetReceiving(Receiving::Idle);
        if ((sum_ & 0xFFFF) != check_) {
            printer_.Write(std::string(1, static_cast<char>(kNak)));
            return;
        }
        if (partial_.busy) {
            busy_seen_ = true;
            return;
        }
        printer_.Write(std::string(1, static_cast<char>(kAck)));
        reply_ = partial_;
        have_reply_ = true;
    }

    // The status words of the last reply; false when its fields do not hold them.
    bool ParseStatus(const EpsonReply& reply) {
        const std::vector<std::string> fields = reply.Fields();
        if (fields.size() < 4 || fields[0].size() < 2 || fields[1].size() < 2 || fields[3].size() < 2)
            return false;
        auto word = [](const std::string& f) {
            return static_cast<uint16_t>((static_cast<uint8_t>(f[0]) << 8) | static_cast<uint8_t>(f[1]));
        };
        printer_status_ = word(fields[0]);
        fiscal_status_ = word(fields[1]);
        return_code_ = word(fields[3]);
        return true;
    }

    // The amount to pay of a subtotal reply (field 6, hundredths).
    std::optional<int64_t> SubtotalAmount(const EpsonReply& reply) const {
        const std::vector<std::string> fields = reply.Fields();
        if (fields.size() < 6) return std::nullopt;
        const std::string& field = fields[5];
        size_t digits = 0;
        while (digits < field.size() && field[digits] >= '0' && field[digits] <= '9') ++digits;
        if (digits == 0 || digits > 15) return std::nullopt;
        return std::strtoll(field.substr(0, digits).c_str(), nullptr, 10);
    }

    // ---- One command's exchange ----

    Exchanged Exchange() {
        const int64_t now = GetTicks();
        if (frames_.empty()) return Exchanged::Failed;
        switch (exchange_) {
            case Exchanging::Send:
                control_ = 0;
                busy_seen_ = false;
                have_reply_ = false;
                printer_.Write(frames_.front());
                SetExchanging(Exchanging::AwaitAck);
                timer_ = now;
                return Exchanged::Busy;
            case Exchanging::AwaitAck:
                if (control_ == kAck) {
                    control_ = 0;
                    SetExchanging(Exchanging::AwaitReply);
                    timer_ = now;
                } else if (control_ == kNak) {
                    SetExchanging(Exchanging::Send);
                } else if (busy_seen_) {
                    busy_seen_ = false;
                    timer_ = now;
                } else if (now - timer_ > kAnswerTicks) {
                    Raise(kPrinterTimeout);
                    SetExchanging(Exchanging::Send);
                    return Exchanged::Failed;
                }
                return Exchanged::Busy;
            case Exchanging::AwaitReply:
                if (have_reply_ && ParseStatus(reply_)) {
                    have_reply_ = false;
                    Clear(kPrinterTimeout);
                    SetExchanging(Exchanging::Send);
                    return Exchanged::Replied;
                }
                have_reply_ = false;
                if (busy_seen_) {
                    busy_seen_ = false;
                    timer_ = now;
                } else if (now - timer_ > kAnswerTicks) {
                    Raise(kPrinterTimeout);
                    SetExchanging(Exchanging::Send);
                    return Exchanged::Failed;
                }
                return Exchanged::Busy;
        }
        return Exchanged::Failed;
    }

    // ---- The command states ----

    // The one setter of the command state: entering a state drops the frames of the last one and
    // builds its own, and its exchange starts from the send.
    void Enter(Step step) {
        if (step != state_) Log(LogCategory::Device, 4, "Fiscal: EPSON: command %s", StepName(step));
        state_ = step;
        SetExchanging(Exchanging::Send);
        frames_.clear();
        switch (step) {
            case Step::Idle:
                break;
            case Step::Status:
                last_enquiry_ = GetTicks();
                frames_.push_back(Command(0x0001, 0));
                break;
            case Step::CloseFiscalDay:
                frames_.push_back(Command(0x0805, 0));
                break;
            case Step::DayCheck:
                frames_.push_back(Command(0x0810, 0));
                break;
            case Step::Unblock:
                frames_.push_back(Command(0x0A18, 0x0008, {""}));
                break;
            case Step::Drawer: {
                const uint16_t drawer = (drawer_requests_ & 1) ? 0 : (drawer_requests_ & 2) ? 1 : 2;
                frames_.push_back(Command(0x0707, drawer));
                break;
            }
            case Step::ZReport:
                frames_.push_back(Command(0x0801, 0, {"", ""}));
                break;
            case Step::XReport:
                frames_.push_back(Command(0x0802, 0));
                break;
            case Step::Receipt:
                BuildReceipt();
                break;
            case Step::Payments:
                BuildPayments();
                break;
        }
    }

    int64_t EnquiryPause() const { return printer_.Jobs().empty() ? 273 : 9; }  // 3 s, 100 ms

    void Run() {
        switch (state_) {
            case Step::Idle:
                RunIdle();
                break;
            case Step::Status:
                RunStatus();
                break;
            case Step::DayCheck:
                RunDayCheck();
                break;
            case Step::Receipt:
            case Step::Payments:
                RunReceiptPass();
                break;
            case Step::ZReport:
                RunZReport();
                break;
            case Step::CloseFiscalDay:
            case Step::Unblock:
            case Step::Drawer:
            case Step::XReport:
                RunPlainCommand();
                break;
        }
    }

    // Idle: a reading, a Z report due, a drawer to open or, after the pause, a status enquiry.
    void RunIdle() {
        auto& jobs = printer_.Jobs();
        // A day close waits, armed, behind the documents before it.
        if (!jobs.empty() && jobs.front().kind != FiscalJob::Kind::Document) {
            if (jobs.front().kind == FiscalJob::Kind::DayClose) z_armed_ = true;
            jobs.pop_front();
        }
        const int64_t pause = EnquiryPause();
        if (x_requested_)
            Enter(Step::XReport);
        else if (z_run_ && !z_awaits_status_)
            Enter(Step::ZReport);
        else if (drawer_requests_)
            Enter(Step::Drawer);
        else if (GetTicks() - last_enquiry_ > pause)
            Enter(Step::Status);
    }

    // The status reply sets the paper and readiness conditions and says what comes next: the
    // unblock of a blocked printer, the check of the fiscal day, or idle.
    void RunStatus() {
        const Exchanged result = Exchange();
        if (result == Exchanged::Busy) return;
        if (result == Exchanged::Failed) {
            Enter(Step::Idle);
            return;
        }
        z_awaits_status_ = false;  // the printer answers again: a Z report still due goes out
        if (return_code_ != 0) Raise(kPrinterNotReady);
        if (printer_status_ & 0x2002) {
            Clear(kPrinterNotReady);
            Raise(kPaperOut);
        } else {
            Clear(kPaperOut);
        }
        if ((printer_status_ & 3) == 1)
            Raise(kLowPaper);
        else
            Clear(kLowPaper);
        if ((fiscal_status_ & 0xF) == 1) {
            Clear(kPrinterNotReady);
            Enter(Step::Unblock);
        } else if ((fiscal_status_ & 0xC000) == 0xC000) {
            Enter(Step::DayCheck);
        } else {
            Raise(kPrinterNotReady);
            Enter(Step::Idle);
        }
    }

    // The fiscal day's answer: close it, run the Z report, or go on with the next document.
    void RunDayCheck() {
        const Exchanged result = Exchange();
        if (result == Exchanged::Busy) return;
        if (result == Exchanged::Failed) {
            Enter(Step::Idle);
            return;
        }
        const auto& jobs = printer_.Jobs();
        const char answer = reply_.data.empty() ? 0 : static_cast<char>(reply_.data.back().first);
        if (answer == '2') {
            Raise(kPrinterNotReady);
            Enter(Step::CloseFiscalDay);
        } else if (answer == '3') {
            Clear(kPrinterNotReady);
            Enter(Step::CloseFiscalDay);
        } else if (answer == '4') {
            Clear(kPrinterNotReady);
            Enter(Step::ZReport);
        } else if (answer == '1') {
            Clear(kPrinterNotReady);
            Enter(!jobs.empty() && jobs.front().kind == FiscalJob::Kind::Document ? Step::Receipt
                                                                                  : Step::Idle);
        } else {
            Enter(Step::Idle);
        }
    }

    // A frame of one of the receipt's two passes: the first ends at the subtotal, whose amount to
    // pay the second pass uses; after the second the document is done.
    void RunReceiptPass() {
        const Exchanged result = Exchange();
        if (result == Exchanged::Busy) return;
        const bool subtotal = frames_.size() == 1 && state_ == Step::Receipt;
        bool passed = result == Exchanged::Replied && (return_code_ == 0 || return_code_ == 0x0A20);
        if (passed && subtotal) {
            const std::optional<int64_t> amount = SubtotalAmount(reply_);
            passed = amount.has_value();
            if (amount) amount_to_pay_ = *amount;
        }
        if (!passed) {
            FailReceipt();
            return;
        }
        frames_.erase(frames_.begin());
        if (!frames_.empty()) return;
        if (state_ == Step::Receipt) {
            Enter(Step::Payments);
            return;
        }
        auto& jobs = printer_.Jobs();
        if (!jobs.empty()) jobs.pop_front();
        Enter(Step::Idle);
    }

    void RunZReport() {
        const Exchanged result = Exchange();
        if (result == Exchanged::Busy) return;
        z_armed_ = false;
        if (result == Exchanged::Failed) {
            // Unanswered, the day may not be closed: the Z report stays due and goes out
            // again once a status enquiry is answered.
            z_run_ = true;
            z_awaits_status_ = true;
        } else {
            z_run_ = false;
            if (return_code_ != 0) Raise(kPrinterNotReady);
        }
        Enter(Step::Idle);
    }

    // A command whose reply only ends it: the fiscal day's close, the unblock, a drawer, a reading.
    void RunPlainCommand() {
        if (Exchange() == Exchanged::Busy) return;
        if (state_ == Step::XReport) x_requested_ = false;
        if (state_ == Step::Drawer) {
            const unsigned bit = (drawer_requests_ & 1) ? 1 : (drawer_requests_ & 2) ? 2 : 4;
            drawer_requests_ &= ~bit;
        }
        Enter(Step::Idle);
    }

    void FailReceipt() {
        auto& jobs = printer_.Jobs();
        if (!jobs.empty()) {
            FiscalJob& job = jobs.front();
            if (--job.attempts <= 0) {
                jobs.pop_front();
                printer_.AnnounceDroppedDocument();
            }
        }
        Enter(Step::Idle);
    }

    void ServeDrawers() {
        for (int port = 0; port < 2; ++port) {
            DeviceLinkEnd* drawer = printer_.DrawerLink(port);
            if (!drawer) continue;
            for (int byte; (byte = drawer->ReadByte()) >= 0;) {
                if (byte == 1) drawer_requests_ |= 1u << port;
                if (byte == 2) {
                    const uint8_t open = (printer_status_ >> 12) & 1;
                    drawer->Write(std::span<const uint8_t>(&open, 1));
                }
            }
        }
    }

    // ---- The receipt's frames ----

    void BuildReceipt() {
        auto& jobs = printer_.Jobs();
        if (jobs.empty() || !jobs.front().document) return;
        const FiscalDocument& document = *jobs.front().document;
        if (!document.client_tax_number.empty())
            frames_.push_back(
                Command(0x0A20, 1,
                        {AsciiField(document.client_tax_number), AsciiField(document.client_name),
                         AsciiField(document.client_address), AsciiField(document.client_address2)},
                        {20, 30, 40, 39}));
        frames_.push_back(Command(0x0A01, 0, {"", ""}));
        const std::optional<double> uniform = document.UniformDiscountRate();
        int64_t net_total = 0;
        for (const FiscalItem& item : document.items) {
            const double rate = uniform || !item.IsPriced() ? 0 : item.DiscountRate();
            std::string tax = document.table_exists && item.product_found ? item.TaxIdentifier("F1") : "F1";
            if (tax.empty()) tax = "F1";
            const int64_t price = TruncatedHundredths(item.base_price);
            const int64_t quantity = Thousandths(item.quantity);
            const int64_t rate100 = Hundredths(rate);
            if (quantity == 0 || price == 0) continue;
            int64_t net = price * quantity / 1000;
            net -= net * rate100 / 10000;
            net_total += net;
            const std::string name = item.product_found ? item.product_name : item.description;
            frames_.push_back(
                Command(0x0A02, 0,
                        {Formatted("%d", item.product_code), AsciiField(name),
                         Formatted("%lld", static_cast<long long>(quantity)), AsciiField(item.unit),
                         Formatted("%lld", static_cast<long long>(price)), tax},
                        {14, 233, 7, 3, 8, 5}));
            if (rate100 >= 10000)
                frames_.push_back(Command(0x0A04, 4, {Formatted("%lld", static_cast<long long>(net))}, {11}));
            else if (rate100 > 0)
                frames_.push_back(
                    Command(0x0A04, 0, {Formatted("%lld", static_cast<long long>(rate100))}, {11}));
        }
        const int64_t global = uniform ? Hundredths(*uniform) : 0;
        if (global >= 10000)
            frames_.push_back(
                Command(0x0A04, 6, {Formatted("%lld", static_cast<long long>(net_total))}, {11}));
        else if (global > 0)
            frames_.push_back(Command(0x0A04, 2, {Formatted("%lld", static_cast<long long>(global))}, {11}));
        frames_.push_back(Command(0x0A03, 0));
    }

    void BuildPayments() {
        auto& jobs = printer_.Jobs();
        if (jobs.empty() || !jobs.front().document) return;
        const FiscalDocument& document = *jobs.front().document;
        std::vector<FiscalPayment> payments;
        int64_t sum = 0;
        for (const FiscalPayment& p : document.payments)
            if (p.value >= -0.000001) {
                payments.push_back(p);
                sum += Hundredths(p.value);
            }
        auto payment = [&](int method, int64_t amount) {
            frames_.push_back(
                Command(0x0A05, 0,
                        {Formatted("%d", method), Formatted("%lld", static_cast<long long>(amount)), "", ""},
                        {2, 13}));
        };
        if (payments.empty()) {
            payment(1, amount_to_pay_);
        } else {
            int64_t running = 0;
            for (size_t i = 0; i < payments.size() && running < amount_to_pay_; ++i) {
                int64_t amount = Hundredths(payments[i].value);
                if (i + 1 == payments.size() && sum < amount_to_pay_) amount += amount_to_pay_ - sum;
                payment(payments[i].method == 0 ? 9 : payments[i].method, amount);
                running += amount;
            }
        }
        if (amount_to_pay_ == 0) return;
        std::vector<std::string> lines;
        for (size_t i = 0; i < 8; ++i)
            lines.push_back(i < document.text_lines.size() ? AsciiField(document.text_lines[i])
                                                           : std::string());
        frames_.push_back(Command(0x0A22, 0, lines, std::vector<size_t>(8, 56)));
        frames_.push_back(Command(0x0A06, 1));
    }

    Step state_ = Step::Idle;
    int64_t last_enquiry_ = 0;
    uint8_t sequence_ = 0x81;
    uint16_t printer_status_ = 0;
    uint16_t fiscal_status_ = 0;
    uint16_t return_code_ = 0;
    std::vector<std::string> frames_;
    bool x_requested_ = false;
    bool z_armed_ = false;
    bool z_run_ = false;
    bool z_awaits_status_ = false;  // the last Z report got no answer
    unsigned drawer_requests_ = 0;
    Exchanging exchange_ = Exchanging::Send;
    int64_t timer_ = 0;
    int64_t amount_to_pay_ = 0;
    AnnouncedSet indexes_;
    // Receiving.
    Receiving receive_ = Receiving::Idle;
    unsigned sum_ = 0;
    unsigned check_ = 0;
    EpsonReply partial_;
    EpsonReply reply_;
    bool have_reply_ = false;
    bool busy_seen_ = false;
    uint8_t control_ = 0;
};

}  // namespace

std::unique_ptr<FiscalProtocol> MakeEpsonProtocol(LegalPrinter& printer) {
    return std::make_unique<EpsonFiscalLink>(printer);
}
