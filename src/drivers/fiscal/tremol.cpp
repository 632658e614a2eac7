// Tremol FP05: one-letter commands with ';'-separated fields over a half-duplex link. Before each
// command the printer is asked whether it is ready; the first failure cancels the receipt.
#include <cmath>

#include "data/site/business_day.h"
#include "devices/settings/settings_form.h"
#include "drivers/fiscal/condition_reports.h"
#include "drivers/fiscal/fiscal_protocols.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kLf = 0x0A;
// Fills the model slot of index reports; the box texts in kConditions spell the name out
// themselves.
constexpr const char* kModelName = "Tremol FP05";
constexpr ErrorType kPrinterErrorBox = static_cast<ErrorType>(183);
constexpr int kOperator = 20;
// The printer's own operator login; the password is the device's setting, the printer's factory
// one when the device has none.
constexpr SettingRow kTremolRows[] = {
    {"OPERATOR_PASSWORD", "Operator password", SettingKind::Secret, 30, "qarvel"},
};
constexpr SettingsForm kTremolSettings("Tremol FP05", kTremolRows);
// Both limits are exclusive: BuildReceipt refuses a quantity of exactly 10000 or a price of
// exactly 100000, and lets 9999.999 and 99999.99 through.
constexpr double kQuantityLimit = 10000;
constexpr double kPriceLimit = 100000;

// What each condition the link reports shows: an ERROR_IN_PRINTER index, a message box, or a box
// with the printer's two-character error code. A condition not listed says the printer is not
// ready.
constexpr ConditionRule kConditions[] = {
    {2, Shown::Index, kPaperOut},
    {3, Shown::Index, kPrinterTimeout},
    {4, Shown::Box, 0, "Printer Tremol FP05 requires a Z Reduction to be done"},
    {5, Shown::Index, kPrinterOffLine},
    {6, Shown::Box, 0, "Printer Tremol FP05: Overheated printer thermal head"},
    {7, Shown::ErrorCode, 0,
     "Printer Tremol FP05 gives error code '%c%c'. Current receipt has been canceled."},
    {8, Shown::Box, 0,
     "Printer Tremol FP05 requires quantity to be lower than 10000. Current receipt has been canceled."},
    {9, Shown::Box, 0,
     "Printer Tremol FP05 requires item price to be lower than 100000. Current receipt has been canceled."},
    {10, Shown::Box, 0,
     "Printer Tremol FP05 requires item discount to be lower than 10000. Current receipt has been "
     "canceled."},
    {12, Shown::Box, 0, "Printer Tremol FP05: invalid vat code. Current receipt has been canceled."},
};

// Turns jobs into command strings on the printer's queue and moves the front one through a small
// state machine. Poll calls Step, which makes at most one transition per call, so nothing here
// waits for a reply. A command stays at the front of the queue until the printer takes it, because
// CheckReply and CancelReceipt both look at the front to decide what to do. Start must run first:
// it sets the password and the pause that later commands and polls rely on.
class TremolLink final : public FiscalProtocol {
  public:
    using FiscalProtocol::FiscalProtocol;

    // Only queues the start-up commands; later polls send them one by one in this order. Link,
    // parser and raised conditions are reset first, so a restart does not go on from a half-read
    // reply.
    void Start() override {
        Log(LogCategory::Debug, 4, "Fiscal: tremol_fp05: initializing:");
        link_ = Link::Idle;
        ResetReceive();
        types_.ClearAll();
        password_ = kTremolSettings.Value(printer_.Config(), "OPERATOR_PASSWORD").View();
        const PackedDate date = DayToDate(CurrentBusinessDay());
        const TimeOfDay now = SplitUnixTime(LocalTimeSeconds()).time;
        // For 5 March 2024 at 14:07 this queues "H05-03-24 14:07".
        Queue(Formatted("H%s %02d:%02d",
                        Formatted("%02d-%02d-%02d", date.Day(), date.Month(), date.Year() % 100).c_str(),
                        now.hours, now.minutes));
        Queue("P         1;9999999999");
        Queue(Formatted("J%02d;%20s;%4s", kOperator, "Operator", password_.c_str()));
        // Cancels a receipt the printer may still hold open. CheckReply accepts whatever
        // acknowledged status comes back, so having nothing to cancel raises no error.
        Queue("9");
        last_run_ = 0;
        // The setting is scaled by 100 and cut to whole ticks: 0.5 gives a pause of 50 between
        // commands.
        pause_ = static_cast<int64_t>(ProgramSettings.GetFloat("TREMOLSLEEP") * 100);
        Log(LogCategory::Debug, 1, "Using sleep %d", static_cast<int>(pause_));
        receipt_open_ = false;
        sequence_ = 0;
    }
    void Reading() override { Queue("|X"); }
    // True between exchanges, when no query or frame is awaiting its reply. It looks at the link
    // state, not at the queue.
    bool ReadyToClose() override { return link_ == Link::Idle; }

