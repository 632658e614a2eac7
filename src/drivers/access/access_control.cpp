/*
 * Drives door and turnstile hardware behind the common device interface and describes each kind
 * for the device registry. Control turns sold orders and open messages into queued pulses or, for
 * the turnstile with card readers, into the answer to a card just read. Poll moves everything on:
 * it takes in what the link has received, then steps the pulse queue, whose phases are carried out
 * by Switch, Hold and Done, or sends the next queued frame. The two HW-Group devices share one
 * telnet link class for output masks, input reports and passed-through data. Init has to run
 * first, because it resets the queues and protocol state.
 */
#include "drivers/access/access_control.h"

#include <cmath>

#include "devices/config/device_config.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "foundation/core/error_types.h"
#include "foundation/log/log.h"
#include "foundation/messages/message_queue.h"
#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/kitchen/order_ticket.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr uint8_t kOpenMessage = 8;
constexpr uint8_t kRefuseMessage = 9;
// Telnet command bytes. 255 introduces a command, so a data byte of that value travels doubled.
constexpr uint8_t kIac = 255;
constexpr uint8_t kSb = 250;
constexpr uint8_t kSe = 240;
constexpr uint8_t kNop = 241;
constexpr uint8_t kAyt = 246;
constexpr uint8_t kOption = 44;
// Subcodes of the telnet serial port option. The box confirms a request with the request code plus
// 100, here 51 and 151.
constexpr uint8_t kSetOutputs = 51;
constexpr uint8_t kOutputsSet = 151;
constexpr uint8_t kInputs = 52;
// Shortest time in milliseconds that an output stays on or off where the phase is ended by time.
constexpr int64_t kHoldMs = 400;
constexpr int64_t kKeepAliveMs = 5000;

// Without a link the bytes are dropped silently, so callers need no test of their own.
void WriteBytes(Device& device, std::string_view bytes) {
    if (DeviceLinkEnd* link = device.Input(0))
        link->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// An order that opens: one already sent, not one still being typed.
std::optional<MonitorOrder> SoldOrder(std::span<const uint8_t> message) {
    std::optional<MonitorOrder> order = ReadMonitorOrder(message);
    if (!order || order->process < 0) return std::nullopt;
    return order;
}

}  // namespace

// ---- HTTP relay board ----

void HttpRelayDevice::Init() {
    pulses_.Clear();
    buffer_.clear();
    acknowledged_ = status_ = false;
    for (bool& input : inputs_) input = false;
}

// A sold order pulses output 0, whatever its quantity; an open message names its output in the
// second byte. Nothing is switched here, the pulse only joins the queue that Poll works off.
int HttpRelayDevice::Control(std::span<const uint8_t> message) {
    if (message.empty() || !Input(0)) return 0;
    if (message[0] == kMonitorOrderCommand && SoldOrder(message)) pulses_.Queue(0);
    if (message[0] == kOpenMessage && message.size() >= 2) pulses_.Queue(message[1]);
    return 0;
}

void HttpRelayDevice::Send(const std::string& request) { WriteBytes(*this, request); }

// Output numbers are positions in kRelays: switching output 2 on sends "GET /3?4", switching it
// off "GET /4?4".
void HttpRelayDevice::Switch(int output, bool on) {
    acknowledged_ = false;
    static constexpr int kRelays[] = {0, 1, 4, 5};
    if (output < 0 || output > 3) return;  // nothing to switch: the pulse waits
    Send(String::Format("GET /%d?%d", on ? 3 : 4, kRelays[output]).CStr());
}

// Clearing status_ first makes Hold wait for a page requested after the switch, not judge by an
// older one.
void HttpRelayDevice::BeginHold(int, bool) {
    status_ = false;
    Send("GET /CHECKSTATUS.CGI");
}

// The board's own status page decides: if the input belonging to the output shows the wanted state
// the pulse advances, otherwise the switch is repeated. When no page has come after kRetryMs, it
// is requested again.
PulseVerdict HttpRelayDevice::Hold(int output, bool on, int64_t held_ms) {
    if (status_) return InputOn(output + 1) == on ? PulseVerdict::Advance : PulseVerdict::Repeat;
    if (held_ms > PulseMachine::kRetryMs) BeginHold(output, on);
    return PulseVerdict::Wait;
}

