#pragma once
// The link of the card terminals that speak the "M000/P051" messages (Unicre, Petrotec and the
// Ingenico drivers): STX, a printable message, ETX and an XOR of the message and the ETX, with ACK
// and NAK alone between frames. Here are the pieces they share: the frame rule, the request head and
// the status request, the reply codes, the table-driven cutter of a reply into named fields (with
// the masking of its card fields for logs), and M000Session, the status-then-request exchange of one
// operation on an AckExchange. Everything a session holds is per device.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/protocol/ack_exchange.h"
#include "foundation/text/string.h"

// STX, message (1 to 1020 bytes), ETX, XOR of message and ETX; no stuffing.
FrameRule M000FrameRule();

// The status request, always these 8 bytes.
inline constexpr std::string_view kM000StatusRequest = "M00002G8";

// The 16-byte request head: code, "00", receipt mode, control number (3 digits), "02", "9782".
std::string M000RequestHead(std::string_view code, char receipt_mode, int control);
// The 24-byte purchase "P051": the head and the amount in cents as 8 digits; nullopt when the cents
// are negative or do not fit.
std::optional<std::string> M000PurchaseRequest(char receipt_mode, int control, int64_t cents);

// Control numbers 0 to 998, drawn anew for every request; one generator per device.
class M000ControlNumbers {
  public:
    int Next();

  private:
    uint32_t state_ = 0x2545F491u;
};

// What a reply is, by its first four characters.
enum class M000Reply : uint8_t {
    Empty,
    Status,          // M000
    Purchase,        // P151, P051, P251, P155
    Refund,          // P161, P061
    Reconciliation,  // P001
    LastReceipt,     // P099
    Period,          // T001
    Notification,    // M001
    Other,           // any other code: a terminal error
};
M000Reply ClassifyM000Reply(std::string_view message);
// Characters count..count+width of the message, "" where it is short.
std::string M000Text(std::string_view message, int offset, int width);
// Whether the three characters at offset read "000".
bool M000Succeeded(std::string_view message, int offset);
// The number at the start of text as the C library reads it (sign, digits; 0 when none).
int64_t LeadingNumber(std::string_view text);

// What the operator is told of a reply that answers no request of this operation; a refund reply
// means money may have gone back to a card.
String M000StrayText(std::string_view message);

// The state lines of the M000 drivers' trace, on the device category at level 4. Each driver names
// its states in its own tables of whole lines, by state value; a value outside its table is logged
// as an unknown state.
void TraceM000State(std::span<const char* const> lines, int state);
void TraceM000Link(std::span<const char* const> lines, int low);

// What the driver made of the terminal's last answer; the trace names it ("TPA_NONE").
enum class M000Result : uint8_t {
    None,
    StatusAck,
    StatusNak,
    StatusError,
    Notification,
    Purchase,  // accepted, the terminal printed the receipt
    PurchaseAck,
    PurchaseNak,
    Refund,
    RefundAck,
    RefundNak,
    Reconciliation,
    ReconciliationAck,
    ReconciliationNak,
    LastReceipt,
    LastReceiptAck,
    LastReceiptNak,
    PeriodAck,
    PeriodFileAck,  // closed, and the terminal answers with a file
    PeriodNak,
    Error,
};
void TraceM000Result(M000Result result);

// One field of a reply table: its name, whether it holds a number, its width, and when it is on the
// wire at all (an absent field takes no bytes).
enum class FieldPresence : uint8_t {
    Always,
    Chip,       // only in a "P155" reply
    Dcc,        // only when the reply's character 4 is not '0'
    Tip,        // only when character 5 is not '0'
    DccAndTip,  // both
    NotDigits,  // only when its trimmed characters are not all digits (empty counts as digits)
    P251,       // only in a "P251" reply
};
struct CutField {
    const char* name;
    bool number;
    int width;
    FieldPresence presence = FieldPresence::Always;
};

struct CutValue {
    std::string text;  // trimmed of bytes up to the space at both ends
    int offset = 0;    // where it lies in the message
    int width = 0;
};

// The fields of a reply cut by its table. Names compare without regard to ASCII case; a field the
// reply does not reach reads empty, and a number reads 0.
class CutRecord {
  public:
    CutRecord() = default;
    CutRecord(std::string_view message, std::span<const CutField> table);

