/*
 * Turns SafePay requests into framed bytes and turns the bytes that come back into a reply state
 * plus decoded values. Going out, a command or property call reaches Send, which notes what was
 * asked, flips the sequence bit, has BuildFrame add CRC, stuffing and ETX, and hands the result to
 * the writer. Coming in, ReceiveByte unstuffs one byte at a time, FrameComplete checks length and
 * CRC, and ParseReply sorts by the letter byte. The two directions meet in last_kind_, because the
 * same result code means different things after a command and after a property frame.
 */
#include "cashmachines/safepay/safepay_link.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "devices/protocol/checks.h"
#include "devices/protocol/wire.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

// The values index the name table in SetRxState, so a new state needs its name at the same
// position there.
enum RxState { kWaitStx = 0, kDataIn = 1, kDataInAfterDle = 2 };

constexpr uint8_t kFrameHead = 0x05;
constexpr uint8_t kResult = 'X';
constexpr uint8_t kValue = 'W';
constexpr uint8_t kEvent = 'E';
// Bytes before the value: STX, head, sequence, letter and the two code bytes.
constexpr int kHeader = 6;

// Indexed directly by command code, so the order is part of the data; the empty entry fills slot
// 0, which is no command.
constexpr const char* kCommandNames[] = {
    "",           "DispenseCash",  "DispenseChange", "ReadCashCount", "BeginDeposit",    "FixDeposit",
    "EndDeposit", "OpenSP",        "CloseSP",        "CheckHealth",   "ReleaseCassette", "ReleaseUnitCover",
    "DumpChange", "LatchCassette", "PauseDeposit",   "ResumeDeposit",
};

struct CodeText {
    int code;
    const char* text;
};

// Property codes have gaps, so these tables carry the code in the row and are searched by Find
// instead of being indexed.
constexpr CodeText kPropertyNames[] = {
    {1, "CurrencyCode"}, {7, "DepositCashCount"},   {8, "DispenseCashCount"},   {12, "Device Status"},
    {13, "Full Status"}, {14, "Check Health Text"}, {15, "DispenseAmount"},     {16, "DepositAmount"},
    {17, "OperatorId"},  {18, "DateTime"},          {19, "SelectCassetteUnit"}, {20, "SelectSPUnit"},
    {21, "DumpMode"},    {24, "TransType"},         {27, "Inventory"},          {28, "EmptyStatus"},
};

constexpr CodeText kPropertyTexts[] = {
    {1, "Active currency: "},
    {2, "Currencies supported: "},
    {3, "Currencies accepted: "},
    {4, "Supported units for active currency: "},
    {5, "Dispensable subset of CurrencyCashList: "},
    {6, "Subset of CurrencyCashList acceptable as deposit: "},
    {7, "Coin/Note Unit, Count: "},
    {8, "List of active currency units to be Dispensed: "},
    {9, "List of active currency units on stock: "},
    {10, "A Boolean indicating stock uncertainty: "},
    {12, "Status of Device: "},
    {13, "Full Status: "},
    {14, "Next queued health check string: "},
    {15, "Amount to be/was Dispensed in active currency: "},
    {16, "Amount so far deposited in active currency: "},
    {17, "Identifier for current operator: "},
    {18, "SafePay datetime: "},
    {19, "SafePay cassette specified: "},
    {20, "SafePay unit identified: "},
    {21, "Dump mode for note transfers: "},
    {22, "Value of note unit of currency to be bypassed: "},
    {24, "Statistics: "},
    {25, "Mode how an amount dispensed is mixed among denominations: "},
    {26, "Events enable: "},
    {27, "List of all currency stockpile: "},
    {28, "Empty Status: "},
};

constexpr CodeText kEventTexts[] = {
    {1, "Device Status: "},  {2, "Deposit Amount: "},    {3, "Dispense Amount: "},
    {4, "Inventory List: "}, {5, "Check Health Text: "},
};

// Codes above 255 come from the two-byte result: bytes 01 01 give 1 * 256 + 1 = 257, "Operation
// cannot complete". An unlisted code is still treated as an error, just with an empty text.
constexpr CodeText kErrorTexts[] = {
    {1, "Unknown"},
    {2, "Property or action not accessible in present state"},
    {3, "Busy"},
    {4, "Invalid"},
    {5, "Unavailable"},
    {6, "Certificate missing or non-valid"},
    {201, "Required deposit unit not found"},
    {202, "Required deposit unit not latched"},
    {203, "Required deposit unit type not matched"},
    {204, "Coin validator malfunction"},
    {255, "Unknown error"},
    {256, "Execution error"},
    {257, "Operation cannot complete"},
    {401, "Deposit unit sensor malfunction"},
    {402, "Deposit unit contains unexpected note"},
    {403, "Deposit unit not ready"},
    {404, "Deposit unit dyed"},
};

