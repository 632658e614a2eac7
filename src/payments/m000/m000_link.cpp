/*
 * Carries one request at a time to a card terminal over an acknowledged exchange and reads its
 * fixed-position text replies. Start sends the status request first, unless told to skip it, and
 * the operation's own request follows once the status answer is good. Step has to be called
 * repeatedly: each call moves the exchange on, sorts an arrived frame by its four-character code
 * and its control number, and returns one event. Around the session stand the request builders, a
 * table-driven cutter that turns a reply into named fields, and helpers for masking and tracing.
 */
#include "payments/m000/m000_link.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "devices/protocol/card_mask.h"
#include "devices/protocol/checks.h"
#include "devices/protocol/wire.h"
#include "foundation/log/log.h"
#include "foundation/translation/translate.h"

namespace {

// A view of the text's own bytes, not a copy: the text must outlive the use of the span.
std::span<const uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Changes only ASCII a to z, whatever the locale. Records store and look up fields under this key,
// so field names match in either case.
std::string Upper(std::string_view name) {
    std::string key(name);
    for (char& c : key)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return key;
}

std::string TrimControl(std::string_view text) {
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<uint8_t>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<uint8_t>(text[end - 1]) <= ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

// True for empty text too, so a blank NotDigits field is left out of the record.
bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

ExchangeOptions Options() {
    ExchangeOptions options;
    options.sends = 3;
    options.ack_ms = 4000;
    options.ack_pause_ms = 100;
    // The session decides (see M000Session::Step).
    options.outside_answer = FrameOutsideAnswer::Deliver;
    return options;
}

}  // namespace

void TraceM000State(std::span<const char* const> lines, int state) {
    // The sign is tested before the cast, which would turn a negative state into a huge index.
    const bool known = state >= 0 && static_cast<size_t>(state) < lines.size();
    Log(LogCategory::Device, 4, "%s",
        known ? lines[static_cast<size_t>(state)] : "******** Unknown State **********\r\n");
}

void TraceM000Link(std::span<const char* const> lines, int low) {
    const bool known = low >= 0 && static_cast<size_t>(low) < lines.size();
    Log(LogCategory::Device, 4, "%s",
        known ? lines[static_cast<size_t>(low)] : "  *** Unknown StateLowLevel ***\r\n");
}

void TraceM000Result(M000Result result) {
    static constexpr const char* kLines[] = {
        "TPA_NONE\r\n",
        "TPA_STATUS_ACK\r\n",
        "TPA_STATUS_NAK\r\n",
        "TPA_STATUS_ERROR\r\n",
        "TPA_NOTIFICATION\r\n",
        "TPA_PURCHASE\r\n",
        "TPA_PURCHASE_ACK\r\n",
        "TPA_PURCHASE_NAK\r\n",
        "TPA_REFUND\r\n",
        "TPA_REFUND_ACK\r\n",
        "TPA_REFUND_NAK\r\n",
        "TPA_PRINT_RECONCILIATION\r\n",
        "TPA_PRINT_RECONCILIATION_ACK\r\n",
        "TPA_PRINT_RECONCILIATION_NAK\r\n",
        "TPA_PRINT_LAST_RECEIPT\r\n",
        "TPA_PRINT_LAST_RECEIPT_ACK\r\n",
        "TPA_PRINT_LAST_RECEIPT_NAK\r\n",
        "TPA_ACC_PERIOD_ACK\r\n",
        "TPA_ACC_PERIOD_FILE_ACK\r\n",
        "TPA_ACC_PERIOD_NAK\r\n",
        "TPA_ERROR\r\n",
    };
    // The result is used directly as an index, so the table needs one line per enum value, in the
    // enum's order. The assertion catches a wrong count, but not two lines swapped.
    static_assert(std::size(kLines) == static_cast<size_t>(M000Result::Error) + 1);
    Log(LogCategory::Device, 4, "%s", kLines[static_cast<size_t>(result)]);
}

FrameRule M000FrameRule() {
    FrameRule rule;
    rule.shape = FrameShape::Delimited;
    rule.start = ctl::kStx;
    rule.end = ctl::kEtx;
    rule.check.kind = CheckKind::Xor8;
    // The closing ETX (0x03) goes into the XOR too; leaving it out would change the expected check
    // byte of each frame.
    rule.check.covers_end = true;
    rule.max_size = 1020;
    return rule;
}

// Every part has a fixed place: "P051", mode '1' and control 412 give "P051001412029782", with the
// mode at offset 6 and the control number at 7 to 9. EchoesControl compares by these offsets, so
// widening a part before them would break the matching of replies.
std::string M000RequestHead(std::string_view code, char receipt_mode, int control) {
    WireWriter head;
    head.FixedText(code, 4);
    head.Text("00");
    head.U8(static_cast<uint8_t>(receipt_mode));
    (void)head.Digits(control % 1000, 3);
    head.Text("02");
    head.Text("9782");
    return std::string(head.AsText());
}

std::optional<std::string> M000PurchaseRequest(char receipt_mode, int control, int64_t cents) {
    WireWriter amount;
    // An amount that does not fit eight digits gives no request at all, rather than one for a
    // different amount.
    if (!amount.Digits(cents, 8)) return std::nullopt;
    return M000RequestHead("P051", receipt_mode, control) + std::string(amount.AsText());
}

// A linear congruential step whose upper bits are reduced to 0 to 998, which fits the three digits
// of the head. From state 1 the next state is 1103527590; shifted by 16 that is 16838, and the
// result is 854.
int M000ControlNumbers::Next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<int>((state_ >> 16) % 999);
}

