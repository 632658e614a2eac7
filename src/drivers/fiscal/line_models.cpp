// The four simple line protocols: Bematech, the KX family (Sweda micropos, Sweda Labor, ICS),
// Sarema Record and Fasy. Each takes at most one job per poll and turns it into commands.
#include <algorithm>
#include <cmath>
#include <limits>

#include "data/catalogue/payment_records.h"
#include "data/tables/table.h"
#include "devices/links/device_connection.h"
#include "drivers/fiscal/fiscal_protocols.h"
#include "foundation/log/log.h"
#include "foundation/time/clocks.h"

namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kEot = 0x04;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kCr = 0x0D;
constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kNak = 0x15;

constexpr int kConditionPaperOut = 1;
constexpr int kConditionNoReply = 2;
constexpr int kConditionLowPaper = 4;

bool IsWhole(double quantity) { return std::fabs(quantity - std::round(quantity)) < 0.0000005; }

// The payment method as the printers number it: 0 is sent as 9.
int SentMethod(int method) { return method == 0 ? 9 : method; }

// The tax code of an item, or the previous item's when it has none (the KX, Sarema and Fasy rule).
int RunningTax(const FiscalItem& item, int& previous) {
    if (item.tax_code) previous = *item.tax_code;
    return previous;
}

class LineProtocol : public FiscalProtocol {
  public:
    using FiscalProtocol::FiscalProtocol;

  protected:
    // The front job, taken off the queue, or nullopt.
    std::optional<FiscalJob> TakeJob() {
        auto& jobs = printer_.Jobs();
        if (jobs.empty()) return std::nullopt;
        FiscalJob job = std::move(jobs.front());
        jobs.pop_front();
        return job;
    }
    void Queue(std::string command) { printer_.Commands().push_back(std::move(command)); }
    // Writes the front command and drops it; false when none waits.
    bool WriteFront() {
        auto& commands = printer_.Commands();
        if (commands.empty()) return false;
        Log(LogCategory::Debug, 1, "Fiscal: send to printer: %s", commands.front().c_str());
        printer_.Write(commands.front());
        commands.pop_front();
        return true;
    }
};

// ---- Bematech ----

class BematechProtocol final : public LineProtocol {
  public:
    using LineProtocol::LineProtocol;

    void Start() override {
        std::string names = "I";
        for (int method = 2; method <= 8; ++method)
            names += Formatted("%-16.16s", MethodName(method).c_str());
        Send(names);
        waiting_ = 0;
        last_change_ = GetTicks();
    }
    void Reading() override { Send(std::string(1, '\x06')); }
    bool ReadyToClose() override { return true; }

    void Poll() override {
        // Any byte from the drawer opens it.
        if (DeviceLinkEnd* drawer = printer_.DrawerLink(0))
            while (drawer->ReadByte() >= 0) Send(std::string("\x16\xF0", 2));
        ReadReply();
        const int before = waiting_;
        const int64_t now = GetTicks();
        if (waiting_ == 0) {
            if (!printer_.Jobs().empty() || now - last_change_ > 455) {
                Send(std::string(1, '\x13'));
                complete_ = false;
                waiting_ = 1;
            }
        } else if (complete_) {
            printer_.ReportCondition(kConditionNoReply, false);
            if (!(status1_ & 0x80)) {
                if (auto job = TakeJob()) Translate(*job);
            }
            waiting_ = 0;
        } else if (now - last_change_ > 1365) {
            printer_.ReportCondition(kConditionNoReply, true);
            waiting_ = 0;
        }
        if (waiting_ != before) last_change_ = now;
    }

  private:
    static std::string MethodName(int method);

    // Frames the command and writes it at once.
    void Send(std::string_view command) {
        WireWriter frame;
        frame.U8(kStx);
        frame.U16(static_cast<uint16_t>(command.size() + 3));
        frame.U8(kEsc);
        frame.Text(command);
        uint32_t sum = kEsc;
        for (char c : command) sum += static_cast<uint8_t>(c);
        frame.U16(static_cast<uint16_t>(sum & 0xFFFF));
        frame.Text("      ");
        printer_.Write(frame.AsText());
    }