void HttpRelayDevice::Done(int output) {
    Log(LogCategory::Device, 2, "relay board: pulse of output %d done, %zu waiting", output,
        pulses_.Waiting());
}

// Collects reply text across polls until an end mark is seen, then evaluates it as a whole. A
// reply with "ACK" confirms a switch, one with "<BR>" is a status page.
void HttpRelayDevice::Receive() {
    DeviceLinkEnd* link = Input(0);
    if (!link) return;
    for (int byte; (byte = link->ReadByte()) >= 0;) {
        if (byte == 0) continue;
        // Bounds the buffer when no end mark ever arrives; the text so far is given up.
        if (buffer_.size() >= 2048) buffer_.clear();
        buffer_.push_back(static_cast<char>(byte));
        // These are the last characters of the three end marks, so the searches below run only
        // when a mark may just have been completed.
        if (byte != 'F' && byte != 'N' && byte != '>') continue;
        if (buffer_.find("</html>") == std::string::npos && buffer_.find("IO5=OFF") == std::string::npos &&
            buffer_.find("IO5=ON") == std::string::npos)
            continue;
        if (buffer_.find("ACK") != std::string::npos) {
            acknowledged_ = true;
        } else if (buffer_.find("<BR>") != std::string::npos) {
            status_ = true;
            // The digit before "=" is the input number, and the second character after it tells ON
            // from OFF. "IO5=ON" has "5" before and "N" there, so inputs_[4] becomes true;
            // "IO5=OFF" has "F" there and gives false.
            for (size_t at = buffer_.find('='); at != std::string::npos; at = buffer_.find('=', at + 1)) {
                if (at == 0 || buffer_[at - 1] < '1' || buffer_[at - 1] > '8') continue;
                inputs_[buffer_[at - 1] - '1'] = at + 2 < buffer_.size() && buffer_[at + 2] == 'N';
            }
        }
        buffer_.clear();
    }
}

// Receiving comes first, so that the pulse step already sees a status page that arrived since the
// last poll.
void HttpRelayDevice::Poll() {
    Receive();
    pulses_.Step(MonotonicMillis(), PulseMachine::kRetryMs);
}

// ---- HW-Group link ----

void HwGroupLink::Reset() {
    mask_ = 0;
    acknowledged_ = true;
    escape_ = 0;
    option_.clear();
}

// Remembers the time of writing, from which Poll judges when a keep-alive is due.
void HwGroupLink::Write(Device& device, std::span<const uint8_t> bytes, int64_t now_ms) {
    if (DeviceLinkEnd* link = device.Input(0)) link->Write(bytes);
    last_write_ = now_ms;
}

void HwGroupLink::SetMask(Device& device, uint8_t mask, bool force) {
    // A mask that is already set and confirmed is not sent again. An unconfirmed one is, so a
    // caller that calls often should look at Acknowledged first.
    if (mask == mask_ && acknowledged_ && !force) return;
    mask_ = mask;
    acknowledged_ = false;
    const uint8_t frame[] = {kIac, kSb, kOption, kSetOutputs, mask, kIac, kSe};
    Write(device, frame, MonotonicMillis());
}

// Gathers one option frame: command, SB, option, code, value, command, SE. Poll has put the first
// two bytes in already, so the fifth call completes the seven. A frame of another shape is
// discarded, and only an input report returns a value.
std::optional<int> HwGroupLink::Take(uint8_t byte) {
    option_.push_back(static_cast<char>(byte));
    if (option_.size() < 7) return std::nullopt;
    const auto at = [&](size_t i) { return static_cast<uint8_t>(option_[i]); };
    std::optional<int> inputs;
    if (at(0) == kIac && at(1) == kSb && at(2) == kOption && at(5) == kIac && at(6) == kSe) {
        // The echoed mask must equal the latest one sent; a late confirmation of an earlier mask
        // leaves the link unconfirmed.
        if (at(3) == kOutputsSet && at(4) == mask_) acknowledged_ = true;
        if (at(3) == kInputs) inputs = at(4);
    }
    option_.clear();
    escape_ = 0;
    return inputs;
}

