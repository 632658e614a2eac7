// Sweda IF ST200: numbered commands with '|'-separated fields, in frames of STX, a sequence
// character, ETX and a byte sum. Each command is acknowledged and answered by a status that the
// link turns into conditions and messages; a refused command is sent up to four times.
#include <cmath>

#include "devices/links/device_connection.h"
#include "drivers/fiscal/condition_reports.h"
#include "drivers/fiscal/fiscal_protocols.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr const char* kModelName = "Sweda IF ST200";
constexpr ErrorType kPrinterErrorBox = static_cast<ErrorType>(183);

// What each condition the link reports shows: an ERROR_IN_PRINTER index, a message box, or a box
// with the printer's error number. A condition not listed says the printer is not ready.
constexpr ConditionRule kConditions[] = {
    {2, Shown::Index, kPaperOut},
    {3, Shown::Index, kLowPaper},
    {4, Shown::Index, kPrinterOffLine},
    {5, Shown::Index, kPrinterTimeout},
    {6, Shown::Box, 0,
     "Printer Sweda IF ST200 has a configuration error. It does not recognize the vat code. Current "
     "receipt has been canceled"},
    {7, Shown::Box, 0, "Printer Sweda IF ST200 is in passive state."},
    {8, Shown::Box, 0, "Printer Sweda IF ST200 requires a Z Reduction to be done. It will perform one now"},
    {9, Shown::Box, 0, "Printer Sweda IF ST200 is in Technical Intervention Mode."},
    {10, Shown::Box, 0, "Printer Sweda IF ST200 is defective. Please call technical support."},
    {11, Shown::ErrorCode, 0,
     "Printer Sweda IF ST200 gives error code '%d'. Current receipt has been canceled."},
    {12, Shown::Box, 0,
     "Printer Sweda IF ST200 requires quantity to be lower than 10000. Current receipt has been canceled."},
    {13, Shown::Box, 0,
     "Printer Sweda IF ST200 requires item price to be lower than 100.000,00. Current receipt has been "
     "canceled."},
    {14, Shown::Box, 0,
     "Printer Sweda IF ST200 requires receipts to have a total value of at least 0,01. Current receipt "
     "has been canceled."},
};

// A number with ',' for the decimal point.
std::string Decimal(const char* format, double value) {
    std::string text = Formatted(format, value);
    for (char& c : text)
        if (c == '.') c = ',';
    return text;
}

// The identifier when it is one the printer takes, cut to its length; nullopt otherwise.
std::optional<std::string> ValidTax(std::string text) {
    auto digit = [&](size_t i, char low = '0', char high = '9') {
        return i < text.size() && text[i] >= low && text[i] <= high;
    };
    auto is = [&](size_t i, std::string_view set) {
        return i < text.size() && set.find(text[i]) != std::string_view::npos;
    };
    if ((is(0, "0") && digit(1, '1', '9') && is(2, "ST")) ||
        (is(0, "1") && digit(1, '0', '5') && is(2, "ST")))
        return text.substr(0, 3);
    if (is(0, "FIN") && digit(1, '1', '3')) return text.substr(0, 2);
    if (is(0, "FIN") && is(1, "S") && digit(2, '1', '3')) return text.substr(0, 3);
    if (is(0, "ST") && digit(1) && is(2, ",") && digit(3) && digit(4) && is(5, "%")) return text.substr(0, 6);
    if (is(0, "ST") && digit(1) && digit(2) && is(3, ",") && digit(4) && digit(5) && is(6, "%"))
        return text.substr(0, 7);
    return std::nullopt;
}

struct SwedaStatus {
    int task = 0;
    char type = 0;
    int message = 0;
    char operational_state = 0;
    char current_document = 0;
    bool low_paper = false;
    bool no_paper = false;
    bool drawer_opened = false;
};

class SwedaST200Link final : public FiscalProtocol {
  public:
    using FiscalProtocol::FiscalProtocol;

