#include "drivers/controllers/ncr7460_controller.h"

#include <fcntl.h>

#include <memory>
#include <vector>

#include "devices/config/device_config.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "drivers/controllers/controller_support.h"
#include "foundation/log/log.h"
#include "foundation/platform/system_calls.h"

namespace {

enum Register : uint8_t {
    kTrack1Buffer = 0x00,
    kTrack2Buffer = 0x80,
    kTrack1Count = 0xF0,  // bit 7 set: no data
    kTrack2Count = 0xF1,
    kSetup = 0xF4,
    kCommand = 0xF8,
    kAcknowledge = 0xF9,  // read to acknowledge
    kMode = 0xFA,
};

enum CommandBit : uint8_t {
    kCardRead = 0x04,
    kReadTrack1 = 0x20,
    kReadTrack2 = 0x40,
};

constexpr uint8_t kNoData = 0x80;
constexpr char kCardLineEnd = 13;

constexpr SettingRow kNcrRows[] = {
    {"NAME", "Name", SettingKind::Text, 127},
    {"", "Magnetic stripe reader", SettingKind::Label},
    {"CARDTRACK1", "Track 1", SettingKind::Check, 1, "0"},
    {"CARDTRACK2", "Track 2", SettingKind::Check, 1, "0"},
};
constexpr SettingsForm kNcrForm("NCR 7460", kNcrRows);

void WriteNcrDefaults(DeviceConfig& config) {
    if (config.GetString("CARDTRACK1").IsEmpty()) kNcrForm.WriteDefaults(config);
}

std::unique_ptr<Device> CreateNcr7460(uint32_t) { return std::make_unique<Ncr7460Controller>(); }

int TrackCount(uint8_t value) { return (value & kNoData) != 0 ? 0 : value; }

}  // namespace

const DeviceType kNcr7460ControllerType{Ncr7460Controller::kTypeId,
                                        "NCR 7460",
                                        CreateNcr7460,
                                        nullptr,
                                        WriteNcrDefaults,
                                        1,
                                        0,
                                        78,
                                        99,
                                        &kNcrForm};

Ncr7460Controller::~Ncr7460Controller() { Release(); }

void Ncr7460Controller::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    track1_ = config.GetInt("CARDTRACK1") != 0;
    track2_ = config.GetInt("CARDTRACK2") != 0;
}

void Ncr7460Controller::Init() {
    status = kDeviceUnavailable;
    Release();
    memory_ = Sys().Open(kMemoryDevice, O_RDWR | O_SYNC | O_CLOEXEC);
    if (memory_ < 0) {
        Log(LogCategory::Device, 1, "%s unavailable: no access to the physical memory", GetName().CStr());
        return;
    }
    Log(LogCategory::Flow, 4, "memory handle open");
    // Every access seeks to its register; nothing is mapped.
    Log(LogCategory::Flow, 4, "memory mapped base %p", static_cast<void*>(nullptr));
    Reset();
    StartRead();
    status = kDeviceReady;
}

bool Ncr7460Controller::Close(bool) {
    Release();
    return true;
}

void Ncr7460Controller::Release() {
    if (memory_ >= 0) (void)Sys().Close(memory_);
    memory_ = -1;
}

void Ncr7460Controller::Poll() {
    if (memory_ < 0 || status == kDeviceUnavailable || !Port(kCardReaderPort)) return;
    if ((Read(kCommand) & kCardRead) == 0) return;
    ReadCard();
    StartRead();
}

// A register that cannot be read counts as 0xFF, one that cannot be written keeps its value: the
// memory device either answers every access or none.
uint8_t Ncr7460Controller::Read(uint8_t offset) const {
    uint8_t value = 0xFF;
    if (Sys().ReadAt(memory_, &value, 1, kRegisterBase + offset) != 1) return 0xFF;
    return value;
}

void Ncr7460Controller::Write(uint8_t offset, uint8_t value) const {
    (void)Sys().WriteAt(memory_, &value, 1, kRegisterBase + offset);
}

void Ncr7460Controller::Reset() {
    Write(kSetup, static_cast<uint8_t>((Read(kSetup) & ~3) | 0x14));
    const auto command = static_cast<uint8_t>(Read(kCommand) & 0x0F);
    Write(kCommand, command);
    Log(LogCategory::Flow, 4, "command status %02x", command);
    (void)Read(kAcknowledge);
    Write(kMode, Read(kMode) & 0x1F);
}

void Ncr7460Controller::StartRead() {
    Write(kMode, Read(kMode) & 0x1F);
    uint8_t command = Read(kCommand);
    if (track1_) command |= kReadTrack1;
    if (track2_) command |= kReadTrack2;
    Write(kCommand, command);
    Log(LogCategory::Flow, 4, "start read command status %02x", command);
}

void Ncr7460Controller::ReadCard() {
    const uint8_t state = Read(kCommand);
    if ((state & kCardRead) == 0) return;
    const int count1 = TrackCount(Read(kTrack1Count));
    const int count2 = TrackCount(Read(kTrack2Count));
    Write(kCommand, state & ~0xF0);
    (void)Read(kAcknowledge);
    Log(LogCategory::Flow, 4, "track1: %d, track 2: %d", count1, count2);
    if (count1 == 0 && count2 == 0) return;
    std::vector<uint8_t> track1(static_cast<size_t>(count1)), track2(static_cast<size_t>(count2));
    for (int i = 0; i < count1; ++i)
        track1[static_cast<size_t>(i)] = Read(static_cast<uint8_t>(kTrack1Buffer + i));
    for (int i = 0; i < count2; ++i)
        track2[static_cast<size_t>(i)] = Read(static_cast<uint8_t>(kTrack2Buffer + i));
    DeviceLinkEnd* reader = Port(kCardReaderPort);
    for (const String& text : DecodeSwipe(track1, track2)) {
        // The track is card data: only its length goes to the log.
        Log(LogCategory::Flow, 4, "read: %d characters", text.Length());
        SendCardText(*reader, text, kCardLineEnd);
    }
}