    void Poll() override {
        const int64_t now = GetTicks();
        // The pause applies only between commands. Once an exchange has begun every poll steps it,
        // so a long pause does not slow down reading replies.
        if (link_ == Link::Idle && now - last_run_ < pause_) return;
        last_run_ = now;
        Step(now);
        auto& jobs = printer_.Jobs();
        // A job is unpacked only when the command queue is empty, so the commands of two receipts
        // never mix and CancelReceipt cannot run on into the next receipt.
        if (!jobs.empty() && printer_.Commands().empty()) {
            // Each new job starts with no condition raised, so a problem already shown for the
            // previous job can be shown again.
            types_.ClearAll();
            FiscalJob job = std::move(jobs.front());
            jobs.pop_front();
            if (job.kind == FiscalJob::Kind::DayClose)
                Queue("|Z");
            else if (job.kind == FiscalJob::Kind::Document && job.document)
                BuildReceipt(*job.document);
        }
    }

  private:
    // The normal path is Idle, Ask, Asked, Ready, Sent and back to Idle, so one command takes at
    // least five steps. Asked returns to Ask while the printer is busy.
    enum class Link : uint8_t { Idle = 0, Ready = 1, Sent = 2, Ask = 3, Asked = 4 };
    // Ack is an acknowledgement with status characters, Single a lone byte, Frame a packet opened
    // by STX that carries its own length.
    enum class Kind : uint8_t { Ack = 0, Single = 1, Frame = 2 };

    void Queue(std::string command) { printer_.Commands().push_back(std::move(command)); }

    // Shows a condition when types_ lets it be raised, which keeps a repeated failure from showing
    // a message on each poll. The range test comes first, so types outside 0 to 63 never reach
    // types_. The two characters matter only for the ErrorCode rule, whose text has two %c places.
    void Report(int type, char first = 0, char second = 0) {
        if (type < 0 || type > 63 || !types_.Raise(type)) return;
        const ConditionRule* rule = FindCondition(kConditions, type);
        if (!rule) return printer_.ReportIndex(kPrinterNotReady, kModelName, false);
        switch (rule->shown) {
            case Shown::Index:
                return printer_.ReportIndex(rule->index, kModelName, false);
            case Shown::Box:
                return Box(rule->text);
            case Shown::ErrorCode:
                return QueueError(kPrinterErrorBox, Formatted(Translate(rule->text), first, second).c_str());
        }
    }
    static void Box(const char* text) { QueueError(kPrinterErrorBox, Translate(text)); }

    // Drops the commands of the receipt under way, up to its close, and puts a cancel in front;
    // a day close, a reading or a start-up command waiting behind it stays. Says so when a receipt
    // was under way and no message box did.
    void CancelReceipt(bool announce) {
        // With "1...", "31;1", "50;0;12.50", "6", "|Z" waiting, the loop drops everything through
        // "6" and leaves "9", "|Z". If the front is not a receipt command, nothing is dropped and
        // it goes out again after the cancel.
        auto& commands = printer_.Commands();
        const bool front_was_cancel = !commands.empty() && commands.front() == "9";
        bool dropped_receipt = false;
        while (!commands.empty() && IsReceiptCommand(commands.front())) {
            const bool closes = commands.front() == "6";
            if (commands.front() != "9") dropped_receipt = true;
            commands.pop_front();
            if (closes) break;
        }
        link_ = Link::Idle;
        // A cancel that was itself at the front has been dropped by the loop and is not queued
        // again; otherwise a printer that never answers would be sent cancels without end.
        if (!front_was_cancel) commands.push_front("9");
        if (announce && dropped_receipt) printer_.AnnounceDroppedDocument();
    }
    // Recognises receipt commands by first character: opening, lines, "31;1", payments, close and
    // cancel. A new receipt command with another first character must be added here, or
    // CancelReceipt will stop at it and leave the rest queued.
    static bool IsReceiptCommand(const std::string& command) {
        return !command.empty() && std::string_view("013569").find(command[0]) != std::string_view::npos;
    }