    void Start() override {
        Log(LogCategory::Debug, 4, "Fiscal: sweda if st200: initializing:");
        send_state_ = SendState::Idle;
        ClearReceive();
        types_.Clear(6);
        types_.Clear(11);
        printer_.Write(std::string(1, static_cast<char>(kAck)));
        types_.ClearAll();
    }
    void Reading() override { printer_.Commands().push_back("15"); }
    bool ReadyToClose() override { return send_state_ == SendState::Idle; }

    void Poll() override {
        if (DeviceLinkEnd* drawer = printer_.DrawerLink(0))
            for (int byte; (byte = drawer->ReadByte()) >= 0;) {
                if (byte == 2) {
                    const uint8_t open = status_.drawer_opened ? 1 : 0;
                    drawer->Write(std::span<const uint8_t>(&open, 1));
                } else if (byte == 1) {
                    printer_.Commands().push_front("11");
                }
            }
        Step();
        auto& jobs = printer_.Jobs();
        if (!jobs.empty()) {
            FiscalJob job = std::move(jobs.front());
            jobs.pop_front();
            if (job.kind == FiscalJob::Kind::DayClose)
                printer_.Commands().push_back("16");
            else if (job.kind == FiscalJob::Kind::Document && job.document)
                BuildReceipt(*job.document);
        }
        if (send_state_ == SendState::Sent && GetTicks() - last_send_ > 910) {
            ClearReceive();
            send_state_ = SendState::Idle;
            Report(5);
            Log(LogCategory::Debug, 1, "Fiscal: Timeout during communication with printer");
        }
    }

  private:
    enum class SendState : uint8_t { Idle, Sent, Error };

    void ClearReceive() {
        ack_seen_ = resend_ = check_awaited_ = in_frame_ = check_good_ = false;
        reply_.clear();
        sum_ = 0;
    }

    void Report(int type) {
        if (type < 0 || type > 63 || !types_.Raise(type)) return;
        const ConditionRule* rule = FindCondition(kConditions, type);
        if (!rule) return printer_.ReportIndex(kPrinterNotReady, kModelName, false);
        switch (rule->shown) {
            case Shown::Index:
                return printer_.ReportIndex(rule->index, kModelName, false);
            case Shown::Box:
                return Box(rule->text);
            case Shown::ErrorCode:
                return QueueError(kPrinterErrorBox,
                                  Formatted(Translate(rule->text), status_.message).c_str());
        }
    }
    static void Box(const char* text) { QueueError(kPrinterErrorBox, Translate(text)); }

    char NextSequence() {
        int next = sequence_ == ')' ? '+' : sequence_ + 1;
        if (next < ' ' || next > 0x7F) next = ' ';
        sequence_ = next;
        return static_cast<char>(next);
    }

    void SendFront() {
        ClearReceive();
        types_.Clear(6);
        types_.Clear(11);
        ++attempts_;
        const std::string& message = printer_.Commands().front();
        std::string frame(1, static_cast<char>(kStx));
        if (message.empty() || message[0] != '*') frame.push_back(NextSequence());
        frame += message;
        frame.push_back(static_cast<char>(kEtx));
        uint8_t sum = 0;
        for (char c : frame) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        frame.push_back(static_cast<char>(sum));
        printer_.Write(frame);
        last_send_ = GetTicks();
    }

    void Receive() {
        for (int value; (value = printer_.ReadByte()) >= 0;) {
            const auto byte = static_cast<uint8_t>(value);
            if (check_awaited_) {
                check_awaited_ = false;
                if (byte == sum_) {
                    check_good_ = true;
                    printer_.Write(std::string(1, static_cast<char>(kAck)));
                    Parse();
                    Evaluate();
                    types_.Clear(5);
                } else {
                    reply_.clear();
                    printer_.Write(std::string(1, static_cast<char>(kNak)));
                }
                continue;
            }
            if (byte == kStx) {
                reply_.assign(1, static_cast<char>(byte));
                sum_ = byte;
                in_frame_ = true;
                continue;
            }
            if (in_frame_) {
                reply_.push_back(static_cast<char>(byte));
                sum_ = static_cast<uint8_t>(sum_ + byte);
                if (reply_.size() > 4096) in_frame_ = false;
                if (byte == kEtx) {
                    in_frame_ = false;
                    check_awaited_ = true;
                }
                continue;
            }
            if (byte == kAck) ack_seen_ = true;
            if (byte == kNak) resend_ = true;
        }
    }

