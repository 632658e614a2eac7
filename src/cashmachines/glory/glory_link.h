#pragma once
// The Glory server's records. The driver sends one 289-byte request (command character, mode
// character, eight-digit amount in cents, a zero byte, then the command's parameters) and reads
// 5128-byte replies (return code, logged text, item list: the card terminals' fixed reply record)
// and 2048-byte event records, which begin with 'X' and carry an XML text of what is being counted.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "devices/protocol/fixed_record_link.h"
#include "foundation/text/string.h"

inline constexpr int kGloryRequestSize = 289;
inline constexpr int kGloryEventSize = 2048;
inline constexpr int kGloryReplySize = kFixedReplySize;
inline constexpr int kGlorySlots = 11;           // quantity slots the driver keeps
inline constexpr int kGloryGroups = 16;          // quantity groups a request carries
inline constexpr int32_t kGloryNoReply = -9999;  // the return code kept while no reply has arrived

// The return codes the driver acts on; GloryReturnText names every code the server gives.
enum GloryReturnCode : int32_t {
    kGlorySuccess = 0,
    kGloryCancelled = 1,
    kGloryNoChange = 10,
    kGloryExclusiveError = 11,  // the machine is busy with what it does now
    kGloryInventoryError = 12,  // money is still waiting to be collected
    kGloryDeviceError = 100,
};
// The machine states a status reply carries in place of a return code, as far as the driver acts
// on them: from a deposit being counted to money waiting to be given back, a purchase holds money.
inline constexpr int32_t kGloryStateDepositBusy = 2000;
inline constexpr int32_t kGloryStateReplenishBusy = 2700;

using GloryRequest = std::array<uint8_t, kGloryRequestSize>;

// Request kinds: the command character that begins the record.
enum class GloryMsg : uint8_t {
    None = 0,
    Replenish = '0',
    Collect = '1',
    Options = '2',
    Unlock = '3',
    Purchase = '4',
    Inventory = '5',
    Cancel = '6',
    Return = '7',
    Day = '8',
    Status = '9',
    Exchange = 'C',
    SetEndpoint = 'E',
    SetFund = 'F',
    SetTimeout = 'T',
    SetWatermark = 'W',
    GetFund = 'f',
    GetWatermark = 'w',
};

// What the last reply led to.
enum class GloryResult : int32_t {
    None = 0,
    Purchase,
    Timeout,
    Error,
    Replenish,
    Collect,
    Inventory,
    RbwUnlock,
    RcwUnlock,
    ErrorPlugin,
    Return,
    Cancel,
    Day,
    SetTimeout,
    SetEndpoint,
    Options,
    Exchange,
    GetWatermark,
    SetWatermark,
    Status,
    SetFund,
    GetFund,
};

// The counts per denomination position: each slot holds a count's digits last digit first.
using GloryQuantities = std::array<char, kGlorySlots * 4>;
// Clears every slot to "0000".
void ClearGloryQuantities(GloryQuantities& quantities);
// Writes a count into slot n (digits reversed, the rest '0'); counts above 9999 keep four digits.
void SetGloryQuantity(GloryQuantities& quantities, int slot, int count);
// The count slot n carries in a request (its three low digits).
int GloryQuantity(const GloryQuantities& quantities, int slot);

// The inventories the machine reports (the digit an inventory request carries).
enum GloryInventoryKind : int {
    kGloryNoInventory = -1,
    kGloryTotalInventory = 1,
    kGloryDispensableInventory = 2,
    kGloryCassetteInventory = 3,
    kGloryWatermarkDifference = 4,
    kGloryFundDifference = 5,
};
// The ways an end of day empties the machine (the digit an end-of-day request carries).
enum GloryEndDayMode : int {
    kGloryNoEndDay = -1,
    kGloryCollectAll = 0,
    kGloryCollectBalance = 1,  // keeps the fund, which the levelling chain then restores
    kGloryCollectAboveFund = 2,
};

// What a request is built from.
struct GloryRequestInputs {
    int32_t amount_cents = 0;
    bool level_inventory = false;
    bool replenish_open = false;
    bool unlock_rcw = false;
    int end_day_mode = -1;
    int exchange_mode = -1;
    int options_mode = -1;
    int inventory_kind = -1;
    int timeout_seconds = 0;
    std::string glory_ip;
    GloryQuantities quantities{};
};

// The request record of that kind.
GloryRequest BuildGloryRequest(GloryMsg kind, const GloryRequestInputs& inputs);

// Cuts the incoming bytes into records: a record whose first byte is 'X' is an event of 2048
// bytes, any other a reply of 5128 bytes.
class GloryStreamCutter {
  public:
    enum class Completed : uint8_t { Nothing, Event, Reply };
    Completed Feed(uint8_t byte);
    // The record just completed (valid until the next Feed).
    std::span<const uint8_t> Record() const;
    int Count() const { return count_; }
    void Reset();

  private:
    std::array<uint8_t, kGloryReplySize> buffer_{};
    int count_ = 0;
    int completed_size_ = 0;
    bool event_ = false;
};

// The amount counted so far that an event carries, in cents, for the pending request: purchases
// and exchanges read the deposit counter, replenishes the replenish counter; nullopt when the
// event says nothing for that request.
std::optional<int64_t> GloryEventCountedCents(std::span<const uint8_t> event, GloryMsg pending);

// A decimal item value ("2000"); 0 for text that is not a number.
int64_t GloryItemNumber(const std::string& value);

// Texts: the machine's return codes (translated), its states (as the machine names them), and the
// trace names of request and result kinds.
String GloryReturnText(int code);
String GloryStateText(int code);
const char* GloryRequestName(GloryMsg kind);
const char* GloryResultName(GloryResult result);
