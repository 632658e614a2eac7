/*
 * Turns a stream of bytes, or a code handed over by message, into one finished code and decides
 * what becomes of it. Poll feeds TakeByte until a terminator or a silence ends the code;
 * FinishRead then runs ProcessCode, which delivers a plain code or validates a table card or UID
 * ticket. The outcome steers the access report and the beverage credit. SetInfo and Init each load
 * part of the settings, so both must run before reading starts.
 */
#include "drivers/readers/reader_device.h"

#include <climits>

#include "devices/config/device_config.h"
#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "drivers/readers/escaped_sequence.h"
#include "foundation/format/numbers.h"
#include "foundation/log/log.h"
#include "foundation/time/clocks.h"

namespace {

void TellPort(Device& reader, PortCode code) {
    if (DeviceLinkEnd* port = reader.Input(0)) {
        const uint8_t byte = static_cast<uint8_t>(code);
        (void)port->ControlPeer(std::span<const uint8_t>(&byte, 1));
    }
}

}  // namespace

int ReaderDevice::CardMode(const DeviceConfig& config) {
    // A CARD_MODE that is present wins even when it is 0, so the two older switches count only
    // where it is missing.
    if (config.Has("CARD_MODE")) return config.GetInt("CARD_MODE");
    if (config.GetInt("UIDCHECK") != 0) return 1;
    if (config.GetInt("UIDBEVCHK") != 0) return 2;
    return 0;
}

void ReaderDevice::WriteDefaults(DeviceConfig& config) {
    if (config.GetInt("TIMEOUT") != 0) return;
    config.SetString("PREFIX", "");
    // Stored in escaped form, as text; Init and SetInfo decode it.
    config.SetString("TERMSTR", "\\x0A");
    config.SetInt("NUMERIC", 1);
    config.SetInt("TIMEOUT", 200);
    config.SetInt("CARD_MODE", 0);
    config.SetInt("TABLE_MODE", 0);
    config.SetInt("UIDDISPLAY", 0);
    config.SetInt("UIDCODE", 0);
    config.SetInt("UIDDEV", 0);
    config.SetInt("TARGETTABLE", 0);
    config.SetInt("TARGETEMP", 0);
    config.SetInt("UIDBEVCLASS", 0);
    config.SetInt("UIDBEVDEV", 0);
}

void ReaderDevice::Init() {
    // The prefix, the card mode and the UID settings are read only here, so a change to them takes
    // effect at the next Init. SetInfo refreshes the others.
    prefix_ = DecodeEscapedSequence(Config().GetString("PREFIX").View(), kSequenceLimit);
    terminator_ = DecodeEscapedSequence(Config().GetString("TERMSTR").View(), kSequenceLimit);
    window_.clear();
    code_.clear();
    last_byte_ms_ = INT_MAX;
    card_mode_ = CardMode(Config());
    uid_.scramble_key = static_cast<uint64_t>(ParseInt64(Config().GetString("UIDCODE").CStr()));
    uid_.format = Config().Has("FORMAT") ? Config().GetString("FORMAT") : String("C557D0");
    uid_.validity_days = Config().GetInt("UIDVALIDITY");
    // Zone and product are checked only in card mode 1; mode 2 validates a ticket without them.
    uid_.check_zone = uid_.check_product = card_mode_ == 1;
}

void ReaderDevice::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    terminator_ = DecodeEscapedSequence(config.GetString("TERMSTR").View(), kSequenceLimit);
    numeric_ = config.GetInt("NUMERIC") != 0;
    timeout_ms_ = config.GetInt("TIMEOUT");
    follow_.table_mode = config.GetInt("TABLE_MODE");
    follow_.display = config.GetInt("UIDDISPLAY");
    follow_.access_device = config.GetInt("UIDDEV");
    follow_.target_table = config.GetInt("TARGETTABLE");
    follow_.target_employee = config.GetInt("TARGETEMP");
    follow_.beverage_class = config.GetInt("UIDBEVCLASS");
    follow_.beverage_device = config.GetInt("UIDBEVDEV");
    code_.reserve(kCodeCapacity);
}

