#pragma once
// The SafePay wire: frames STX 05 seq letter 00 code [value] CRC-hi CRC-lo ETX, the CRC-16 over
// everything before it (STX included), and every byte from the letter to the CRC that is STX, ETX
// or DLE sent after a DLE. SafePayLink builds and writes one frame per send, takes the machine's
// bytes one at a time and decodes each good frame into the few values the message layer acts on.
// A reply is never matched against the frame it answers: whatever arrives last is the reply.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cashmachines/base/denominations.h"
#include "foundation/text/string.h"

enum class SafePayCommand : uint8_t {
    DispenseCash = 1,
    DispenseChange = 2,
    ReadCashCount = 3,
    BeginDeposit = 4,
    FixDeposit = 5,
    EndDeposit = 6,
    OpenSP = 7,
    CloseSP = 8,
    CheckHealth = 9,
    ReleaseCassette = 10,
    ReleaseUnitCover = 11,
    DumpChange = 12,
    LatchCassette = 13,
    PauseDeposit = 14,
    ResumeDeposit = 15,
};

enum class SafePayProperty : uint8_t {
    None = 0,
    CurrencyCode = 1,
    DepositCashCount = 7,
    DispenseCashCount = 8,
    DeviceStatus = 12,
    FullStatus = 13,
    CheckHealthText = 14,
    DispenseAmount = 15,
    DepositAmount = 16,
    OperatorId = 17,
    DateTime = 18,
    SelectCassetteUnit = 19,
    SelectSPUnit = 20,
    DumpMode = 21,
    TransType = 24,
    Inventory = 27,
    EmptyStatus = 28,
};

// What was sent last: a command code 1-15, or one of these.
enum class SafePayFrameKind : int { Nothing = 16, Write = 17, Read = 18 };

enum class SafePayReply : uint8_t { None = 0, Error = 1, Success = 2, Busy = 3 };

uint16_t SafePayCrc(std::span<const uint8_t> bytes);

// The log names and translated descriptions of the wire's codes ("" for an unknown code).
const char* SafePayCommandName(int code);
const char* SafePayPropertyName(int code);
String SafePayPropertyText(int code);
String SafePayEventText(int code);
String SafePayErrorText(int code);

class SafePayLink {
  public:
    using Writer = std::function<void(std::span<const uint8_t>)>;

    static constexpr int kMaxFrame = 255;

    explicit SafePayLink(Writer writer) : writer_(std::move(writer)) {}

    // The receiver and the sequence bit as after start-up: the first frame carries 0.
    void Reset();

    // Each send records what is outstanding, clears the reply and notes the tick.
    void SendCommand(SafePayCommand command);
    void ReadProperty(SafePayProperty property);
    void WriteProperty(SafePayProperty property, std::span<const uint8_t> value);
    // Nothing outstanding (the layer waits for a window, not for the machine).
    void ForgetFrame();

    // One byte from the machine; a whole frame with a good CRC is decoded at once.
    void ReceiveByte(uint8_t byte);

    // The stuffed frame as it goes on the wire (also kept as the transmit buffer).
    std::vector<uint8_t> BuildFrame(std::span<const uint8_t> frame);

    int LastKind() const { return last_kind_; }
    SafePayProperty LastProperty() const { return last_property_; }
    bool IsCommand(SafePayCommand command) const { return last_kind_ == static_cast<int>(command); }
    bool IsRead(SafePayProperty property) const {
        return last_kind_ == static_cast<int>(SafePayFrameKind::Read) && last_property_ == property;
    }
    bool IsWrite(SafePayProperty property) const {
        return last_kind_ == static_cast<int>(SafePayFrameKind::Write) && last_property_ == property;
    }
    bool Outstanding() const { return last_kind_ != static_cast<int>(SafePayFrameKind::Nothing); }
    // Restores what a reply had set, so that the layer sees it again after an inserted read.
    void Restore(SafePayReply reply, int kind, SafePayProperty property);
    void SetLastProperty(SafePayProperty property) { last_property_ = property; }
    void SetReply(SafePayReply reply) { reply_ = reply; }
    void ClearTransmit() { transmit_.clear(); }

    SafePayReply Reply() const { return reply_; }
    int ResultCode() const { return result_code_; }
    int64_t SendTick() const { return send_tick_; }
    void RestartWait(int64_t tick) { send_tick_ = tick; }
    const std::vector<uint8_t>& Transmit() const { return transmit_; }

    uint32_t deposited = 0;
    uint32_t dispensed = 0;
    String status_text;
    String health_text;
    bool health_text_asked = false;  // the operator asked: each text is shown as it comes
    bool last_health_empty = true;   // the last Check Health Text reply held no text
    DenominationList inventory;
    DenominationList replenish;
    // The bytes of the last Device Status reply: coin unit, note unit, general conditions.
    uint8_t status_bytes[3] = {0, 0, 0};

  private:
    void Send(uint8_t letter, int kind, SafePayProperty property, uint8_t code,
              std::span<const uint8_t> value);
    void FrameComplete();
    void ParseReply(std::span<const uint8_t> frame);
    void ParseProperty(std::span<const uint8_t> frame, bool event);
    void ParseDeviceStatus(std::span<const uint8_t> frame);
    void ParseDepositCounts(const String& text);
    void ParseInventory(const String& text);
    void SetRxState(int state);

    Writer writer_;
    std::vector<uint8_t> transmit_;
    std::vector<uint8_t> receive_;
    int rx_state_ = 0;
    uint8_t sequence_ = 1;
    int last_kind_ = static_cast<int>(SafePayFrameKind::Nothing);
    SafePayProperty last_property_ = SafePayProperty::None;
    SafePayReply reply_ = SafePayReply::None;
    int result_code_ = 0;
    int64_t send_tick_ = 0;
};