// Only the first four characters decide. A shorter or unknown code is Other; Empty is kept for a
// message without any characters.
M000Reply ClassifyM000Reply(std::string_view message) {
    if (message.empty()) return M000Reply::Empty;
    const std::string_view code = message.substr(0, 4);
    if (code == "M000") return M000Reply::Status;
    if (code == "P151" || code == "P051" || code == "P251" || code == "P155") return M000Reply::Purchase;
    if (code == "P161" || code == "P061") return M000Reply::Refund;
    if (code == "P001") return M000Reply::Reconciliation;
    if (code == "P099") return M000Reply::LastReceipt;
    if (code == "T001") return M000Reply::Period;
    if (code == "M001") return M000Reply::Notification;
    return M000Reply::Other;
}

// Tolerates short messages: a start past the end gives empty text, and a field running over the
// end gives what is there. "P0510" at offset 4 with width 3 gives "0".
std::string M000Text(std::string_view message, int offset, int width) {
    if (offset < 0 || width <= 0 || static_cast<size_t>(offset) >= message.size()) return std::string();
    return std::string(message.substr(static_cast<size_t>(offset), static_cast<size_t>(width)));
}

// A reply too short to hold all three characters does not count as a success.
bool M000Succeeded(std::string_view message, int offset) { return M000Text(message, offset, 3) == "000"; }

// Skips blanks, takes one sign and stops at the first character that is no digit: " -12,50" gives
// -12, and text without a leading number gives 0.
int64_t LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stops right after the digit that takes the value past 999999999, so a long run of digits
        // cannot overflow.
        if (value > 999999999) break;
    }
    return negative ? -value : value;
}

// Cuts from left to right, so the table's order is the layout. An absent field takes no width and
// the later ones move up: with widths 4, 2 and 3 and the second absent, the third starts at 4, not
// 6. If a name occurs twice, the later field replaces the earlier.
CutRecord::CutRecord(std::string_view message, std::span<const CutField> table) {
    const std::string code = M000Text(message, 0, 4);
    const bool chip = code == "P155";
    const bool p251 = code == "P251";
    const bool dcc = M000Text(message, 4, 1) != "0";
    const bool tip = M000Text(message, 5, 1) != "0";
    int offset = 0;
    for (const CutField& field : table) {
        switch (field.presence) {
            case FieldPresence::Chip:
                // The continue goes on to the next table field with the offset unchanged; the
                // break only leaves the switch, and the field is cut.
                if (!chip) continue;
                break;
            case FieldPresence::P251:
                if (!p251) continue;
                break;
            case FieldPresence::Dcc:
                if (!dcc) continue;
                break;
            case FieldPresence::Tip:
                if (!tip) continue;
                break;
            case FieldPresence::DccAndTip:
                if (!dcc || !tip) continue;
                break;
            case FieldPresence::Always:
            case FieldPresence::NotDigits:
                break;
        }
        std::string text = TrimControl(M000Text(message, offset, field.width));
        // Skipped before the offset moves, so the next field reads the same characters again.
        if (field.presence == FieldPresence::NotDigits && AllDigits(text)) continue;
        // Offset and width describe the untrimmed field, which masking needs to cover all of it.
        fields_[Upper(field.name)] = {std::move(text), offset, field.width};
        offset += field.width;
    }
}

