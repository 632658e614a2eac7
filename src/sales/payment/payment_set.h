#pragma once
// The payments of one close: built by the payment dialogs, carried by the registration message.
// A set travels as its 40-byte head followed by count lines of 68 bytes.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "data/catalogue/payment_records.h"
#include "foundation/core/byte_reader.h"
#include "foundation/text/string.h"

inline constexpr int kNoClientAccount = 999999;

#pragma pack(push, 4)
struct alignas(4) PaymentLine {
    double value = 0;
    int32_t method = 0;                  // payment method code; 1 is cash
    int32_t account = kNoClientAccount;  // client code charged
    char text[19] = {};                  // e.g. "Payment table 12"
    char reference[33] = {};             // e.g. the client's tax number

    // Texts are cut to fit with their terminating NUL.
    void SetText(std::string_view value);
    void SetReference(std::string_view value);
};
#pragma pack(pop)
static_assert(sizeof(PaymentLine) == 68);

class PaymentSet {
  public:
    static constexpr size_t kHeadBytes = 40;
    static constexpr size_t kLineBytes = sizeof(PaymentLine);

    // Empties the set: header words 0 and no lines.
    void Clear() { *this = PaymentSet(); }
    void SetLines(std::vector<PaymentLine> lines) { lines_ = std::move(lines); }
    const std::vector<PaymentLine>& Lines() const { return lines_; }
    int LineCount() const { return static_cast<int>(lines_.size()); }
    size_t ByteSize() const { return kHeadBytes + kLineBytes * lines_.size(); }

    // Appends the block: the 40-byte head (employee, origin, own cashier, document type, print
    // kind, line count, original process, change, loyalty word), then the lines.
    void WriteBlock(String& out) const;
    // The block at the reader, which is left just after its lines; nullopt when the head or the
    // lines it counts are cut short, or the count is negative.
    static std::optional<PaymentSet> ReadBlock(ByteReader& reader);

    int32_t employee = 0;
    int32_t origin = 0;
    int32_t own_cashier = 0;
    int32_t document_type = 0;
    int32_t print_kind = 0;
    int32_t original_process = 0;  // of the original document when a credit note is closed
    double change = 0;             // handed back; never below 0
    int32_t loyalty_done = 0;      // set once the loyalty step has run
    // Asked for by a hand-held: nobody stands at the till for this close, so a refusal goes back to
    // the caller and into the till's error list instead of a box (not part of the stored block).
    bool unattended = false;
    // The transaction identifier of this payment (a hand-held's; empty for the till's own screen,
    // whose card step makes one): the device-money records of the close carry it (not stored).
    String transaction;

  private:
    std::vector<PaymentLine> lines_;
};
