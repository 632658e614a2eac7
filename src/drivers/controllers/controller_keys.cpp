#include "drivers/controllers/controller_keys.h"

#include <array>
#include <string>

#include "devices/links/device_connection.h"
#include "drivers/readers/ibutton_reader.h"
#include "foundation/log/log.h"
#include "ui/input/card_data.h"

void InjectControllerKey(std::string_view key_text) {
    Log(LogCategory::Debug, 4, "controller key id of %d characters", static_cast<int>(key_text.size()));
    InjectCardData(std::to_string(IButtonReader::CardNumber(key_text)), kControllerKeyCard, -1);
}

void WriteToPort(DeviceLinkEnd* port, std::span<const uint8_t> bytes) {
    if (port && !bytes.empty()) port->Write(bytes);
}

void WriteByteToPort(DeviceLinkEnd* port, uint8_t byte) {
    WriteToPort(port, std::span<const uint8_t>(&byte, 1));
}

DisplayRecord TakeControllerDisplayRecord(DeviceLinkEnd& display) {
    std::array<uint8_t, DisplayRecord::kSize> bytes{};
    bytes[0] = DisplayRecord::kMessageCode;
    for (size_t i = 1; i < bytes.size(); ++i) {
        const int byte = display.ReadByte();
        bytes[i] = byte < 0 ? 0 : static_cast<uint8_t>(byte);
    }
    return DisplayRecord::Decode(bytes).value_or(DisplayRecord{});
}
