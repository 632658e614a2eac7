#include "drivers/ports/inactive_ports.h"

#include "devices/links/device_connection.h"
#include "devices/ports/port_device.h"
#include "devices/settings/settings_form.h"

namespace {

// No list of paired devices exists on this platform, so the address is typed by hand.
constexpr SettingRow kAndroidRows[] = {
    {"NAME", "Name", SettingKind::Text, 127},
    {"DEVP_BLUETOOTH_CHANNEL", "Channel", SettingKind::Number, 3},
    {"DEVP_BLUETOOTH_ADDRESS", "Other", SettingKind::Text, 127},
};
constexpr SettingsForm kAndroidForm("Android Bluetooh Port", kAndroidRows);

void ConfigureAndroid(DeviceConfig& config) { (void)kAndroidForm.Run(config); }

}  // namespace

const DeviceType kAndroidBluetoothPortType = {
    .type_id = 0x06020006,
    .name = "Android Bluetooth Port",
    .create = [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<AndroidBluetoothPort>(); },
    .configure = ConfigureAndroid,
    .ports = 1,
    .inputs = 0,
    .icon = 77,
    .code_limit = 999,
};

const DeviceType kMobilePrinterServicePortType = {
    .type_id = 0x06020007,
    .name = "DDigital Mobile D1 Printer Service",
    .create = [](uint32_t) -> std::unique_ptr<Device> {
        return std::make_unique<MobilePrinterServicePort>();
    },
    .ports = 1,
    .inputs = 0,
    .icon = 77,
    .code_limit = 999,
};

int AndroidBluetoothPort::Control(std::span<const uint8_t> message) {
    DeviceLinkEnd* child = PortCount() > 0 ? Port(0) : nullptr;
    if (message.empty() || status == kDeviceUnavailable || !child) return 0;
    if (message[0] == static_cast<uint8_t>(PortCode::Flush)) child->ClearIncoming();
    return 0;
}
