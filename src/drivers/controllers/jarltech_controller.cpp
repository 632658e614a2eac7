#include "drivers/controllers/jarltech_controller.h"

#include <algorithm>
#include <memory>

#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "drivers/controllers/controller_support.h"
#include "drivers/controllers/jarltech_dialog.h"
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

void WriteJarltechDefaults(DeviceConfig& config) {
    if (config.GetInt("AUX1BAUD") == 0) JarltechSettingsForm().WriteDefaults(config);
}

}  // namespace

const DeviceType kJarltechControllerType{
    JarltechController::kTypeId,
    "Jarltech Series 8100",
    [](uint32_t) -> std::unique_ptr<Device> { return std::make_unique<JarltechController>(); },
    RunJarltechDialog,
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
        write(kAuxBank, base, Byte(config, JarltechAuxKey(n, "BAUD").CStr()));
        write(kAuxBank, base + 1, Byte(config, JarltechAuxKey(n, "FORMAT").CStr()));
        write(kAuxBank, base + 2, config.GetInt(JarltechAuxKey(n, "HANDSHAKE").View()) != 0 ? 0x83 : 0x03);
    }
    write(kDrawerBank, 0x0A, 0x51);
    write(kDrawerBank, 0x0C, 0x51);
    write(kDrawerBank, 0x0E, 0x51);
    write(kDrawerBank, 0x10, 0x83);
    block.push_back(kBlockEnd);
    return block;
}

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