// Separates telnet commands from plain data in both directions. escape_ is 0 in plain data, 1
// after a command byte and 2 inside an option frame; being a member, it lets a sequence split
// between two polls continue. Plain data goes on to port 0, and what port 0 delivers goes out to
// the box.
void HwGroupLink::Poll(Device& device, int64_t now_ms, const std::function<void(int)>& on_inputs) {
    DeviceLinkEnd* link = device.Input(0);
    DeviceLinkEnd* through = device.PortCount() > 0 ? device.Port(0) : nullptr;
    if (link) {
        std::string data;
        for (int value; (value = link->ReadByte()) >= 0;) {
            const auto byte = static_cast<uint8_t>(value);
            if (escape_ == 2) {
                if (auto inputs = Take(byte)) on_inputs(*inputs);
                continue;
            }
            if (escape_ == 1) {
                escape_ = 0;
                // A doubled 255 stands for one data byte 255.
                if (byte == kIac) {
                    data.push_back(static_cast<char>(byte));
                } else if (byte == kSb) {
                    // The two bytes already consumed are put back, so that Take can check the
                    // frame by fixed positions.
                    option_.assign({static_cast<char>(kIac), static_cast<char>(kSb)});
                    escape_ = 2;
                }  // NOP, AYT and the rest are ignored
                continue;
            }
            if (byte == kIac) {
                escape_ = 1;
                continue;
            }
            data.push_back(static_cast<char>(byte));
        }
        if (through && !data.empty())
            through->Write(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data.data()), data.size()));
    }
    if (through && link) {
        std::vector<uint8_t> out;
        // The size is tested before reading, so no byte is taken and then lost. A byte of 255 is
        // doubled, so starting from 252 the block can reach 254 bytes at most.
        for (int value; out.size() < 253 && (value = through->ReadByte()) >= 0;) {
            out.push_back(static_cast<uint8_t>(value));
            if (value == kIac) out.push_back(kIac);
        }
        if (!out.empty()) Write(device, out, now_ms);
    }
    // Any write restarts the interval, so the NOP goes out only when the link has been quiet for
    // more than five seconds.
    if (link && now_ms - last_write_ > kKeepAliveMs) {
        const uint8_t nop[] = {kIac, kNop};
        Write(device, nop, now_ms);
    }
}

// ---- HW-Group access box ----

void HwGroupAccessDevice::Init() {
    link_.Reset();
    pulses_.Clear();
    // Forced, because after Reset the link takes mask 0 as confirmed while the box may still have
    // outputs on.
    link_.SetMask(*this, 0, true);
}

// Switches the outputs off; nothing is sent if mask 0 is already confirmed.
bool HwGroupAccessDevice::Close(bool) {
    link_.SetMask(*this, 0);
    return true;
}

int HwGroupAccessDevice::Control(std::span<const uint8_t> message) {
    if (message.empty() || !Input(0)) return 0;
    // Both kinds of message pulse the one output chosen in the settings; an output number inside
    // an open message is not used.
    const int output = Config().GetInt("PORT");
    if (message[0] == kMonitorOrderCommand && SoldOrder(message)) pulses_.Queue(output);
    if (message[0] == kOpenMessage) pulses_.Queue(output);
    return 0;
}

// Changes one bit and keeps the others: with mask 0x01, switching output 3 on gives 0x09. Only the
// low three bits of the number count, so output 9 acts as output 1.
void HwGroupAccessDevice::Switch(int output, bool on) {
    const uint8_t bit = static_cast<uint8_t>(1u << (output & 7));
    link_.SetMask(*this,
                  on ? static_cast<uint8_t>(link_.Mask() | bit) : static_cast<uint8_t>(link_.Mask() & ~bit));
}

// Time alone decides, for the on phase and the off phase alike.
PulseVerdict HwGroupAccessDevice::Hold(int, bool, int64_t held_ms) {
    return held_ms >= kHoldMs ? PulseVerdict::Advance : PulseVerdict::Wait;
}

void HwGroupAccessDevice::Poll() {
    const int64_t now = MonotonicMillis();
    // Input reports have no use for this device, so they are ignored.
    link_.Poll(*this, now, [](int) {});
    pulses_.Step(now);
}

// ---- Dimep turnstile through an HW-Group box ----