    void Parse() {
        if (reply_.size() < 15) return;
        auto digits = [&](size_t at, size_t count) {
            int value = 0;
            for (size_t i = at; i < at + count && i < reply_.size(); ++i)
                if (reply_[i] >= '0' && reply_[i] <= '9') value = value * 10 + (reply_[i] - '0');
            return value;
        };
        status_.task = digits(2, 2);
        status_.type = reply_[4];
        if (status_.task == 34) return;
        status_.message = digits(5, 4);
        status_.operational_state = reply_[9];
        status_.current_document = reply_[10];
        const auto b11 = static_cast<uint8_t>(reply_[11]);
        status_.drawer_opened = (b11 & 4) != 0;
        status_.low_paper = (b11 & 0x20) != 0;
        status_.no_paper = (b11 & 0x40) != 0;
    }

    void Evaluate() {
        if (status_.low_paper)
            Report(3);
        else
            types_.Clear(3);
        if (status_.no_paper)
            Report(2);
        else
            types_.Clear(2);
        if (status_.type != '-') return;
        auto clear_others = [&](int keep) {
            for (int type = 7; type <= 10; ++type)
                if (type != keep) types_.Clear(type);
        };
        switch (status_.operational_state) {
            case 'A':
                if (status_.current_document == 'C') {
                    send_state_ = SendState::Error;
                    Report(11);
                }
                clear_others(0);
                break;
            case 'B':
                Report(7);
                clear_others(7);
                break;
            case 'C':
                Report(8);
                printer_.Commands().push_front("16");
                send_state_ = SendState::Idle;
                clear_others(8);
                break;
            case 'D':
                Report(9);
                clear_others(9);
                break;
            case 'E':
                Report(10);
                clear_others(10);
                break;
            default:
                break;
        }
    }

    void Step() {
        Receive();
        auto& commands = printer_.Commands();
        if (send_state_ == SendState::Error && status_.current_document != 'A') {
            while (!commands.empty() && commands.front() != "01" && commands.front() != "15" &&
                   commands.front() != "16")
                commands.pop_front();
            commands.push_front("08");
            send_state_ = SendState::Idle;
        }
        if (send_state_ == SendState::Sent) {
            if (resend_) {
                if (attempts_ < 4 && !commands.empty()) {
                    Log(LogCategory::Debug, 2, "Fiscal: Attempt number %d of sending message '%s'",
                        attempts_ + 1, commands.front().c_str());
                    SendFront();
                } else {
                    if (!commands.empty()) {
                        Log(LogCategory::Debug, 1,
                            "Fiscal: Giving up on sending message '%s' after %d attempts. Message will be "
                            "discarded",
                            commands.front().c_str(), attempts_);
                        commands.pop_front();
                    }
                    Report(2);
                    // The receipt in progress is cancelled; no box says so.
                    printer_.AnnounceDroppedDocument();
                    send_state_ = SendState::Error;
                }
            } else if (ack_seen_ && check_good_) {
                if (!commands.empty()) commands.pop_front();
                ClearReceive();
                send_state_ = SendState::Idle;
            }
        }
        if (send_state_ == SendState::Idle && !commands.empty()) {
            attempts_ = 0;
            SendFront();
            send_state_ = SendState::Sent;
        }
    }

    void Queue(std::string command) { printer_.Commands().push_back(std::move(command)); }

    // Cancels the receipt being built: "08" and the type's message.
    void Refuse(int type) {
        Queue("08");
        Report(type);
        types_.Clear(type);
    }