    // Needs a non-empty queue, which Step checks. The command is not removed here; that happens
    // once the printer takes it.
    void SendFront(int64_t now) {
        const std::string& command = printer_.Commands().front();
        sequence_ = (sequence_ + 1) % 128;
        std::string packet(1, static_cast<char>(kStx));
        std::string checked;
        // The length byte is 32 plus the count of itself, the sequence byte and the command, hence
        // 34. Command "6" with sequence 1 gives 0x23, 0x21, 0x36.
        checked.push_back(static_cast<char>(command.size() + 34));
        checked.push_back(static_cast<char>(32 + sequence_));
        checked += command;
        // XOR over length, sequence and command, without the STX. It is sent as two characters,
        // each '0' plus a half byte: 0x23, 0x21 and 0x36 give 0x34, sent as "34". Halves above 9
        // run on from ':' to '?', not to letters.
        uint8_t check = 0;
        for (char c : checked) check ^= static_cast<uint8_t>(c);
        packet += checked;
        packet.push_back(static_cast<char>('0' + (check >> 4)));
        packet.push_back(static_cast<char>('0' + (check & 15)));
        packet.push_back(static_cast<char>(kLf));
        printer_.Pause(40);
        printer_.Write(packet);
        ++sends_;
        timer_ = now;
    }

    void ResetReceive() {
        parser_ = 0;
        stored_.clear();
        expected_ = 0;
    }

    // A complete reply, when one has arrived.
    bool Receive() {
        for (int value; (value = printer_.ReadByte()) >= 0;) {
            const auto byte = static_cast<uint8_t>(value);
            switch (parser_) {
                case 0:
                    // These status bytes count only as the answer to a readiness query. While a
                    // command's reply is awaited, a late one is skipped between packets instead of
                    // being taken for that reply.
                    if (link_ == Link::Asked &&
                        (byte == 0x04 || byte == 0x05 || byte == 0x07 || byte == 0x40 || byte == 0x41 ||
                         byte == 0x42 || byte == 0x44)) {
                        kind_ = Kind::Single;
                        reply_.assign(1, static_cast<char>(byte));
                        return true;
                    }
                    if (byte == kStx) {
                        kind_ = Kind::Frame;
                        stored_.clear();
                        parser_ = 1;
                    } else if (byte == kAck) {
                        kind_ = Kind::Ack;
                        stored_.clear();
                        // An acknowledgement has no length byte: three bytes follow, then two
                        // check characters and a line feed. CheckReply reads the second and third
                        // as status.
                        expected_ = 3;
                        parser_ = 2;
                    } else if (byte == kNak || byte == 0x0E) {
                        kind_ = Kind::Single;
                        reply_.assign(1, static_cast<char>(byte));
                        return true;
                    }
                    break;
                case 1: {
                    stored_.assign(1, static_cast<char>(byte));
                    // The length byte counts itself, which is why it is already in stored_ when
                    // compared with expected_. A value below 32 cannot be a length, so the parser
                    // goes back to looking for a start.
                    const int length = byte - 32;
                    if (length < 0) {
                        parser_ = 0;
                    } else {
                        expected_ = length;
                        parser_ = length == 0 ? 4 : 2;
                    }
                    break;
                }
                case 2:
                    stored_.push_back(static_cast<char>(byte));
                    if (static_cast<int>(stored_.size()) >= expected_) {
                        parser_ = 3;
                        checks_.clear();
                    }
                    break;
                case 3:
                    checks_.push_back(static_cast<char>(byte));
                    if (checks_.size() == 2) parser_ = 4;
                    break;
                default: {
                    // Reset before the check, so a damaged packet is dropped and the next byte can
                    // start a new one. No error is raised here; the timeout in Step deals with a
                    // reply that never comes out whole.
                    parser_ = 0;
                    uint8_t check = 0;
                    // The checksum covers stored_, which leaves out the STX or ACK. For "!00" it
                    // is 0x21, so "21" and a line feed must follow.
                    for (char c : stored_) check ^= static_cast<uint8_t>(c);
                    const bool good = checks_.size() == 2 && checks_[0] == '0' + (check >> 4) &&
                                      checks_[1] == '0' + (check & 15);
                    if (byte == kLf && good) {
                        reply_ = stored_;
                        return true;
                    }
                    break;
                }
            }
        }
        return false;
    }