    void ReadReply() {
        for (int byte; (byte = printer_.ReadByte()) >= 0;) {
            if (reply_state_ == 0) {
                if (byte == kAck) reply_state_ = 1;
            } else if (reply_state_ == 1) {
                status1_ = static_cast<uint8_t>(byte);
                reply_state_ = 2;
            } else {
                status2_ = static_cast<uint8_t>(byte);
                complete_ = true;
                printer_.ReportCondition(kConditionPaperOut, (status1_ & 0x80) != 0);
                printer_.ReportCondition(kConditionLowPaper, (status1_ & 0x40) != 0);
                reply_state_ = 0;
            }
        }
    }

    void Translate(const FiscalJob& job) {
        if (job.kind == FiscalJob::Kind::DayClose) {
            Send(std::string(1, '\x05'));
            return;
        }
        if (job.kind != FiscalJob::Kind::Document || !job.document) return;
        const FiscalDocument& document = *job.document;
        Send(std::string(1, '\0'));
        const std::optional<double> uniform = document.UniformDiscountRate();
        bool priced = false;
        for (const FiscalItem& item : document.items) {
            if (!item.IsPriced()) continue;
            priced = true;
            const double rate = uniform ? 0 : item.DiscountRate();
            if (document.table_exists && item.product_found && item.tiva_found)
                Send(Formatted("\t%-13d%-29.29s%2.2s%07lld%08lld%04lld", item.order_code,
                               PlainField(item.product_name).c_str(), item.TaxIdentifier("01").c_str(),
                               static_cast<long long>(Thousandths(item.quantity)),
                               static_cast<long long>(Hundredths(item.base_price)),
                               static_cast<long long>(Hundredths(rate))));
            else
                Send(Formatted("\t%-13d%-29.29s%2.2s%07lld%08lld%04lld", item.request_code,
                               PlainField(item.description).c_str(), "01",
                               static_cast<long long>(Thousandths(item.quantity)),
                               static_cast<long long>(Hundredths(item.base_price)),
                               static_cast<long long>(Hundredths(rate))));
        }
        Send(Formatted(" D%04lld", static_cast<long long>(uniform ? Hundredths(*uniform) : 0)));
        if (document.payment_mode == 1) {
            int method = !priced                     ? 1
                         : document.payments.empty() ? 9
                                                     : SentMethod(document.payments[0].method);
            Send(Formatted(
                "H%02d%014lld", method,
                static_cast<long long>(Hundredths(std::max(document.net_total, document.tendered)))));
        } else {
            for (const FiscalPayment& payment : document.payments)
                if (payment.value > 0)
                    Send(Formatted("H%02d%014lld", SentMethod(payment.method),
                                   static_cast<long long>(Hundredths(payment.value))));
        }
        Send(std::string("\"Obrigado, volte sempre!\r\n\xFF"));
    }

    int waiting_ = 0;
    int64_t last_change_ = 0;
    int reply_state_ = 0;
    uint8_t status1_ = 0;
    uint8_t status2_ = 0;
    bool complete_ = false;
};

std::string BematechProtocol::MethodName(int method) {
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    if (!methods) return std::string();
    auto record = methods->GetByCode<PaymentMethodRecord>(method);
    if (!record) return std::string();
    return PlainField(std::string_view(record->name, strnlen(record->name, sizeof record->name)));
}

// ---- The KX family ----