    bool Has(std::string_view name) const;
    const std::string& Text(std::string_view name) const;
    int64_t Number(std::string_view name) const;
    const CutValue* Find(std::string_view name) const;
    bool IsEmpty() const { return fields_.empty(); }
    void Clear() { fields_.clear(); }

  private:
    std::map<std::string, CutValue> fields_;  // key: upper-case name
};

// The message as it may be logged: the named card-number fields keep only their last four digits,
// the other named fields become asterisks.
std::string MaskedMessage(std::string_view message, const CutRecord& record,
                          std::span<const char* const> card_numbers, std::span<const char* const> hidden);

// One operation on the link: the status request first (unless skipped), and once the terminal
// answers ready, the operation's request; then the reply that belongs to it: of its kind, and
// echoing its control number at offset 7. Other replies are acknowledged and reported as strays; a
// notification is acknowledged and restarts the answer time.
class M000Session {
  public:
    M000Session();

    enum class Event : uint8_t {
        None,
        Taken,           // the terminal acknowledged the frame just sent; its reply is awaited
        Reply,           // Message(): the request's reply, or a terminal error (not yet acknowledged)
        Notification,    // Message(): an M001, acknowledged
        StatusRefused,   // Message(): a status reply other than "000", acknowledged
        Stray,           // Message(): a reply of another kind, or with another request's control
                         // number, acknowledged; it ends nothing, the reply is still awaited
        GaveUp,          // three sends without ACK; Answered() tells whether any ACK or NAK came
        StatusTimeOut,   // the status reply never came; no request was sent
        RequestTimeOut,  // the request was taken and its reply never came
        Outside,         // Message(): a good frame while no operation runs, not yet answered (only
                         // with TakeOutsideFrames; otherwise such a frame is refused with NAK)
    };

    void SetAnswerTime(int milliseconds) { exchange_.SetAnswerTime(milliseconds); }
    // Called with the request's own reply just before it is acknowledged, so that the driver can
    // make it durable first.
    void SetReplyNote(std::function<void(const std::string& reply)> note) { note_ = std::move(note); }
    // Called with a reply to another request (a stray) just before it is acknowledged: an answer
    // that comes late, for a request the driver gave up, is made durable first.
    void SetStrayNote(std::function<void(const std::string& reply)> note) { stray_note_ = std::move(note); }
    // Logs each ACK and NAK taken from or given to the terminal at this level of the device
    // category; bad_check_reason (or null) names a NAK given for a frame whose check failed.
    void SetControlLog(int level, const char* bad_check_reason);
    // Starts an operation whose reply is of kind expected.
    void Start(std::string_view request, M000Reply expected, bool skip_status);
    void Stop();
    Event Step(DeviceLinkEnd* link);

    // Hands frames that come while no operation runs to the driver (Event::Outside), which takes
    // or refuses each.
    void TakeOutsideFrames(bool take) { take_outside_ = take; }

    void Acknowledge(DeviceLinkEnd* link) const { exchange_.Acknowledge(link); }
    void Refuse(DeviceLinkEnd* link) const { exchange_.Refuse(link); }
    const std::string& Message() const { return message_; }
    bool Running() const { return !exchange_.IsIdle(); }
    // The terminal acknowledged or refused a frame of this operation.
    bool Answered() const { return answered_; }
    // The last send was refused with NAK.
    bool LastRefused() const { return exchange_.Answered(); }
    // The operation's request (not the status request) was acknowledged.
    bool RequestTaken() const { return !in_status_ && exchange_.MessageTaken(); }
    // The terminal answered the status request "000" in this operation.
    bool StatusAccepted() const { return status_accepted_; }

  private:
    bool EchoesControl(std::string_view reply) const;

    AckExchange exchange_;
    std::function<void(const std::string& reply)> note_;
    std::function<void(const std::string& reply)> stray_note_;
    std::string request_;
    std::string message_;
    M000Reply expected_ = M000Reply::Purchase;
    bool in_status_ = false;
    bool answered_ = false;
    bool status_accepted_ = false;
    bool take_outside_ = false;
};