const CutValue* CutRecord::Find(std::string_view name) const {
    const auto it = fields_.find(Upper(name));
    return it == fields_.end() ? nullptr : &it->second;
}

bool CutRecord::Has(std::string_view name) const { return Find(name) != nullptr; }

// The reference points into the record, or to a static empty string when the field is missing.
const std::string& CutRecord::Text(std::string_view name) const {
    static const std::string kEmpty;
    const CutValue* value = Find(name);
    return value ? value->text : kEmpty;
}

// A missing field gives 0, just like one that holds 0; Has tells them apart.
int64_t CutRecord::Number(std::string_view name) const { return LeadingNumber(Text(name)); }

// The record must have been cut from this same message, since its offsets are applied to it. Names
// that the record lacks are skipped.
std::string MaskedMessage(std::string_view message, const CutRecord& record,
                          std::span<const char* const> card_numbers, std::span<const char* const> hidden) {
    std::string masked(message);
    auto apply = [&](const char* name, bool card) {
        const CutValue* value = record.Find(name);
        if (!value || static_cast<size_t>(value->offset) >= masked.size()) return;
        const size_t width = std::min(static_cast<size_t>(value->width), masked.size() - value->offset);
        const std::string_view field(masked.data() + value->offset, width);
        const std::string replaced = card ? MaskCardNumber(field) : MaskAll(field);
        // Later fields are found by their offsets in the original message, so a mask has to be as
        // long as the field it replaces.
        masked.replace(static_cast<size_t>(value->offset), width, replaced);
    };
    for (const char* name : card_numbers) apply(name, true);
    for (const char* name : hidden) apply(name, false);
    return masked;
}

M000Session::M000Session() : exchange_(M000FrameRule(), Options()) {}

void M000Session::Start(std::string_view request, M000Reply expected, bool skip_status) {
    // Kept for the whole operation: it may go out only after the status answer, and replies are
    // matched against its control number.
    request_ = std::string(request);
    expected_ = expected;
    answered_ = false;
    status_accepted_ = false;
    message_.clear();
    in_status_ = !skip_status;
    exchange_.Send(Bytes(in_status_ ? kM000StatusRequest : std::string_view(request_)));
}

// Compares characters 7 to 9 as text, so a request with "412" there accepts only a reply with
// "412" in the same place.
bool M000Session::EchoesControl(std::string_view reply) const {
    // Only requests with the full head carry a control number ("T001" has none).
    if (request_.size() < 10) return true;
    return M000Text(reply, 7, 3) == M000Text(request_, 7, 3);
}

// Ends with the reply's code and six characters from offset 7, the first three being where the
// control number stands. A refund gets its own wording because money may have moved.
String M000StrayText(std::string_view message) {
    const char* kind = nullptr;
    switch (ClassifyM000Reply(message)) {
        case M000Reply::Refund:
            kind = Translate("a refund reply: money may have gone back to a card\aTPA");
            break;
        case M000Reply::Purchase:
            kind = Translate("a purchase reply\aTPA");
            break;
        default:
            kind = Translate("a reply\aTPA");
            break;
    }
    return String::Format("%s: %s (%s %s)",
                          Translate("The card terminal sent a reply to another request\aTPA"), kind,
                          M000Text(message, 0, 4).c_str(), M000Text(message, 7, 6).c_str());
}