    // Whether the printer took the front command.
    bool CheckReply() {
        // Only an acknowledgement carries status characters; a data frame counts as the command
        // having been taken.
        if (kind_ != Kind::Ack || reply_.size() < 3) return true;
        const std::string& front = printer_.Commands().front();
        const char second = reply_[1], third = reply_[2];
        if (second == '0' && third == '0') return true;
        if (!front.empty() && front[0] == '9') return true;
        if (!front.empty() && front[0] == 'H' && third == '3') return true;
        // 'F' and '?' are two spellings of 15, as hex digit and as '0' plus 15. The pairs ';' with
        // 'B' and '<' with 'C' below work the same way for 11 and 12.
        if (!front.empty() && front[0] == 'P' && (second == 'F' || second == '?')) return true;
        if (second == '1')
            Report(2);
        else if (second == ';' || second == 'B')
            Report(4);
        else if (second == '<' || second == 'C')
            Report(6);
        else
            Report(7, second, third);
        return false;
    }

    void Step(int64_t now) {
        auto& commands = printer_.Commands();
        // Input is read only in the two states that await a reply.
        const bool replied = link_ == Link::Asked || link_ == Link::Sent ? Receive() : false;
        switch (link_) {
            case Link::Idle:
                // Counts sends of the current command only, so it is reset between commands.
                sends_ = 0;
                if (!commands.empty()) {
                    link_ = Link::Ask;
                    timer_ = now;
                    asked_since_ = now;
                }
                break;
            case Link::Ask:
                printer_.Write(std::string(1, '\x09'));
                link_ = Link::Asked;
                break;
            case Link::Asked:
                // Even status bytes mean ready and odd ones busy: 0x04 goes on to Ready, 0x05 asks
                // again.
                if (replied && kind_ == Kind::Single && (reply_[0] & 1) == 0) {
                    link_ = Link::Ready;
                } else if (replied) {
                    Log(LogCategory::Device, 4, "Fiscal: Tremol: printer busy");
                    link_ = Link::Ask;
                } else if (now - asked_since_ > 910) {
                    Log(LogCategory::Device, 4, "Fiscal: Tremol: timeout");
                    if (receipt_open_) {
                        CancelReceipt(true);
                    } else {
                        // No receipt is under way: the commands wait for the printer to come back.
                        Report(5);
                        link_ = Link::Ask;
                        asked_since_ = now;
                    }
                }
                break;
            case Link::Ready:
                if (commands.empty()) {
                    link_ = Link::Idle;
                } else if (sends_ > 0) {
                    CancelReceipt(true);
                    Report(3);
                } else {
                    SendFront(now);
                    link_ = Link::Sent;
                }
                break;
            case Link::Sent:
                if (replied) {
                    // Any complete reply shows the printer is answering, so a later timeout may be
                    // reported anew.
                    types_.Clear(3);
                    if (kind_ == Kind::Single &&
                        (reply_[0] == static_cast<char>(kNak) || reply_[0] == 0x0E)) {
                        link_ = Link::Ready;
                    } else if (!CheckReply()) {
                        CancelReceipt(false);
                    } else {
                        if (!commands.empty()) {
                            // Read before the pop, as it decides receipt_open_. The flag follows
                            // what the printer has taken, not what is queued: "0" sets it, "6" or
                            // "9" clears it.
                            const char kind = commands.front()[0];
                            if (kind == '0') receipt_open_ = true;
                            if (kind == '6' || kind == '9') receipt_open_ = false;
                            types_.Clear(5);
                            commands.pop_front();
                        }
                        link_ = Link::Idle;
                    }
                } else if (now - timer_ > 910) {
                    Log(LogCategory::Device, 4, "Fiscal: Tremol: timeout");
                    link_ = Link::Ready;
                }
                break;
        }
    }