// ICS prints only 7-bit text and a few of its own characters: bytes from 0x80 up are replaced.
constexpr uint8_t kIcsCharacters[128] = {
    0x43, 0x55, 0x45, 0x41, 0x41, 0x48, 0x43, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x20, 0x41, 0x8A,
    0x45, 0x8E, 0x45, 0x4F, 0x4F, 0x4F, 0x55, 0x55, 0x41, 0x4F, 0x55, 0x87, 0x45, 0x5A, 0x48, 0x87,
    0x41, 0x49, 0x4F, 0x55, 0x4E, 0x4E, 0x20, 0x8D, 0x50, 0x8E, 0x8E, 0x54, 0x59, 0x8B, 0x58, 0x8C,
    0x41, 0x42, 0x85, 0x86, 0x45, 0x41, 0x41, 0x41, 0x5A, 0x87, 0x49, 0x4B, 0x88, 0x4D, 0x4E, 0x89,
    0x50, 0x54, 0x59, 0x8B, 0x58, 0x8C, 0x41, 0x41, 0x4F, 0x42, 0x85, 0x4F, 0x41, 0x45, 0x48, 0x49,
    0x47, 0x4F, 0x45, 0x45, 0x45, 0x49, 0x49, 0x49, 0x49, 0x49, 0x4F, 0x49, 0x20, 0x20, 0x53, 0x4E,
    0x4F, 0x42, 0x4F, 0x4F, 0x4F, 0x4F, 0x4D, 0x59, 0x59, 0x55, 0x55, 0x55, 0x48, 0x49, 0x4F, 0x59,
    0x47, 0x4B, 0x88, 0x4D, 0x49, 0x53, 0x4F, 0x8A, 0x89, 0x4F, 0x41, 0x45, 0x4F, 0x49, 0x53, 0x59,
};

std::string IcsText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 0x80) c = static_cast<char>(kIcsCharacters[byte - 0x80]);
    }
    return out;
}

class KxProtocol final : public LineProtocol {
  public:
    using LineProtocol::LineProtocol;

    void Start() override {
        Queue("KXCL");
        waiting_ = false;
        last_send_ = GetTicks();
    }
    bool ReadyToClose() override { return !waiting_; }

    void Poll() override {
        ReadReply();
        if (!waiting_ && !printer_.Commands().empty()) {
            unanswered_ = printer_.Commands().front();
            WriteFront();
            last_send_ = GetTicks();
            waiting_ = true;
        }
        if (auto job = TakeJob()) Translate(*job);
        if (waiting_ && GetTicks() - last_send_ > 910) {
            // A silent printer gets the same command again until it answers, so that what follows
            // is never written into the void.
            printer_.ReportCondition(kConditionNoReply, true);
            Log(LogCategory::Debug, 1, "Fiscal: send to printer again: %s", unanswered_.c_str());
            printer_.Write(unanswered_);
            last_send_ = GetTicks();
        }
    }

  private:
    void Queue(std::string command) {
        Log(LogCategory::Debug, 1, "Fiscal: sweda new message added: %s", command.c_str());
        command.push_back('\r');
        LineProtocol::Queue(std::move(command));
    }

    void ReadReply() {
        for (int byte; (byte = printer_.ReadByte()) >= 0;) {
            reply_.push_back(static_cast<char>(byte));
            if (reply_.size() > 4096) reply_.erase(0, reply_.size() - 4096);
            if (byte == kCr && reply_.size() >= 2 &&
                static_cast<uint8_t>(reply_[reply_.size() - 2]) == kEot) {
                Log(LogCategory::Debug, 1, "Fiscal: sweda micropos send: %s", reply_.c_str());
                last_send_ = GetTicks();
                waiting_ = false;
                if (reply_.rfind("DE", 0) == 0) {
                    printer_.ClearConditions();
                } else {
                    // A number past what an int holds stays at the largest: an unknown condition.
                    int64_t number = 0;
                    for (size_t i = 2; i < reply_.size() && reply_[i] >= '0' && reply_[i] <= '9'; ++i)
                        number = std::min<int64_t>(number * 10 + (reply_[i] - '0'),
                                                   std::numeric_limits<int>::max());
                    printer_.ReportCondition(static_cast<int>(number), true);
                }
                reply_.clear();
                return;  // one reply a poll
            }
        }
    }