int DimepHwGroupAccessDevice::IdleMode() const {
    const int free = Config().GetInt("FREEMASK");
    return (free & 1) ? 2 : (free & 2) ? 3 : 0;
}

// Setting the start time makes the pattern begin at its first step.
void DimepHwGroupAccessDevice::SetLampMode(int mode) {
    lamp_mode_ = mode;
    lamp_since_ = MonotonicMillis();
}

uint8_t DimepHwGroupAccessDevice::LampBits(int64_t now_ms) const {
    // Counts thirds of a second since the mode was set: 400 ms gives 1, 700 ms gives 2. Modes 2
    // and 3 therefore repeat once a second, lighting their two lamps in opposite order and then
    // going dark for a third.
    const int64_t t = (now_ms - lamp_since_) * 3 / 1000;
    switch (lamp_mode_) {
        case 0:
            return 0x30;
        case 1:
            return t % 2 ? 0x10 : 0x20;
        case 2:
            return t % 3 == 0 ? 0x40 : t % 3 == 1 ? 0x80 : 0;
        case 3:
            return t % 3 == 0 ? 0x80 : t % 3 == 1 ? 0x40 : 0;
        default:
            return 0;
    }
}

void DimepHwGroupAccessDevice::Init() {
    link_.Reset();
    pulses_.Clear();
    // The two lowest bits of the mask release the directions; the lamps use the upper four, so the
    // two can be combined with "or".
    directions_ = static_cast<uint8_t>(Config().GetInt("FREEMASK") & 3);
    // Must come before LampBits below, which reads the mode and its start time.
    SetLampMode(IdleMode());
    link_.SetMask(*this, static_cast<uint8_t>(LampBits(MonotonicMillis()) | directions_), true);
    last_report_set_ = true;
}

bool DimepHwGroupAccessDevice::Close(bool) {
    link_.SetMask(*this, 0);
    return true;
}

int DimepHwGroupAccessDevice::Control(std::span<const uint8_t> message) {
    if (message.empty() || !Input(0)) return 0;
    if (message[0] == kMonitorOrderCommand) {
        const std::optional<MonitorOrder> order = SoldOrder(message);
        if (!order) return 0;
        double sum = 0;
        for (int i = 0; i < order->lines.Count(); ++i) sum += order->lines.At(i).main.qnt;
        // Cancellations have their sum negated before it is counted. A sum that is not positive
        // then queues nothing.
        if (order->kind == OrderKind::Cancellation || order->kind == OrderKind::WasteCancellation) sum = -sum;
        // One pulse for each unit sold. The tolerance absorbs rounding: 2.0000001 gives two
        // pulses, while 2.5 gives three.
        for (int n = 0; n < sum - 1e-6; ++n) pulses_.Queue(0);
    } else if (message[0] == kOpenMessage && message.size() >= 2) {
        // The lowest bit of the second byte selects the direction.
        pulses_.Queue(message[1] & 1);
    }
    return 0;
}

// Releasing a direction blocks the other one for the time of the pulse, even if it is free when
// idle. Switching off goes back to the free directions of the settings.
void DimepHwGroupAccessDevice::Switch(int direction, bool on) {
    if (on) {
        SetLampMode(direction == 0 ? 2 : 3);
        // Cleared before the release, so that an earlier turn cannot end this pulse.
        passage_ = false;
        directions_ = static_cast<uint8_t>(1u << (direction & 1));
    } else {
        directions_ = static_cast<uint8_t>(Config().GetInt("FREEMASK") & 3);
    }
    // Replaces only the direction bits: mask 0x40 with direction 1 released becomes 0x42. The
    // lamps follow in Poll.
    link_.SetMask(*this, static_cast<uint8_t>((link_.Mask() & 0xFC) | directions_));
}

PulseVerdict DimepHwGroupAccessDevice::Hold(int, bool on, int64_t held_ms) {
    // The on phase has no time limit here: the turnstile stays released until OnInputs has seen
    // someone pass.
    if (on) return passage_ ? PulseVerdict::Advance : PulseVerdict::Wait;
    return held_ms >= kHoldMs ? PulseVerdict::Advance : PulseVerdict::Wait;
}

void DimepHwGroupAccessDevice::Done(int) {
    // With more pulses waiting the lamps are left alone, since the next Switch sets its own
    // pattern.
    if (pulses_.IsIdle()) SetLampMode(IdleMode());
}

