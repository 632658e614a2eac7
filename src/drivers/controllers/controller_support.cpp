#include "drivers/controllers/controller_support.h"

#include <algorithm>
#include <array>
#include <string>

#include "devices/drawers/drawer_line.h"
#include "devices/framework/device_ids.h"
#include "devices/links/device_connection.h"
#include "drivers/controllers/track_bits.h"
#include "foundation/codepage/code_pages.h"

DisplayRecord ControllerDisplayRecord(std::span<const uint8_t> bytes) {
    std::array<uint8_t, DisplayRecord::kSize> message{};
    message[0] = DisplayRecord::kMessageCode;
    std::copy_n(bytes.begin(), std::min(bytes.size(), kControllerDisplayBytes), message.begin() + 1);
    // Always whole and of the right type, so it decodes.
    return *DisplayRecord::Decode(message);
}

std::optional<DisplayRecord> ReadControllerDisplayRecord(DeviceLinkEnd& display) {
    if (display.Pending() <= 0) return std::nullopt;
    std::array<uint8_t, kControllerDisplayBytes> bytes{};
    for (uint8_t& byte : bytes) {
        const int read = display.ReadByte();
        byte = read < 0 ? 0 : static_cast<uint8_t>(read);
    }
    return ControllerDisplayRecord(bytes);
}

String ControllerDisplayLine(std::string_view text, std::string_view amount, int width) {
    const auto columns = static_cast<size_t>(width);
    std::string line(columns, ' ');
    line.replace(0, std::min(text.size(), columns), text.substr(0, columns));
    if (!amount.empty()) {
        amount = amount.substr(0, columns - 1);
        const size_t at = columns - amount.size();
        line[at - 1] = ' ';
        line.replace(at, amount.size(), amount);
    }
    return ToAscii(line);
}

bool DrawerAsksToOpen(DeviceLinkEnd& drawer) {
    return drawer.ReadByte() == static_cast<int>(DrawerRequest::Open);
}

std::optional<PortCode> PortCodeForScreenState(std::span<const uint8_t> message) {
    if (message.empty()) return std::nullopt;
    switch (static_cast<DeviceCode>(message[0])) {
        case DeviceCode::ScreenInactive:
            return PortCode::StopReading;
        case DeviceCode::ScreenActive:
            return PortCode::ResumeReading;
    }
    return std::nullopt;
}

std::vector<String> DecodeSwipe(std::vector<uint8_t>& track1, std::vector<uint8_t>& track2) {
    std::vector<String> texts;
    const auto decode_both = [&] {
        for (String text :
             {DecodeTrackBits(track1, StripeTrack::One), DecodeTrackBits(track2, StripeTrack::Two)})
            if (!text.IsEmpty()) texts.push_back(std::move(text));
    };
    decode_both();
    ReverseBitBuffer(track1);
    ReverseBitBuffer(track2);
    decode_both();
    return texts;
}

void SendCardText(DeviceLinkEnd& reader, const String& text, char line_end) {
    String line = text;
    line.AppendChar(line_end);
    reader.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.Data()),
                                          static_cast<size_t>(line.Length())));
}
