#include "drivers/controllers/controller_keys.h"

#include <string>

#include "devices/links/device_connection.h"
#include "drivers/readers/ibutton_reader.h"
#include "foundation/log/log.h"
#include "ui/display/system_display.h"
#include "ui/input/card_data.h"

void InjectControllerKey(std::string_view key_text) {
    Log(LogCategory::Debug, 4, "controller key id of %d characters", static_cast<int>(key_text.size()));
    InjectCardData(std::to_string(IButtonReader::CardNumber(key_text)), kControllerKeyCard, -1);
}

void SetControllerScreen(bool on) { SetInputFocus(on); }

void WriteToPort(DeviceLinkEnd* port, std::span<const uint8_t> bytes) {
    if (port && !bytes.empty()) port->Write(bytes);
}

void WriteByteToPort(DeviceLinkEnd* port, uint8_t byte) {
    WriteToPort(port, std::span<const uint8_t>(&byte, 1));
}