// A passage is the change of input bit 0x80 from set to clear, so reports 0x80, 0x00, 0x00 count
// once. The log entry names entry or exit by the direction bit that is set in the mask at that
// moment.
void DimepHwGroupAccessDevice::OnInputs(int inputs) {
    const bool set = (inputs & 0x80) != 0;
    if (!set && last_report_set_) {
        passage_ = true;
        if (link_.Mask() & 1)
            Log(LogCategory::Control, 1, "[AUTO] ACCESS_IN [DESC] %s", Translate("Entry access granted"));
        else
            Log(LogCategory::Control, 1, "[AUTO] ACCESS_OUT [DESC] %s", Translate("Exit access granted"));
    }
    last_report_set_ = set;
}

void DimepHwGroupAccessDevice::Poll() {
    const int64_t now = MonotonicMillis();
    // Polled before the pulses are stepped, so a passage reported now can end the on phase in the
    // same call.
    link_.Poll(*this, now, [this](int inputs) { OnInputs(inputs); });
    pulses_.Step(now);
    // Lamp changes wait for the confirmation of the previous mask; otherwise the quick pattern
    // would replace masks before the box has answered. Between pattern steps the mask is unchanged
    // and SetMask sends nothing.
    if (link_.Acknowledged())
        link_.SetMask(*this, static_cast<uint8_t>(LampBits(now) | (link_.Mask() & 0x0F)));
}

// ---- Dimep turnstile ----

namespace {

constexpr char kSoh = '\x01';
constexpr char kEtx = '\x03';
constexpr char kAllow = '\x10';
constexpr char kRefuse = '\x11';
// Time in milliseconds that a read card may wait for a decision before it is refused.
constexpr int64_t kCardAnswerMs = 2000;
constexpr int64_t kSilenceMs = 30000;

}  // namespace

// The number taken from the last received frame comes before the setting. Until a frame has
// arrived, DEVNUM is used with three digits, such as "007".
std::string DimepAccessDevice::DeviceNumber() const {
    if (!device_number_.empty()) return device_number_;
    return std::string(String::Format("%03d", Config().GetInt("DEVNUM")).View());
}

// Builds a frame of our own and appends it to the queue; SendNext writes it later. With waits set,
// the following frames are held back until the device has sent something.
void DimepAccessDevice::Queue(char command, const std::string& data, bool waits) {
    // The sequence runs from 0 to 15 and starts over, sent as "`" for 0 and "a" to "o" for 1 to
    // 15. The initial -1 makes the first frame use 0.
    sequence_ = sequence_ < 0 || sequence_ >= 15 ? 0 : sequence_ + 1;
    const char sequence = sequence_ == 0 ? '`' : static_cast<char>('a' + sequence_ - 1);
    std::string frame(1, kSoh);
    frame += DeviceNumber();
    frame += sequence;
    frame += command;
    frame += data;
    frame += kEtx;
    uint8_t check = 0;
    // The check is the exclusive or of the bytes between SOH and ETX, both left out. Number "001",
    // sequence "`" and command "H" without data give 0x19.
    for (size_t i = 1; i + 1 < frame.size(); ++i) check ^= static_cast<uint8_t>(frame[i]);
    frame.push_back(static_cast<char>(check));
    outgoing_.push_back({frame, waits});
}

void DimepAccessDevice::Answer(char code) {
    std::string frame(1, kSoh);
    frame += DeviceNumber();
    // A reply repeats the sequence character of the frame it answers and leaves our own counter
    // untouched, so Handle must have stored that character before.
    frame += last_sequence_;
    frame += code;
    frame += kEtx;
    uint8_t check = 0;
    for (size_t i = 1; i + 1 < frame.size(); ++i) check ^= static_cast<uint8_t>(frame[i]);
    frame.push_back(static_cast<char>(check));
    outgoing_.push_back({frame, false});
}

