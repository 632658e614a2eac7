#include "drivers/controllers/jarltech_controller.h"

#include <algorithm>
#include <memory>
#include <string>

#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "drivers/controllers/controller_support.h"
#include "foundation/core/error_types.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr uint8_t kAcknowledge = 0xFA;
constexpr uint8_t kRegisterWrite = 0xAA;
constexpr uint8_t kBlockEnd = 0xCC;
constexpr uint8_t kDrawerBank = 0x80;
constexpr uint8_t kAuxBank = 0x81;
constexpr int kSettleMs = 8000;
constexpr int kAfterResetMs = 100;
constexpr int kBlockBytePauseMs = 1;
constexpr int kDisplayLinePauseMs = 50;
constexpr int kDisplayColumns = 20;

// Commands sent at start before the brightness and contrast values.
constexpr uint8_t kStartCommands[] = {' ', '#', '%', '&', '1', '6', 'M', 'N', 'O', 'P', 0xF2};
constexpr uint8_t kAfterLevelCommands[] = {'-', '.', '/', '0', 0xFF};

void Send(DeviceLinkEnd& line, std::initializer_list<uint8_t> bytes) {
    line.Write(std::span<const uint8_t>(bytes.begin(), bytes.size()));
}

uint8_t Byte(const DeviceConfig& config, const char* key) { return static_cast<uint8_t>(config.GetInt(key)); }

String AuxKey(int n, const char* what) { return String::Format("AUX%d%s", n, what); }

// The settings form: four auxiliary outputs, the display, the screen and the two drawers. The
// groups of the dialog show as a prefix of their rows' labels.
struct JarltechDialog {
    std::vector<std::string> texts;  // keys, labels and choice labels, kept for the form's lifetime
    std::vector<std::vector<SettingChoice>> choices;
    std::vector<SettingRow> rows;

    const char* Keep(std::string text) {
        texts.push_back(std::move(text));
        return texts.back().c_str();
    }
    // A choice list shown as first..: value low shows as first.
    std::span<const SettingChoice> Counted(int low, int high, int first) {
        std::vector<SettingChoice> list;
        for (int value = low; value <= high; ++value)
            list.push_back({Keep(std::to_string(value - low + first)), value});
        choices.push_back(std::move(list));
        return choices.back();
    }
    const char* Label(const String& group, const char* label) {
        return Keep(std::string(group.View()) + ": " + Translate(label));
    }

    JarltechDialog() {
        texts.reserve(800);
        choices.reserve(16);
        static constexpr SettingChoice kBauds[] = {{"1200", 96}, {"2400", 48}, {"4800", 24}, {"9600", 12},
                                                   {"19200", 6}, {"38400", 3}, {"57600", 2}, {"115200", 1}};
        static constexpr SettingChoice kFormats[] = {
            {"8d 1s none", 3},  {"7d 1s none", 2},  {"8d 2s none", 7},  {"7d 2s none", 6},
            {"8d 1s even", 27}, {"7d 1s even", 26}, {"8d 2s even", 31}, {"7d 2s even", 30},
            {"8d 1s odd", 11},  {"7d 1s odd", 10},  {"8d 2s odd", 15},  {"7d 2s odd", 14}};
        static constexpr SettingChoice kFlow[] = {{"None\aflow control", 0}, {"CTS/RTS", 1}};
        static constexpr SettingChoice kVoltages[] = {{"12V", 0}, {"24V", 1}};

        rows.push_back({"NAME", "Name", SettingKind::Text, 30});
        for (int n = 1; n <= 4; ++n) {
            String group = String::Format(Translate("AUX%d"), n);
            rows.push_back({Keep(std::string(AuxKey(n, "BAUD").View())), Label(group, "Baud Rate"),
                            SettingKind::Choice, 3, "12", kBauds});
            rows.push_back({Keep(std::string(AuxKey(n, "FORMAT").View())), Label(group, "Data Bits"),
                            SettingKind::Choice, 3, "3", kFormats});
            rows.push_back({Keep(std::string(AuxKey(n, "HANDSHAKE").View())), Label(group, "Flow Control"),
                            SettingKind::Choice, 1, "1", kFlow});
        }
        const String display(Translate("Display")), screen(Translate("Screen"));
        rows.push_back(
            {"DISPLAYLIGHT", Label(display, "Brightness"), SettingKind::Choice, 3, "63", Counted(0, 63, 1)});
        rows.push_back(
            {"DISPLAYCONTRAST", Label(display, "Contrast"), SettingKind::Choice, 3, "2", Counted(0, 54, 1)});
        rows.push_back(
            {"LCDLIGHT", Label(screen, "Brightness"), SettingKind::Choice, 3, "255", Counted(100, 255, 1)});
        rows.push_back(
            {"LCDCONTRAST", Label(screen, "Contrast"), SettingKind::Choice, 3, "109", Counted(50, 190, 1)});
        for (int n = 1; n <= 2; ++n) {
            String group = String::Format("%s %d", Translate("Drawer"), n);
            rows.push_back({Keep("CD" + std::to_string(n) + "VOLTAGE"), Label(group, "Voltage"),
                            SettingKind::Choice, 1, "1", kVoltages});
            rows.push_back({Keep("CD" + std::to_string(n) + "PERIOD"), Label(group, "Period"),
                            SettingKind::Choice, 2, "10", Counted(1, 19, 1)});
        }
    }
    SettingsForm Form() const { return SettingsForm("Jarltech Series 8100", rows); }
};