    void Translate(const FiscalJob& job) {
        if (job.kind != FiscalJob::Kind::Document || !job.document) return;
        const FiscalDocument& document = *job.document;
        const FiscalModel model = printer_.Model();
        Queue("KXCL");
        int tax = 0;
        int sent = 0;
        int64_t discount_total = 0;
        for (const FiscalItem& item : document.items) {
            if (item.ValueCents() < 1) continue;
            const int item_tax = RunningTax(item, tax);
            discount_total += std::llround(item.quantity * 100 * (item.discount + item.offer));
            ++sent;
            std::string name = item.product_found ? PlainField(item.product_name) : std::string();
            if (model == FiscalModel::Ics) name = IcsText(name);
            // The quantity command takes whole units: any other quantity goes as one unit of
            // quantity x price, so that the printer's total is the document's.
            int64_t price = Hundredths(item.base_price);
            if (IsWhole(item.quantity)) {
                const auto units = static_cast<long long>(std::llround(item.quantity));
                if (units > 1) Queue(Formatted("KX%lld* ", units));
            } else {
                price = Hundredths(item.base_price * item.quantity);
            }
            Queue(Formatted("KX%lldR%d%.17s", static_cast<long long>(price), item_tax, name.c_str()));
        }
        if (sent == 0) return;
        Queue("KXST");
        if (discount_total > 0) {
            Queue("KX- ");
            Queue(Formatted("KX%lldGE", static_cast<long long>(discount_total)));
        }
        if (model == FiscalModel::SwedaLabor && !document.client_tax_number.empty())
            Queue(Formatted("KXFC%s", PlainField(document.client_tax_number).c_str()));
        if (document.payment_mode == 1) {
            const int method = document.payments.empty() ? 9 : SentMethod(document.payments[0].method);
            Queue(Formatted("KX%lldT%d", static_cast<long long>(Hundredths(document.tendered)), method + 1));
        } else {
            for (const FiscalPayment& payment : document.payments)
                if (payment.value > 0)
                    Queue(Formatted("KX%lldT%d", static_cast<long long>(Hundredths(payment.value)),
                                    SentMethod(payment.method) + 1));
        }
    }

    bool waiting_ = false;
    int64_t last_send_ = 0;
    std::string unanswered_;
    std::string reply_;
};

// ---- Sarema Record ----

std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

class SaremaProtocol final : public LineProtocol {
  public:
    using LineProtocol::LineProtocol;

    void Start() override {
        Queue("K");
        last_send_ = GetTicks();
    }

    void Poll() override {
        for (int byte; (byte = printer_.ReadByte()) >= 0;) {
            if (byte > 0xF0) {
                printer_.ReportCondition(kConditionPaperOut, true);
                break;
            }
            printer_.ClearConditions();
        }
        if (!printer_.Commands().empty() && GetTicks() - last_send_ > 40) {
            WriteFront();
            last_send_ = GetTicks();
        }
        if (auto job = TakeJob()) Translate(*job);
    }

