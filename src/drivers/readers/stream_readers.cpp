/*
 * Registers the magnetic card and bar code readers, which share one class, one form and one set of
 * defaults and tell their codes apart by the CardType given at creation.
 */
#include "drivers/readers/stream_readers.h"

#include <memory>

#include "devices/settings/settings_form.h"

namespace {

// Holds only the settings of plain reading; CARD_MODE and the table, UID and beverage settings are
// not offered here and keep their configured values.
constexpr SettingRow kReaderRows[] = {
    {"NAME", "Name", SettingKind::Text, 30},
    {"PREFIX", "Prefix", SettingKind::Text, 60},
    {"TERMSTR", "End of card sequence", SettingKind::Text, 60},
    {"NUMERIC", "Accept numeric chars only", SettingKind::Check, 1},
    {"TIMEOUT", "Timeout (ms)", SettingKind::Number, 5},
};
constexpr SettingsForm kReaderForm("Generic Reader", kReaderRows);

void ConfigureReader(DeviceConfig& config) { (void)kReaderForm.Run(config); }

}  // namespace

// Reached only in card mode 0, since ReaderDevice handles the other modes itself.
void StreamReader::DeliverCode(std::string_view code) { InjectCardData(code, card_type_, -1); }

const SettingsForm& GenericReaderForm() { return kReaderForm; }

const DeviceType kMagneticCardReaderType{
    0x02010001,
    "Magnetic Card Reader",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<StreamReader>(kCardMagnetic); },
    ConfigureReader,
    ReaderDevice::WriteDefaults,
    0,
    1,
    'H',
    99,
    &kReaderForm};

const DeviceType kBarCodeReaderType{
    0x02020001,
    "Bar Code Reader",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<StreamReader>(kCardBarCode); },
    ConfigureReader,
    ReaderDevice::WriteDefaults,
    0,
    1,
    'I',
    99,
    &kReaderForm};