// Resets the protocol and queues two frames, the clock and then the reader setup. The second is
// sent only after the device has reacted to the first.
void DimepAccessDevice::Init() {
    outgoing_.clear();
    awaiting_answer_ = false;
    buffer_.clear();
    frame_complete_ = false;
    device_number_.clear();
    // Has to precede the calls of Queue below, which advance it.
    sequence_ = -1;
    passage_ = Passage::None;
    // Lets the silence period start now, so a device that never answers is reported too.
    last_frame_ = MonotonicMillis();
    silence_reported_ = false;
    const DateAndTime now = UnixToDateTime(LocalTimeSeconds());
    Queue(
        'H',
        std::string(String::Format("0%02d%02d%02d%02d%02d%02d", now.date.Month(), now.date.Day(),
                                   now.date.Year() % 100, now.time.hours, now.time.minutes, now.time.seconds)
                        .View()),
        true);
    // The setup frame has fields of fixed width, so the values are limited: the modulo keeps SWIPE
    // and ACTION to one digit, since a longer number would shift what follows.
    const int digits = std::min(Config().GetInt("DIGITS"), 15);
    Queue('C',
          std::string(String::Format("03%02d00%01d%01d0000%01d1000000000000000000", digits,
                                     Config().GetInt("SWIPE") % 10, Config().GetInt("ACTION") % 10,
                                     std::min(Config().GetInt("NREADERS"), 2))
                          .View()),
          true);
}

int DimepAccessDevice::Control(std::span<const uint8_t> message) {
    // A decision counts only while a card is waiting. Messages that come at other times, or after
    // the card was refused for lateness, have no effect.
    if (message.empty() || !Input(0) || passage_ != Passage::CardRead) return 0;
    if (message[0] == kOpenMessage) {
        Answer(kAllow);
        // The card stays allowed until the device reports the outcome, when Handle writes the log
        // entry.
        passage_ = Passage::Allowed;
    } else if (message[0] == kRefuseMessage) {
        Answer(kRefuse);
        passage_ = Passage::None;
    }
    return 0;
}

void DimepAccessDevice::LogPassage(const std::string& card, bool exit) {
    Log(LogCategory::Control, 1,
        exit ? "[AUTO] ACCESS_OUT, card_code:%s [DESC] %s, %s:%s"
             : "[AUTO] ACCESS_IN, card_code:%s [DESC] %s, %s:%s",
        card.c_str(), Translate(exit ? "Turnstyle out\acontrol data" : "Turnstyle in\acontrol data"),
        Translate("Card code\acontrol data"), card.c_str());
}