  private:
    void Translate(const FiscalJob& job) {
        if (job.kind != FiscalJob::Kind::Document || !job.document) return;
        const FiscalDocument& document = *job.document;
        Queue("K");
        int tax = 0;
        int64_t discount_total = 0;
        for (const FiscalItem& item : document.items) {
            if (item.ValueCents() < 1) continue;
            discount_total += std::llround(item.quantity * 100 * (item.discount + item.offer));
            const int item_tax = RunningTax(item, tax);
            const std::string name =
                item.product_found ? Upper(PlainField(item.product_name)) : std::string();
            if (item.quantity >= 2) {
                Queue(Formatted("\"%.20s\"%s*%lldH%dR", name.c_str(), CompactNumber(item.quantity).c_str(),
                                static_cast<long long>(Hundredths(item.base_price)), item_tax));
            } else {
                // Without its quantity form the command carries one unit: one unit of quantity x price.
                const double price =
                    IsWhole(item.quantity) ? item.base_price : item.base_price * item.quantity;
                Queue(Formatted("\"%.20s\"%lldH%dR", name.c_str(), static_cast<long long>(Hundredths(price)),
                                item_tax));
            }
        }
        Queue("=");
        if (discount_total > 0) Queue(Formatted("%lld*4M", static_cast<long long>(discount_total)));
        const std::string tax_number = PlainField(document.client_tax_number);
        if (document.payment_mode != 1) {
            if (!tax_number.empty()) Queue(Formatted("\"%s\"@39F", tax_number.c_str()));
            for (const FiscalPayment& payment : document.payments)
                if (payment.value > 0)
                    Queue(Formatted("%lldH%dT", static_cast<long long>(Hundredths(payment.value)),
                                    SentMethod(payment.method)));
        } else {
            const int method = document.payments.empty() ? 9 : SentMethod(document.payments[0].method);
            const auto tendered = static_cast<long long>(Hundredths(document.tendered));
            if (!tax_number.empty())
                Queue(Formatted("\"%s\"@39F%lldH%dT", tax_number.c_str(), tendered, method));
            else
                Queue(Formatted("%lldH%dT", tendered, method));
        }
    }

    int64_t last_send_ = 0;
};

// ---- Fasy ----

// A number as the key codes of the keyboard that Fasy emulates: 12.50 is 49:50:43:53:48.
std::string FasyKeys(double value) {
    const std::string text = Formatted("%0.2f", value);
    std::string keys;
    for (char c : text) {
        if (!keys.empty()) keys += ':';
        keys += c == '.' ? "43" : Formatted("%d", static_cast<unsigned char>(c));
    }
    return keys;
}

class FasyProtocol final : public LineProtocol {
  public:
    using LineProtocol::LineProtocol;

    // Seconds between enquiries that get no answer, and until the printer counts as silent.
    static constexpr int64_t kEnquiryPause = 91;
    static constexpr int64_t kSilence = 910;

    bool ReadyToClose() override { return state_ != State::MessageSent; }

    void Poll() override {
        for (int byte; (byte = printer_.ReadByte()) >= 0;) {
            buffer_.push_back(static_cast<char>(byte));
            if (buffer_.size() > 250) buffer_.erase(0, buffer_.size() - 250);
        }
        const Reply reply = TakeReply();
        const int64_t now = GetTicks();
        switch (state_) {
            case State::Idle:
                if (!printer_.Commands().empty()) SendEnquiry(now, true);
                break;
            case State::EnquirySent:
                if (reply == Reply::Frame) {
                    printer_.ReportCondition(kConditionNoReply, false);
                    SendFront(now);
                } else if (now - first_enquiry_ > kSilence) {
                    printer_.ReportCondition(kConditionNoReply, true);
                    state_ = State::Idle;
                } else if (now - last_send_ > kEnquiryPause) {
                    SendEnquiry(now, false);
                }
                break;
            case State::MessageSent:
                if (reply == Reply::Refused) {
                    Log(LogCategory::Debug, 1, "Fiscal: Fasy refused a message");
                    printer_.AnnounceDroppedDocument();
                    state_ = State::Idle;
                } else if (reply != Reply::None) {
                    state_ = State::Idle;
                } else if (now - last_send_ > kSilence) {
                    printer_.ReportCondition(kConditionNoReply, true);
                    state_ = State::Idle;
                }
                break;
        }
        if (auto job = TakeJob()) Translate(*job);
    }

  private:
    enum class State : uint8_t { Idle, EnquirySent, MessageSent };
    enum class Reply : uint8_t { None, Acknowledged, Refused, Frame };

    void Queue(std::string command) {
        Log(LogCategory::Debug, 1, "Fiscal: Fasy new message added: %s", command.c_str());
        LineProtocol::Queue(std::move(command));
    }

    void SendEnquiry(int64_t now, bool first) {
        printer_.Write(std::string_view("\x10\xA1\xA1", 3));
        if (first) first_enquiry_ = now;
        last_send_ = now;
        state_ = State::EnquirySent;
    }