// One line of the device-status text per fault bit, in the order they are shown.
struct StatusBit {
    // Index into status_bytes, so it must stay within 0 to 2.
    int byte;  // 0 coin unit, 1 note unit, 2 general
    uint8_t mask;
    const char* text;
};
// Row order sets the order of the lines in the warning. Bit 0x40 of the note byte has no row,
// matching ParseDeviceStatus, which does not count it as a fault.
constexpr StatusBit kStatusBits[] = {
    {0, 0x01, "Coin unit I/O error"},
    {1, 0x01, "Note unit I/O error"},
    {0, 0x02, "Error detected paying out coins"},
    {1, 0x02, "Jamming notes. A problem within the note feeding mechanism"},
    {0, 0x04, "Jamming coins. A problem within the coin sorting mechanism"},
    {1, 0x04, "Jamming notes. A problem in the transition to cassette"},
    {0, 0x08, "General coin unit error"},
    {1, 0x08, "General note unit error"},
    {0, 0x10, "Internal error"},
    {1, 0x10, "Note reader unit I/O error"},
    {2, 0x10, "Urgent message pending"},
    {0, 0x20, "Error on internal resources"},
    {1, 0x20, "Note library error"},
    {0, 0x40, "NOVRAM battery failure"},
    {0, 0x80, "Configuration Error"},
    {1, 0x80, "General note reader unit error"},
};

// A linear search that returns an empty string, not null, for an unknown code, so callers can
// print or dereference the result unchecked.
const char* Find(std::span<const CodeText> table, int code) {
    for (const CodeText& row : table)
        if (row.code == code) return row.text;
    return "";
}

// An unknown code yields an empty String without a call to Translate.
String Translated(std::span<const CodeText> table, int code) {
    const char* text = Find(table, code);
    return String(*text ? Translate(text) : "");
}

// These three bytes steer the receiver's state machine, so inside the data they need a DLE in
// front.
bool MustStuff(uint8_t byte) { return byte == ctl::kStx || byte == ctl::kEtx || byte == ctl::kDle; }

// The NUL-terminated text from offset, never past the frame's end.
String TextFrom(std::span<const uint8_t> frame, int offset) {
    // ParseReply gets the frame without CRC and ETX, so a text lacking its NUL stops before them.
    // An offset at or past the end gives an empty text.
    String text;
    for (size_t i = static_cast<size_t>(offset); i < frame.size() && frame[i] != 0; ++i)
        text.AppendChar(static_cast<char>(frame[i]));
    return text;
}

