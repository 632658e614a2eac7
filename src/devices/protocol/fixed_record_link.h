#pragma once
// The fixed record link of devices reached over a socket that frame their messages by size alone (a
// card payment service, a cash machine's server): no start or end bytes, no acknowledgement, no
// check. A request is one 263-byte record (kind, sub-code, eight-digit amount in cents, a zero byte,
// a 22-character data field, zeros); a reply is one 5128-byte record: a 32-bit little-endian return
// code, a 32-bit little-endian receipt length N, N receipt bytes, a 16-bit big-endian data length L
// and L bytes of items, each a 4-character tag, a length byte and that many value bytes. Every
// length is checked against the record: a reply whose lengths reach beyond it is refused as a whole.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kFixedRequestSize = 263;
inline constexpr int kFixedReplySize = 5128;
inline constexpr int kFixedDataSize = 22;

using FixedRequest = std::array<uint8_t, kFixedRequestSize>;

// The request record. The amount is written as eight digits ("00000000" when cents is 0); a data
// text shorter than 22 characters is padded with zero bytes, a longer one cut, and an empty one
// gives 22 '0' characters. Nullopt when cents does not fit eight digits.
std::optional<FixedRequest> BuildFixedRequest(char kind, char sub_code, int64_t cents, std::string_view data);

struct FixedRecordItem {
    std::string tag;  // four characters
    std::string value;
};

struct FixedReply {
    int32_t code = 0;
    std::string receipt;  // the N receipt bytes
    std::vector<FixedRecordItem> items;

    // The value of the first item with that tag, or nullopt (values are never searched as text).
    std::optional<std::string_view> Find(std::string_view tag) const;
};

// Why a reply record was refused.
enum class FixedReplyFault : uint8_t {
    ReceiptOverruns,  // N reaches beyond the record (or is negative)
    DataOverruns,     // the data length reaches beyond the record
    ItemOverruns,     // an item's head or value reaches beyond the data
};

struct FixedReplyReading {
    std::optional<FixedReply> reply;
    FixedReplyFault fault = FixedReplyFault::ReceiptOverruns;  // when reply is empty
};

// Reads one whole reply record through the bounds-checked reader.
FixedReplyReading ReadFixedReply(std::span<const uint8_t, kFixedReplySize> record);

// The short text some replies carry in place of the receipt: a 16-bit big-endian length at offset 8
// and that many bytes from offset 10 (the receipt length is not looked at). Nullopt when the length
// reaches beyond the record.
std::optional<std::string> ReadFixedShortText(std::span<const uint8_t, kFixedReplySize> record);
// The return code of a record, which every reply has whatever its lengths say.
int32_t FixedReplyCode(std::span<const uint8_t, kFixedReplySize> record);

// Assembles reply records from bytes that arrive in pieces of any size; a partial record waits for
// the rest. Reset forgets a partial record (a new request, a closed connection).
class FixedRecordReceiver {
  public:
    // Takes one byte; true when it completed a record, which Record() then holds until the next byte.
    bool Feed(uint8_t byte);
    std::span<const uint8_t, kFixedReplySize> Record() const {
        return std::span<const uint8_t, kFixedReplySize>(buffer_);
    }
    int Count() const { return count_; }
    void Reset() { count_ = 0; }

  private:
    std::array<uint8_t, kFixedReplySize> buffer_{};
    int count_ = 0;
};

// The request head (kind, sub-code, eight-digit amount, a zero byte) written into a record of any
// size of at least 11 bytes, for services whose requests are longer than 263 bytes; the data text
// follows from byte 11, cut at the record's end. The record is cleared first. False (the record
// untouched) when cents does not fit eight digits or the record cannot hold the head.
[[nodiscard]] bool WriteFixedRequestHead(std::span<uint8_t> record, char kind, char sub_code, int64_t cents,
                                         std::string_view data);