    void SendFront(int64_t now) {
        auto& commands = printer_.Commands();
        if (commands.empty()) {
            state_ = State::Idle;
            return;
        }
        const std::string& message = commands.front();
        std::string frame;
        frame.push_back(static_cast<char>(kEot));
        frame.push_back(static_cast<char>(message.size() + 47));
        frame.push_back(static_cast<char>(sequence_));
        frame.push_back('!');
        frame += message;
        frame.push_back(static_cast<char>(kStx));
        uint8_t check = 0;
        for (char c : frame) check ^= static_cast<uint8_t>(c);
        frame.push_back(static_cast<char>((check & 0x7F) + 0x28));
        frame.push_back(static_cast<char>(kEtx));
        sequence_ = sequence_ + 1 >= 0x80 ? ' ' : sequence_ + 1;
        Log(LogCategory::Debug, 1, "Fiscal: send to printer: %s", message.c_str());
        printer_.Write(frame);
        commands.pop_front();
        last_send_ = now;
        state_ = State::MessageSent;
    }

    Reply TakeReply() {
        if (buffer_.empty()) return Reply::None;
        const auto first = static_cast<uint8_t>(buffer_[0]);
        if (first == kAck || first == kNak) {
            buffer_.clear();
            return first == kAck ? Reply::Acknowledged : Reply::Refused;
        }
        size_t start = buffer_.find(static_cast<char>(kEot));
        if (start == std::string::npos) {
            buffer_.clear();
            return Reply::None;
        }
        buffer_.erase(0, start);
        size_t end = buffer_.find(static_cast<char>(kEtx));
        if (end == std::string::npos) return Reply::None;
        buffer_.erase(0, end + 1);
        return Reply::Frame;
    }

    void Translate(const FiscalJob& job) {
        if (job.kind != FiscalJob::Kind::Document || !job.document) return;
        std::string text = "0;#S3";
        int tax = 0;
        for (const FiscalItem& item : job.document->items) {
            if (item.ValueCents() <= 0) continue;
            double unit = std::llround(100 * (item.base_price - item.discount - item.offer)) / 100.0;
            std::string piece;
            if (item.quantity < 2) {
                // Without its quantity form the command carries one unit: one unit of quantity x price.
                if (!IsWhole(item.quantity)) unit = std::llround(100 * unit * item.quantity) / 100.0;
                piece = "0;#S" + FasyKeys(unit);
            } else {
                piece = Formatted("0;#S%s:42:", FasyKeys(item.quantity).c_str()) + FasyKeys(unit);
            }
            if (!text.empty()) text += ';';
            text += piece;
            text += Formatted(":%d", 64 + RunningTax(item, tax));
            text += Formatted(";*3;%%%s;*2", PlainField(item.product_name).c_str());
            if (text.size() > 140) {
                Queue(text);
                text.clear();
            }
        }
        if (!text.empty())
            Queue(text + ";#S101:102");
        else
            Queue("0;#S101:102");
    }

    State state_ = State::Idle;
    int64_t first_enquiry_ = 0;
    int64_t last_send_ = 0;
    int sequence_ = ' ';
    std::string buffer_;
};

}  // namespace

std::unique_ptr<FiscalProtocol> MakeBematechProtocol(LegalPrinter& printer) {
    return std::make_unique<BematechProtocol>(printer);
}
std::unique_ptr<FiscalProtocol> MakeKxProtocol(LegalPrinter& printer) {
    return std::make_unique<KxProtocol>(printer);
}
std::unique_ptr<FiscalProtocol> MakeSaremaProtocol(LegalPrinter& printer) {
    return std::make_unique<SaremaProtocol>(printer);
}
std::unique_ptr<FiscalProtocol> MakeFasyProtocol(LegalPrinter& printer) {
    return std::make_unique<FasyProtocol>(printer);
}