int ReaderDevice::Control(std::span<const uint8_t> message) {
    if (message.empty()) return 0;
    switch (message[0]) {
        case kCodeMessage: {
            if (message.size() < 5) return 0;
            // The length comes lowest byte first: 3, 0, 0, 0 means three characters.
            uint32_t length = message[1] | message[2] << 8 | message[3] << 16 | uint32_t(message[4]) << 24;
            // Only the bytes present are taken, and at most a buffer's worth.
            size_t take = std::min<size_t>({length, message.size() - 5, kCodeCapacity - 1});
            // Replaces a code half read from the port. The numeric filter and the terminator are
            // not applied to it, but a configured prefix is still required.
            code_.assign(reinterpret_cast<const char*>(message.data() + 5), take);
            FinishRead();
            return 0;
        }
        case kScreenInactive:
            TellPort(*this, PortCode::StopReading);
            return 0;
        case kScreenActive:
            TellPort(*this, PortCode::ResumeReading);
            return 0;
        default:
            return 0;
    }
}

void ReaderDevice::Poll() {
    DeviceLinkEnd* port = Input(0);
    if (!port) return;
    for (int byte = port->ReadByte(); byte >= 0; byte = port->ReadByte()) {
        last_byte_ms_ = MonotonicMillis();
        if (TakeByte(static_cast<uint8_t>(byte))) {
            FinishRead();
            // One code per call; bytes that follow it wait in the port for the next Poll.
            return;
        }
    }
    // Judged only after the port has run dry. With a TIMEOUT of 0 silence ends nothing and the
    // code needs its terminator.
    if (!code_.empty() && timeout_ms_ > 0 && TimeoutExpired(last_byte_ms_, timeout_ms_)) FinishRead();
}

bool ReaderDevice::TakeByte(uint8_t byte) {
    if ((byte >= '0' && byte <= '9') || !numeric_) {
        if (code_.size() > kCodeCapacity - 1) code_.clear();
        code_ += static_cast<char>(byte);
    }
    if (!terminator_.empty()) {
        window_ += static_cast<char>(byte);
        // The window holds the last bytes received, including those the numeric filter drops, so a
        // line feed can end a code of digits.
        if (window_.size() > terminator_.size()) window_.erase(0, window_.size() - terminator_.size());
        // With the numeric filter on, a terminator with no digits before it is ignored.
        if (!code_.empty() && window_ == terminator_) {
            // Unfiltered, the terminator was stored with the code and is cut off: "AB12" and a
            // line feed are five characters, of which four stay.
            if (!numeric_)
                code_.resize(code_.size() >= terminator_.size() ? code_.size() - terminator_.size() : 0);
            return true;
        }
    }
    // A code that reaches 4304 characters without ending is thrown away and collecting starts
    // afresh.
    if (code_.size() > kCodeCapacity - 1) code_.clear();
    return false;
}

void ReaderDevice::FinishRead() {
    std::string code;
    // Empties code_ before the code is processed, so the silence test in Poll cannot end the same
    // code twice. The swap gives the buffer away, hence the new reserve.
    code.swap(code_);
    code_.reserve(kCodeCapacity);
    std::string message;
    const int result = ProcessCode(code, message);
    if (card_mode_ == 1 || card_mode_ == 3) ReportAccess(code, result, message);
    if (card_mode_ == 2 && result == 0 && follow_.beverage_device != 0) CreditBeverage();
}

int ReaderDevice::ProcessCode(std::string code, std::string& message) {
    // UID validation takes the code as read; the other modes take what follows the prefix.
    const std::string as_read = code;
    if (!prefix_.empty()) {
        // The prefix may stand anywhere; what comes before it goes too. With prefix ";" the code
        // "xx;1234" becomes "1234".
        size_t at = code.find(prefix_);
        if (at == std::string::npos) {
            message = "prefix (" + prefix_ + ") not found on code read";
            Log(LogCategory::Debug, 3, "%s", message.c_str());
            if (card_mode_ == 1) ShowResult("UID error", "Invalid code");
            return -1;
        }
        code.erase(0, at + prefix_.size());
    }
    if (card_mode_ == 0) {
        DeliverCode(code);
        return 0;
    }
    if (card_mode_ == 3) {
        if (int result = CheckTableCard(code, message); result != 0) {
            ShowResult("Validation error", message);
            Log(LogCategory::Debug, 3, "bar code reader: %s", message.c_str());
            return result;
        }
        ShowResult("Valid card:", "Access granted.");
        return 0;
    }
    // Modes 1 and 2 end here, as does any mode number not handled above.
    return ValidateUid(as_read, message);
}