const JarltechDialog& Dialog() {
    static const JarltechDialog dialog;
    return dialog;
}

void ConfigureJarltech(DeviceConfig& config) { (void)Dialog().Form().Run(config); }

void WriteJarltechDefaults(DeviceConfig& config) {
    if (config.GetInt("AUX1BAUD") == 0) Dialog().Form().WriteDefaults(config);
}

}  // namespace

const DeviceType kJarltechControllerType{
    JarltechController::kTypeId,
    "Jarltech Series 8100",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<JarltechController>(); },
    ConfigureJarltech,
    WriteJarltechDefaults,
    8,
    1,
    'N',
    99};

std::vector<uint8_t> JarltechController::ConfigurationBlock(const DeviceConfig& config) {
    std::vector<uint8_t> block;
    auto write = [&block](uint8_t bank, uint8_t reg, uint8_t value) {
        block.insert(block.end(), {kRegisterWrite, bank, reg, value});
    };
    write(kDrawerBank, 0x07, Byte(config, "CD1PERIOD"));
    write(kDrawerBank, 0x08, Byte(config, "CD2PERIOD"));
    write(kDrawerBank, 0x09, static_cast<uint8_t>(config.GetInt("CD2VOLTAGE") * 15));
    write(kDrawerBank, 0x16, 0x7F);
    for (int n = 1; n <= 4; ++n) {
        const auto base = static_cast<uint8_t>(8 * (n - 1));
        write(kAuxBank, base, Byte(config, AuxKey(n, "BAUD").CStr()));
        write(kAuxBank, base + 1, Byte(config, AuxKey(n, "FORMAT").CStr()));
        write(kAuxBank, base + 2, config.GetInt(AuxKey(n, "HANDSHAKE").View()) != 0 ? 0x83 : 0x03);
    }
    write(kDrawerBank, 0x0A, 0x51);
    write(kDrawerBank, 0x0C, 0x51);
    write(kDrawerBank, 0x0E, 0x51);
    write(kDrawerBank, 0x10, 0x83);
    block.push_back(kBlockEnd);
    return block;
}

void JarltechController::SetInfo(const DeviceConfig& config) { Device::SetInfo(config); }

void JarltechController::Init() {
    next_ = -1;
    block_.clear();
    printer_ticks_ = {};
    DeviceLinkEnd* line = Input(0);
    if (!line) return;
    const DeviceConfig& config = Config();
    for (uint8_t command : kStartCommands) Send(*line, {kEsc, command});
    Send(*line, {kEsc, ')', Byte(config, "DISPLAYCONTRAST")});
    Send(*line, {kEsc, '*', Byte(config, "DISPLAYLIGHT")});
    Send(*line, {kEsc, '+', Byte(config, "LCDCONTRAST")});
    Send(*line, {kEsc, ',', Byte(config, "LCDLIGHT")});
    for (uint8_t command : kAfterLevelCommands) Send(*line, {kEsc, command});
    block_ = ConfigurationBlock(config);
    next_ = 0;
    last_ack_tick_ = GetTicks();
    status = kDeviceBusy;
}