void DimepAccessDevice::Handle(const std::string& frame, int64_t now) {
    // SOH, three digits of the device number, the sequence character, the command, data, ETX.
    if (frame.size() < 6) return;
    // A frame of at least six bytes, whatever its command, counts as a sign of life and lets the
    // next queued frame go.
    last_frame_ = now;
    silence_reported_ = false;
    // Stored before the command is handled, because Answer builds its reply from the number and
    // the sequence character.
    device_number_ = frame.substr(1, 3);
    last_sequence_ = frame[4];
    awaiting_answer_ = false;
    const char command = frame[5];
    const std::string text = frame.substr(0, frame.size() - 1);  // without the ETX
    const int digits = std::clamp(Config().GetInt("DIGITS"), 0, 15);
    switch (command) {
        case 'c':
            passage_ = Passage::None;
            return;
        case 'i': {
            // Stored passages: records of 19 bytes from offset 15, each with its card code ending at
            // record offset 15 and the exit bit in record byte 17.
            const size_t count = text.size() > 15 ? (text.size() - 15 - 1) / 19 : 0;
            for (size_t r = 0; r < count; ++r) {
                const size_t base = 15 + 19 * r;
                if (base + 18 > text.size() || base + 15 < static_cast<size_t>(digits)) break;
                // Card codes are right-aligned in their field: with 6 digits, the first record has
                // its code at offsets 24 to 29.
                const std::string card = text.substr(base + 15 - digits, digits);
                // A code starting with fifteen ones also counts as an exit, which can only happen
                // when DIGITS is 15.
                const bool exit = (static_cast<uint8_t>(text[base + 17]) & 1) != 0 ||
                                  (card.size() >= 15 && card.compare(0, 15, std::string(15, '1')) == 0);
                LogPassage(card, exit);
            }
            Answer('P');
            return;
        }
        // The outcome of an allowed card. It is logged as an entry unless bit 2 of the first data
        // byte is set; either way the passage ends and the frame is answered.
        case 'r':
            if (passage_ == Passage::Allowed && text.size() > 6 && !(static_cast<uint8_t>(text[6]) & 2))
                LogPassage(card_, false);
            passage_ = Passage::None;
            Answer('P');
            return;
        case 't': {
            // The code starts at offset 8 and the last three bytes are left out: a text of 17
            // bytes gives a code of 6 characters.
            card_ = text.size() > 11 ? text.substr(8, text.size() - 11) : std::string();
            // The card is handed on through port 0 as a line of text.
            if (DeviceLinkEnd* reader = PortCount() > 0 ? Port(0) : nullptr) {
                const std::string line = card_ + "\n";
                reader->Write(
                    std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
            }
            // No answer is sent here. It comes from Control or, when the time runs out, from Poll.
            passage_ = Passage::CardRead;
            card_time_ = now;
            return;
        }
        default:
            Answer('P');
            return;
    }
}

void DimepAccessDevice::Receive(int64_t now) {
    DeviceLinkEnd* link = Input(0);
    if (!link) return;
    for (int byte; (byte = link->ReadByte()) >= 0;) {
        // Must be the first test, because the check byte can have any value, including that of SOH
        // or ETX.
        if (frame_complete_) {
            // The byte after ETX (the check) completes the frame.
            Handle(buffer_, now);
            buffer_.clear();
            frame_complete_ = false;
            continue;
        }
        // A SOH starts afresh and drops an unfinished frame; bytes that arrive before the first
        // SOH are skipped.
        if (byte == kSoh) buffer_.clear();
        if (buffer_.empty() && byte != kSoh) continue;
        if (buffer_.size() > 255) buffer_.clear();
        buffer_.push_back(static_cast<char>(byte));
        if (byte == kEtx) frame_complete_ = true;
    }
}

// Sends at most one frame per poll, and none while an earlier one still waits for a reaction.
// Answers share this queue and its order.
void DimepAccessDevice::SendNext() {
    if (awaiting_answer_ || outgoing_.empty()) return;
    const Outgoing next = outgoing_.front();
    outgoing_.pop_front();
    WriteBytes(*this, next.bytes);
    awaiting_answer_ = next.waits;
}

// Received frames are handled before the time limits are tested, so a frame that has just come
// resets the silence timer. Sending comes last, so a refusal queued in this call can leave at
// once.
void DimepAccessDevice::Poll() {
    const int64_t now = MonotonicMillis();
    Receive(now);
    if (passage_ == Passage::CardRead && now - card_time_ > kCardAnswerMs) {
        Answer(kRefuse);
        passage_ = Passage::None;
    }
    // Reported once per silence; the next frame from the device allows a new report.
    if (!silence_reported_ && now - last_frame_ > kSilenceMs) {
        QueueError(ErrorType::Hardware, Translate("No communication with Dimep device"));
        silence_reported_ = true;
    }
    SendNext();
}

// ---- Registry rows and dialogs ----

namespace {

constexpr SettingRow kHwGroupRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"PORT", "Port", SettingKind::Number, 1},
};
constexpr SettingsForm kHwGroupForm("HW-Group Access Control Device", kHwGroupRows);

constexpr SettingChoice kActions[] = {
    {"None\aDimep", 0}, {"Door", 1}, {"Uni-directional", 2}, {"Bi-directional", 3}};
// The numbers of both choice lists go into the setup frame as they are, one digit each.
constexpr SettingChoice kSwipes[] = {{"Counterclockwise", 0}, {"Clockwise", 1}};
constexpr SettingRow kDimepRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"DEVNUM", "Device number", SettingKind::Number, 3},
    {"DIGITS", "Number of card digits", SettingKind::Number, 2},
    {"NREADERS", "Readers", SettingKind::Number, 1},
    {"ACTION", "Action", SettingKind::Choice, 0, "0", kActions},
    {"SWIPE", "Stylus turn", SettingKind::Choice, 0, "0", kSwipes},
};
constexpr SettingsForm kDimepForm("Dimep Access Control Device", kDimepRows);