    void BuildReceipt(const FiscalDocument& document) {
        if (!document.client_tax_number.empty())
            Queue(Formatted("12|%.20s|%.30s|%.39s\n%.39s", AsciiField(document.client_tax_number).c_str(),
                            AsciiField(document.client_name).c_str(),
                            AsciiField(document.client_address).c_str(),
                            AsciiField(document.client_address2).c_str()));
        Queue("01");
        double subtotal = 0;
        double global_discount = 0;
        const std::optional<double> uniform = document.UniformDiscountRate();
        for (const FiscalItem& item : document.items) {
            const double rate = uniform ? 0 : item.DiscountRate();
            std::optional<std::string> tax;
            if (document.table_exists && item.product_found && item.tiva_found) {
                std::string identifier = item.tiva_description.substr(0, 7);
                tax = ValidTax(identifier.empty() ? std::string("F1") : identifier);
            }
            if (!tax) {
                Refuse(6);
                return;
            }
            if (item.quantity < 0.001 || item.base_price < 0.001) continue;
            if (item.quantity > 9999.999) {
                Refuse(12);
                return;
            }
            if (item.base_price > 99999.99 || item.base_price < 0.01) {
                Refuse(13);
                return;
            }
            const bool three = static_cast<int64_t>(item.base_price * 1000) % 10 != 0;
            Queue(Formatted("02|%s|%d|%s|%.2s|%s|%.233s", Decimal("%.3f", item.quantity).c_str(),
                            item.product_code, Decimal(three ? "%.3f" : "%.2f", item.base_price).c_str(),
                            AsciiField(item.unit).c_str(), tax->c_str(),
                            AsciiField(item.product_found ? item.product_name : item.description).c_str()));
            const double gross = item.base_price * item.quantity;
            subtotal += gross;
            if (rate >= 0.01 && rate <= 99.99) {
                Queue("04|" + Decimal("%.2f", rate) + "%");
                subtotal -= gross * rate / 100;
            } else if (rate > 99.99) {
                global_discount += gross * std::min(rate, 100.0) / 100;
            }
        }
        double to_pay = subtotal;
        if (uniform) {
            const double r = *uniform;
            if (r > 99.99) {
                Refuse(14);
                return;
            }
            if (r >= 0.01) {
                Queue("55|" + Decimal("%.2f", r) + "%");
                to_pay = std::max(subtotal - subtotal * r / 100, 0.01);
            }
        } else if (global_discount >= 0.01) {
            Log(LogCategory::Debug, 3, "val_desconto_global = %.2f\nsubtotal = %.2f", global_discount,
                subtotal);
            to_pay = subtotal - global_discount;
            if (to_pay < 0.01) {
                Refuse(14);
                return;
            }
            Queue("55|" + Decimal("%.2f", global_discount));
        }
        std::vector<FiscalPayment> payments;
        for (const FiscalPayment& p : document.payments)
            if (p.value >= 0.01) payments.push_back(p);
        auto payment = [&](int method, double value) {
            if (method < 1 || method > 20 || value < 0 || value > 999999999.99) return;
            Queue(Formatted("06|%02d|%.12s", method, Decimal("%.2f", value).c_str()));
        };
        if (payments.empty()) {
            payment(1, to_pay);
        } else {
            double sum = 0;
            for (const FiscalPayment& p : payments) sum += p.value;
            double running = 0;
            for (size_t i = 0; i < payments.size() && running < to_pay - 0.000001; ++i) {
                double value = payments[i].value;
                if (i + 1 == payments.size() && to_pay > sum) value += to_pay - sum;
                payment(payments[i].method == 0 ? 9 : payments[i].method, value);
                running += value;
            }
        }
        if (std::fabs(to_pay) > 0.000001) Queue("07");
    }

    SwedaStatus status_;
    SendState send_state_ = SendState::Idle;
    int64_t last_send_ = 0;
    AnnouncedSet types_;
    std::string reply_;
    int attempts_ = 0;
    int sequence_ = ' ' - 1;
    bool ack_seen_ = false;
    bool resend_ = false;
    bool check_awaited_ = false;
    bool in_frame_ = false;
    bool check_good_ = false;
    uint8_t sum_ = 0;
};

}  // namespace

std::unique_ptr<FiscalProtocol> MakeSwedaSt200Protocol(LegalPrinter& printer) {
    return std::make_unique<SwedaST200Link>(printer);
}