bool JarltechController::Close(bool force) {
    if (force) return true;
    for (int i = 0; i < PortCount(); ++i)
        if (Port(i) && !Port(i)->QueueEmpty()) return false;
    return true;
}

void JarltechController::PollDownload(DeviceLinkEnd& line) {
    if (line.ReadByte() == kAcknowledge) {
        if (next_ >= static_cast<int>(block_.size())) {
            // The controller restarts with the new configuration and needs time to settle.
            line.Pause(kSettleMs);
            Send(line, {kEsc, ' '});
            line.Pause(kAfterResetMs);
            status = kDeviceReady;
            next_ = -1;
            block_ = {};
            return;
        }
        Send(line, {block_[next_]});
        line.Pause(kBlockBytePauseMs);
        ++next_;
        last_ack_tick_ = GetTicks();
        return;
    }
    if (GetTicks() - last_ack_tick_ > kSilentTicks) {
        status = kDeviceUnavailable;
        QueueError(ErrorType::Hardware, Translate("Peripheral Controller not found."));
        next_ = -1;
        block_ = {};
    }
}

void JarltechController::ShowDisplay(DeviceLinkEnd& display, DeviceLinkEnd& line) {
    const std::optional<DisplayRecord> record = ReadControllerDisplayRecord(display);
    if (!record) return;
    const String line1 =
        ControllerDisplayLine(DisplayRecord::FieldText(record->text1),
                              DisplayRecord::FieldText(record->amount_text1), kDisplayColumns);
    const String line2 =
        ControllerDisplayLine(DisplayRecord::FieldText(record->text2),
                              DisplayRecord::FieldText(record->amount_text2), kDisplayColumns);
    Send(line, {kEsc, '!'});
    line.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line1.CStr()), kDisplayColumns));
    line.Pause(kDisplayLinePauseMs);
    line.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line2.CStr()), kDisplayColumns));
}

void JarltechController::PassPrinter(int index, DeviceLinkEnd& printer, DeviceLinkEnd& line) {
    const uint32_t state = printer.PeerStatus() >> 16;
    // The outputs give no error feedback, so an error is cleared at once.
    if (state == 2 || state == 3 || printer.QueueEmpty()) {
        printer.SetPeerStatus(kDeviceReady);
        return;
    }
    const int64_t now = GetTicks();
    if (printer_ticks_[index] == now) return;
    const int count = std::min(printer.Pending(), kMaxFrame);
    if (count == 0) return;
    printer_ticks_[index] = now;
    std::vector<uint8_t> frame = {kEsc, static_cast<uint8_t>('A' + index), static_cast<uint8_t>(count)};
    for (int i = 0; i < count; ++i) frame.push_back(static_cast<uint8_t>(printer.ReadByte()));
    line.Write(frame);
    if (printer.QueueEmpty()) printer.SetPeerStatus(kDeviceReady);
}

void JarltechController::Poll() {
    DeviceLinkEnd* line = Input(0);
    if (status == kDeviceUnavailable || !line) return;
    if (Downloading()) {
        PollDownload(*line);
        return;
    }
    if (DeviceLinkEnd* display = Port(kDisplayPort); display && display->Pending() > 0)
        ShowDisplay(*display, *line);
    for (int index : {kDrawer1Port, kDrawer2Port}) {
        DeviceLinkEnd* drawer = Port(index);
        if (!drawer) continue;
        if (DrawerAsksToOpen(*drawer))
            Send(*line, {kEsc, static_cast<uint8_t>(index == kDrawer1Port ? '4' : '5')});
    }
    for (int index = 0; index < kPrinterPorts; ++index)
        if (DeviceLinkEnd* printer = Port(index)) PassPrinter(index, *printer, *line);
    const int byte = line->ReadByte();
    if (byte < 0) return;
    if (DeviceLinkEnd* reader = Port(kReaderPort)) {
        const auto data = static_cast<uint8_t>(byte);
        reader->Write(std::span<const uint8_t>(&data, 1));
    }
}