    void BuildReceipt(const FiscalDocument& document) {
        const std::string tax_number = AsciiField(document.client_tax_number);
        std::string client;
        if (!tax_number.empty()) {
            const std::string name = AsciiField(document.client_name);
            // Name and tax number each go in twice, as separate fields. The widths pad on the left
            // and do not cut.
            client = Formatted(";%26s;%16s;%13s;%13s;%30s", name.c_str(), name.c_str(), tax_number.c_str(),
                               tax_number.c_str(), AsciiField(document.client_address).c_str());
        }
        Queue(Formatted("0%02d;%4s;0;%d;%d%s", kOperator, password_.c_str(), 1, tax_number.empty() ? 0 : 1,
                        client.c_str()));
        double total = 0;
        for (const FiscalItem& item : document.items) {
            // Lines without a usable tax description use 0xF0, the same byte as letter 'A'; 'C'
            // gives 0xF2 and 'H' 0xF7.
            uint8_t group = 0xF0;
            if (document.table_exists && item.product_found && item.tiva_found &&
                !item.tiva_description.empty()) {
                const std::string& d = item.tiva_description;
                if (d.size() == 1 && d[0] >= 'A' && d[0] <= 'H') {
                    group = static_cast<uint8_t>(0xF0 + (d[0] - 'A'));
                } else {
                    Refuse(12);
                    return;
                }
            }
            // A quantity below 0.001 would print as 0.000. The tax code is checked earlier, so a
            // bad code refuses the receipt even on a line that would be skipped here.
            if (item.quantity < 0.001 || item.base_price < 0) {
                Log(LogCategory::Device, 4, "Fiscal: Tremol: ignored line: %.3lf %.3lf ", item.quantity,
                    item.base_price);
                continue;
            }
            double discount = item.discount_amount;
            if (discount <= 0.001) discount = 0;
            // Each line is rounded to cents before its discount comes off: 0.125 at 1.99 is
            // 0.24875 and adds 0.25.
            total += std::round(item.quantity * item.base_price * 100) / 100 - discount;
            Log(LogCategory::Device, 4, "Fiscal: Tremol: adding line: %.3lf %.3lf %.3lf ", item.quantity,
                item.base_price, discount);
            if (item.quantity >= kQuantityLimit) {
                Refuse(8);
                return;
            }
            if (item.base_price >= kPriceLimit) {
                Refuse(9);
                return;
            }
            if (discount > 9999.99) {
                Refuse(10);
                return;
            }
            std::string name = AsciiField(item.product_found ? item.product_name : item.description);
            if (name.size() > 36) name.resize(36);
            std::string command = Formatted("1%36s;%c;%s*%s", name.c_str(), static_cast<char>(group),
                                            Formatted("%.2f", item.base_price).c_str(),
                                            Formatted("%.3f", item.quantity).c_str());
            // Price 2.50, quantity 3 and discount 1 end the command with "2.50*3.000:-1.00".
            if (discount > 0.000001) command += Formatted(":-%.2f", discount);
            Queue(command);
        }
        Queue("31;1");
        std::vector<FiscalPayment> payments;
        for (const FiscalPayment& p : document.payments)
            if (p.value >= 0.01) payments.push_back(p);
        // Methods 1 to 5 become "50" to "54", so method 1 with 12.5 queues "50;0;12.50". Other
        // methods and amounts outside 0.01 to 10000000 queue nothing.
        auto payment = [&](int method, double amount) {
            if (method < 1 || method > 5 || amount < 0.01 || amount > 10000000) return;
            Queue(Formatted("5%d;%d;%s", method - 1, 0, Formatted("%.2f", amount).c_str()));
        };
        // With no payment of at least 0.01, the whole total goes to method 1.
        if (payments.empty()) {
            payment(1, total);
        } else {
            double running = 0;
            for (const FiscalPayment& p : payments) {
                // Stops once the total is covered: for a total of 10, payments of 6, 4 and 5 send
                // only the first two. The last one sent goes in full even if it exceeds what is
                // left. The small margin absorbs floating-point error in the sums.
                if (running >= total - 0.000001) break;
                payment(p.method, p.value);
                running += p.value;
            }
        }
        Queue("6");
    }

    // Stops the receipt being built before any of it is sent: the box says it was cancelled.
    void Refuse(int type) {
        Queue("9");
        Report(type);
        // Cleared straight away so that the next refusal for the same reason is shown too.
        types_.Clear(type);
    }

    Link link_ = Link::Idle;
    // Tick at which the last frame went out; the reply timeout counts from it.
    int64_t timer_ = 0;
    int64_t asked_since_ = 0;
    int64_t last_run_ = 0;
    int64_t pause_ = 0;
    bool receipt_open_ = false;
    int sequence_ = 0;
    int sends_ = 0;
    AnnouncedSet types_;
    std::string password_;
    // Receiving.
    int parser_ = 0;
    int expected_ = 0;
    Kind kind_ = Kind::Single;
    // Bytes of the packet being read that the checksum covers; copied to reply_ only once the
    // packet has passed its check.
    std::string stored_;
    std::string checks_;
    std::string reply_;
};

}  // namespace

std::unique_ptr<FiscalProtocol> MakeTremolProtocol(LegalPrinter& printer) {
    return std::make_unique<TremolLink>(printer);
}