void M000Session::Stop() {
    exchange_.Stop();
    in_status_ = false;
}

// The trace keeps the bad_check_reason pointer, not its text, so the string must live as long as
// the trace is in use. With null, a refused check is logged as a plain NAK.
void M000Session::SetControlLog(int level, const char* bad_check_reason) {
    exchange_.SetControlTrace([level, bad_check_reason](uint8_t control, bool sent, NakReason reason) {
        if (control == ctl::kAck) {
            Log(LogCategory::Device, level, "%s ACK\r\n", sent ? "-->" : "<--");
            return;
        }
        if (sent && reason == NakReason::BadCheck && bad_check_reason) {
            Log(LogCategory::Device, level, "%s NAK\r\n", (std::string(bad_check_reason) + " -->").c_str());
            return;
        }
        Log(LogCategory::Device, level, "%s NAK\r\n", sent ? "-->" : "<--");
    });
}

M000Session::Event M000Session::Step(DeviceLinkEnd* link) {
    const ExchangeEvent event = exchange_.Step(link);
    // Only ever set here, so it stays true until the next Start.
    if (exchange_.Answered()) answered_ = true;
    switch (event) {
        case ExchangeEvent::None:
            return Event::None;
        case ExchangeEvent::Acknowledged:
            return Event::Taken;
        case ExchangeEvent::GaveUp:
            return Event::GaveUp;
        case ExchangeEvent::AnswerTimeOut:
            // The phase tells the caller whether the operation's request had gone out: after a
            // StatusTimeOut it had not.
            return in_status_ ? Event::StatusTimeOut : Event::RequestTimeOut;
        case ExchangeEvent::Frame:
            break;
    }
    const std::vector<uint8_t>& payload = exchange_.Payload();
    if (!exchange_.AwaitsAnswer()) {
        // A frame that nothing of an operation awaits.
        if (!take_outside_ || Running()) {
            // Refused when the owner does not take such frames, or while an operation is running.
            exchange_.Refuse(link);
            return Event::None;
        }
        message_.assign(payload.begin(), payload.end());
        return Event::Outside;
    }
    message_.assign(payload.begin(), payload.end());
    const M000Reply kind = ClassifyM000Reply(message_);
    if (kind == M000Reply::Empty) return Event::None;
    // Handed up with message_ filled, before the Acknowledge call that the known kinds get.
    if (kind == M000Reply::Other) return Event::Reply;
    // A notification is no answer: it is acknowledged and the wait for the real reply goes on.
    if (kind == M000Reply::Notification) {
        Acknowledge(link);
        exchange_.KeepAlive();
        return Event::Notification;
    }
    const M000Reply awaited = in_status_ ? M000Reply::Status : expected_;
    const bool own = kind == awaited && (kind == M000Reply::Status || EchoesControl(message_));
    // Both notes run before the acknowledgement, so their receiver has seen the reply before the
    // terminal can take it as delivered. Status answers go to neither.
    if (own && kind != M000Reply::Status && note_) note_(message_);
    if (!own && kind != M000Reply::Status && stray_note_) stray_note_(message_);
    Acknowledge(link);
    // A reply of another kind, or to another request (a repeat of an earlier one, which carries
    // its control number), says nothing about this one.
    if (kind != awaited) return kind == M000Reply::Status ? Event::None : Event::Stray;
    // The right kind alone is not enough: a purchase reply with control 411 is a Stray for request
    // 412.
    if (kind != M000Reply::Status) return EchoesControl(message_) ? Event::Reply : Event::Stray;
    // The result stands at offset 4, so "M000000" is good. On a refusal the operation's request is
    // not sent.
    if (!M000Succeeded(message_, 4)) return Event::StatusRefused;
    status_accepted_ = true;
    // Cleared before the request goes out, so that replies are now matched against expected_ and a
    // time-out counts as the request's.
    in_status_ = false;
    // The operation's request gets sends of its own.
    exchange_.Send(Bytes(request_));
    return Event::None;
}