// Keeps empty parts and returns at least one: "" gives one empty part and "a;" gives "a" and "".
// Callers may therefore use the first part unchecked but must skip empty items.
std::vector<std::string> Split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        parts.emplace_back(
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

// Reads leading digits and stops at the first other character, so "500:3" gives 500 and an empty
// text gives 0.
int32_t Number(std::string_view text) {
    int32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        // Checked before multiplying, so the largest possible result is 100000000 * 10 + 9 =
        // 1000000009, which still fits int32_t. Further digits are ignored.
        if (value > 100000000) break;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

// CRC-16 with polynomial 0x8005, start value 0, high bit first and no final XOR. Sending and
// checking both use it on unstuffed bytes, from STX through the last value byte.
uint16_t SafePayCrc(std::span<const uint8_t> bytes) {
    uint16_t crc = 0;
    for (uint8_t byte : bytes) {
        crc ^= static_cast<uint16_t>(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc =
                (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x8005) : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

const char* SafePayCommandName(int code) {
    // Code 0 and codes past the table give an empty name, so a new command has to be added to the
    // table to show up in the log.
    return code >= 1 && code < static_cast<int>(std::size(kCommandNames)) ? kCommandNames[code] : "";
}
const char* SafePayPropertyName(int code) { return Find(kPropertyNames, code); }
String SafePayPropertyText(int code) { return Translated(kPropertyTexts, code); }
String SafePayEventText(int code) { return Translated(kEventTexts, code); }
String SafePayErrorText(int code) { return Translated(kErrorTexts, code); }

// Drops a half-received frame and the last reply; decoded amounts, counts and texts stay. With the
// sequence at 1, the next Send flips it to 0.
void SafePayLink::Reset() {
    receive_.clear();
    rx_state_ = kWaitStx;
    sequence_ = 1;
    reply_ = SafePayReply::None;
}

// Takes the plain frame from STX to the last value byte and returns the wire form. The CRC is
// computed before stuffing, so the receiver has to unstuff before it can check.
std::vector<uint8_t> SafePayLink::BuildFrame(std::span<const uint8_t> frame) {
    const uint16_t crc = SafePayCrc(frame);
    std::vector<uint8_t> body(frame.begin(), frame.end());
    body.push_back(static_cast<uint8_t>(crc >> 8));
    body.push_back(static_cast<uint8_t>(crc & 0xFF));
    transmit_.clear();
    for (size_t i = 0; i < body.size(); ++i) {
        // Stuffing starts at the letter byte: the leading STX must stay bare to mark the start,
        // and the head and sequence bytes are not control characters. The CRC bytes are covered
        // too, since either may happen to equal one. ReadCashCount, code 3, goes out as DLE 03,
        // because a bare 03 would end the frame.
        if (i >= 3 && MustStuff(body[i])) transmit_.push_back(ctl::kDle);
        transmit_.push_back(body[i]);
    }
    // Added after the loop so that it stays unstuffed; a bare ETX is what ends the frame.
    transmit_.push_back(ctl::kEtx);

    const char* prefix = frame.size() > 3 && frame[3] == 'C'   ? "Command: "
                         : frame.size() > 3 && frame[3] == 'R' ? "Read Property: "
                                                               : "Write Property: ";
    // The low code byte, enough for the log since Send sets the high byte to 0.
    const int code = frame.size() > 5 ? frame[5] : 0;
    const char* name =
        frame.size() > 3 && frame[3] == 'C' ? SafePayCommandName(code) : SafePayPropertyName(code);
    Log(LogCategory::Device, 1, "%s%s", Translate(prefix), name);
    return transmit_;
}

void SafePayLink::Send(uint8_t letter, int kind, SafePayProperty property, uint8_t code,
                       std::span<const uint8_t> value) {
    // Holds either a command code or a SafePayFrameKind in one int, so the two sets of values must
    // not overlap; otherwise ParseReply would take a command's reply for a property's.
    last_kind_ = kind;
    last_property_ = property;
    // Alternates between 0 and 1 with every frame, including one sent again through here.
    sequence_ ^= 1;
    std::vector<uint8_t> frame = {ctl::kStx, kFrameHead, sequence_, letter, 0x00, code};
    frame.insert(frame.end(), value.begin(), value.end());
    const std::vector<uint8_t> wire = BuildFrame(frame);
    if (writer_) writer_(wire);
    reply_ = SafePayReply::None;
    send_tick_ = GetTicks();
}

void SafePayLink::SendCommand(SafePayCommand command) {
    Send('C', static_cast<int>(command), SafePayProperty::None, static_cast<uint8_t>(command), {});
}

void SafePayLink::ReadProperty(SafePayProperty property) {
    Send('R', static_cast<int>(SafePayFrameKind::Read), property, static_cast<uint8_t>(property), {});
}

void SafePayLink::WriteProperty(SafePayProperty property, std::span<const uint8_t> value) {
    Send('W', static_cast<int>(SafePayFrameKind::Write), property, static_cast<uint8_t>(property), value);
}

// With no frame on record, a result code is judged as if it followed a command: 0 is Success and 3
// is Busy.
void SafePayLink::ForgetFrame() { last_kind_ = static_cast<int>(SafePayFrameKind::Nothing); }

// Puts back the reply and the frame it belongs to, so another exchange can run in between. The
// sequence bit and send tick are left alone, as they belong to what last went out on the wire.
void SafePayLink::Restore(SafePayReply reply, int kind, SafePayProperty property) {
    reply_ = reply;
    last_kind_ = kind;
    last_property_ = property;
}

void SafePayLink::SetRxState(int state) {
    if (state == rx_state_) return;
    rx_state_ = state;
    static constexpr const char* kNames[] = {"***RX_STATE_WAIT_STX***", "***RX_STATE_DATA_IN***",
                                             "***RX_STATE_DATA_IN_AFTER_DLE***"};
    Log(LogCategory::Device, 4, "%s", kNames[state]);
}

void SafePayLink::ReceiveByte(uint8_t byte) {
    switch (rx_state_) {
        case kWaitStx:
            // Anything before an STX is discarded, so noise between frames does no harm.
            if (byte != ctl::kStx) return;
            receive_.clear();
            receive_.push_back(byte);
            SetRxState(kDataIn);
            return;
        case kDataIn:
            if (byte == ctl::kDle) {
                SetRxState(kDataInAfterDle);
                return;
            }
            // Bytes beyond the limit are dropped but the state machine keeps running, so the
            // closing ETX still ends the frame and returns the receiver to waiting.
            if (receive_.size() < kMaxFrame) receive_.push_back(byte);
            if (byte == ctl::kEtx) FrameComplete();
            return;
        default:
            // The byte after a DLE is data whatever its value, so it is not tested for ETX: DLE 03
            // stores a 03 and the frame goes on.
            if (receive_.size() < kMaxFrame) receive_.push_back(byte);
            SetRxState(kDataIn);
            return;
    }
}

void SafePayLink::FrameComplete() {
    // The buffer is emptied and the state reset before any check, so a rejected frame leaves the
    // receiver ready for the next STX. A rejected frame also leaves reply_ untouched and so looks
    // like no answer.
    const std::vector<uint8_t> frame = std::move(receive_);
    receive_.clear();
    SetRxState(kWaitStx);
    // An over-long frame lost its end; a frame without room for its header is not one.
    if (frame.back() != ctl::kEtx || frame.size() < kHeader + 3) return;
    // The three bytes cut off are the CRC, high byte first, and ETX. In the shortest accepted
    // frame of 9 bytes, the body is 6 and the CRC sits at 6 and 7.
    const size_t body = frame.size() - 3;
    const uint16_t crc = SafePayCrc(std::span(frame.data(), body));
    if (frame[body] != (crc >> 8) || frame[body + 1] != (crc & 0xFF)) return;
    ParseReply(std::span(frame.data(), body));
}

void SafePayLink::ParseReply(std::span<const uint8_t> frame) {
    // Cleared for each valid frame, so a nonzero code belongs to the latest one.
    result_code_ = 0;
    const WireReader reader(frame);
    switch (frame[3]) {
        case kResult: {
            const std::optional<uint8_t> high = reader.At(6), low = reader.At(7);
            if (!high || !low) return;  // too short to hold its code: dropped like a bad CRC
            result_code_ = *high * 256 + *low;
            // A read is answered by a value, so a bare result of 0 after a property frame means
            // Busy and the frame has to go again, while after a command the same 0 is Success.
            // Result 3 is Busy after a command and leaves reply_ as it was after a property frame.
            const bool after_property = last_kind_ == static_cast<int>(SafePayFrameKind::Write) ||
                                        last_kind_ == static_cast<int>(SafePayFrameKind::Read);
            if (result_code_ == 0) {
                if (after_property) {
                    reply_ = SafePayReply::Busy;
                    Log(LogCategory::Device, 1, "%s", Translate("SafePay busy. Re-send the Property Frame"));
                } else {
                    reply_ = SafePayReply::Success;
                    Log(LogCategory::Device, 1, "%s", Translate("Operation finished with success"));
                }
            } else if (result_code_ == 3) {
                if (!after_property) {
                    reply_ = SafePayReply::Busy;
                    Log(LogCategory::Device, 1, "%s", Translate("SafePay busy. Re-send the Command Frame"));
                }
            } else {
                reply_ = SafePayReply::Error;
                Log(LogCategory::Device, 1, "%s",
                    TranslateFormat("ERROR: %s", SafePayErrorText(result_code_).CStr()).CStr());
            }
            return;
        }
        case kValue:
        case kEvent:
            ParseProperty(frame, frame[3] == kEvent);
            return;
        default:
            reply_ = SafePayReply::Success;
            Log(LogCategory::Device, 1, "%s", Translate("Operation finished with success"));
            return;
    }
}

// Decodes values and events alike. A code without a case, or a frame too short for its value,
// leaves reply_ unchanged.
void SafePayLink::ParseProperty(std::span<const uint8_t> frame, bool event) {
    const int code = frame[4] * 256 + frame[5];
    const String description = event ? SafePayEventText(code) : SafePayPropertyText(code);
    WireReader reader(frame);
    switch (code) {
        case static_cast<int>(SafePayProperty::DepositAmount):
        case static_cast<int>(SafePayProperty::DispenseAmount): {
            // The amount is four bytes in cents, high byte first: 00 00 04 D2 is 1234, logged as
            // 12.34.
            if (!reader.Seek(kHeader)) return;
            const std::optional<uint32_t> cents = reader.U32BigEndian();
            if (!cents) return;
            (code == static_cast<int>(SafePayProperty::DepositAmount) ? deposited : dispensed) = *cents;
            Log(LogCategory::Device, 1, "%s %0.2f EUR", description.CStr(), *cents * 0.01);
            reply_ = SafePayReply::Success;
            return;
        }
        case static_cast<int>(SafePayProperty::DeviceStatus):
            // Ensures the three status bytes exist before ParseDeviceStatus indexes them.
            if (frame.size() < kHeader + 3) return;
            ParseDeviceStatus(frame);
            return;
        case static_cast<int>(SafePayProperty::CheckHealthText): {
            const String text = TextFrom(frame, kHeader);
            // Recorded in both modes, so the caller can tell when a read brought no further text.
            last_health_empty = text.IsEmpty();
            // A text the operator asked for is shown at once, even when there is none; otherwise
            // the texts collect in health_text, one per line.
            if (health_text_asked) {
                QueueWarning(text.IsEmpty() ? Translate("No Messages!") : text.CStr());
            } else if (!text.IsEmpty()) {
                health_text.Append(text).AppendChar('\n');
            }
            reply_ = SafePayReply::Success;
            return;
        }
        case static_cast<int>(SafePayProperty::DepositCashCount):
            ParseDepositCounts(TextFrom(frame, kHeader));
            reply_ = SafePayReply::Success;
            return;
        case static_cast<int>(SafePayProperty::Inventory):
            // The list starts at byte 12, six bytes after the header, so a shorter frame cannot
            // hold one.
            if (frame.size() < 12) return;
            ParseInventory(TextFrom(frame, 12));
            reply_ = SafePayReply::Success;
            return;
        default:
            return;
    }
}

void SafePayLink::ParseDeviceStatus(std::span<const uint8_t> frame) {
    for (int i = 0; i < 3; ++i) status_bytes[i] = frame[kHeader + i];
    // Any coin bit and any note bit except 0x40 make the reply an Error. The general byte does not
    // count: 00 40 10 is a Success, though it still shows "Urgent message pending".
    const bool fault = status_bytes[0] != 0 || (status_bytes[1] & ~0x40) != 0;
    reply_ = fault ? SafePayReply::Error : SafePayReply::Success;
    String text;
    for (const StatusBit& bit : kStatusBits)
        if (status_bytes[bit.byte] & bit.mask) text.Append(Translate(bit.text)).AppendChar('\n');
    // Status is read repeatedly, so a warning is queued only when the text changes. A clear status
    // empties the stored text, which lets the same fault warn again when it returns.
    if (text.View() == status_text.View()) return;
    status_text = text;
    if (!text.IsEmpty()) QueueWarning(text.CStr());
}

// Coins stand before the semicolon and notes after it, each as cents:count. "100:2,200:1;500:3"
// adds two 1.00 coins, three 5.00 notes and one 2.00 coin, in that order, because the loop takes a
// coin and a note in turn.
void SafePayLink::ParseDepositCounts(const String& text) {
    const std::vector<std::string> lists = Split(text.View(), ';');
    const std::vector<std::string> coins = Split(lists[0], ',');
    const std::vector<std::string> notes =
        lists.size() > 1 ? Split(lists[1], ',') : std::vector<std::string>{};
    auto add = [this](const std::string& item, DenominationKind kind) {
        if (item.empty()) return;
        const size_t colon = item.find(':');
        // The whole item can be passed, as Number stops at the colon.
        const int32_t cents = Number(item);
        const int32_t count =
            colon == std::string::npos ? 0 : Number(std::string_view(item).substr(colon + 1));
        replenish.Add({kind, cents, count});
    };
    for (size_t i = 0; i < std::max(coins.size(), notes.size()); ++i) {
        if (i < coins.size()) add(coins[i], DenominationKind::Coin);
        if (i < notes.size()) add(notes[i], DenominationKind::Note);
    }
}

// Here the separators are the other way round from the deposit counts: colons between items, a
// comma before the count. "200,10:500,3" is ten 2.00 coins and three 5.00 notes. Items are added
// to what inventory already holds, as nothing is cleared here.
void SafePayLink::ParseInventory(const String& text) {
    for (const std::string& item : Split(text.View(), ':')) {
        if (item.empty()) continue;
        const size_t comma = item.find(',');
        const std::string value = item.substr(0, comma);
        const std::string units = comma == std::string::npos ? std::string() : item.substr(comma + 1);
        Log(LogCategory::Device, 1, "type: %s - units: %s", value.c_str(), units.c_str());
        const int32_t cents = Number(value);
        // The list does not say which kind an item is, so the value decides: up to 200 cents is a
        // coin, above that a note. A missing count becomes 0.
        inventory.Add({cents <= 200 ? DenominationKind::Coin : DenominationKind::Note, cents, Number(units)});
    }
}