// The Dimep/HW-Group dialog: its name and the two directions left free when idle.
class DimepHwGroupDialog {
  public:
    explicit DimepHwGroupDialog(DeviceConfig& config)
        : config_(config),
          window_(15, 10, 35, 23, Translate("Dimep/HW-Group Access Control")),
          name_(&window_, 1, 1, 33, config.GetString("NAME").CStr(), 0, true, 3, Translate("Name"), 0, 30,
                false, 0),
          first_(&window_, 1, 7, 33, Translate("Free-weeling (direction 1)"), 4, 0),
          second_(&window_, 1, 11, 33, Translate("Free-weeling (direction 2)"), 5, 0),
          ok_(&window_, 23, 16, 11, 6, Translate("OK"), 1, kOkButtonColour, 0),
          cancel_(&window_, 11, 16, 11, 6, Translate("Cancel"), 2, kCancelButtonColour, 0) {
        // Bit 0 belongs to the first direction and bit 1 to the second, the same bits that release
        // them in the output mask.
        const int free = config.GetInt("FREEMASK");
        first_.SetState(free & 1);
        second_.SetState((free >> 1) & 1);
    }
    void Run() {
        int code;
        // Runs until OK (1) or Cancel (2); other codes keep the dialog open.
        do code = Window::DoEvents(&window_, 0, 0, 0);
        while (code != 1 && code != 2);
        PendingToolbarCommand = kToolbarNone;
        window_.hide();
        // Cancel leaves the configuration as it was, since nothing is stored before this point.
        if (code != 1) return;
        config_.SetString("NAME", name_.GetText().View());
        // Ticking only the second box stores 2, ticking both stores 3.
        config_.SetInt("FREEMASK", 2 * (second_.GetState() != 0) + (first_.GetState() != 0));
    }

  private:
    DeviceConfig& config_;
    Window window_;
    Edit name_;
    CheckBox first_;
    CheckBox second_;
    Button ok_;
    Button cancel_;
};

void ConfigureDimepHwGroup(DeviceConfig& config) { DimepHwGroupDialog(config).Run(); }
void DimepHwGroupDefaults(DeviceConfig& config) {
    // A value already stored is kept, even if it is 0.
    if (!config.Has("FREEMASK")) config.SetInt("FREEMASK", 0);
}

// One factory for the device classes here; the number passed in is not used.
template <class T>
std::unique_ptr<Device> Create(uint32_t) {
    return std::make_unique<T>();
}

// A stored value above its limit is set back to it, as the dialog does.
void ConfigureDimep(DeviceConfig& config) {
    if (!kDimepForm.Run(config)) return;
    if (config.GetInt("DIGITS") > 15) config.SetInt("DIGITS", 15);
    if (config.GetInt("NREADERS") > 2) config.SetInt("NREADERS", 2);
}

}  // namespace

// These descriptors need "extern", because a const object at namespace scope is otherwise visible
// only in its own source file.
extern const DeviceType kHttpRelayType{HttpRelayDevice::kTypeId,
                                       "HTTP Relay Board",
                                       Create<HttpRelayDevice>,
                                       nullptr,
                                       nullptr,
                                       0,
                                       1,
                                       'Q',
                                       99,
                                       nullptr};
extern const DeviceType kHwGroupAccessType{HwGroupAccessDevice::kTypeId,
                                           "HW-Group Access Control Device",
                                           Create<HwGroupAccessDevice>,
                                           nullptr,
                                           nullptr,
                                           1,
                                           1,
                                           'Q',
                                           99,
                                           &kHwGroupForm};
extern const DeviceType kDimepAccessType{DimepAccessDevice::kTypeId,
                                         "Dimep Access Control Device",
                                         Create<DimepAccessDevice>,
                                         ConfigureDimep,
                                         nullptr,
                                         1,
                                         1,
                                         'Q',
                                         99,
                                         &kDimepForm};
// Has its own dialog in place of a settings form, as its two check boxes share the one value
// FREEMASK.
extern const DeviceType kDimepHwGroupAccessType{DimepHwGroupAccessDevice::kTypeId,
                                                "Dimep/HW-Group Access Control",
                                                Create<DimepHwGroupAccessDevice>,
                                                ConfigureDimepHwGroup,
                                                DimepHwGroupDefaults,
                                                1,
                                                1,
                                                'Q',
                                                99,
                                                nullptr};
