#include "drivers/controllers/bleep_ts600_controller.h"

#include <algorithm>
#include <array>

#include "data/site/business_day.h"
#include "devices/config/device_config.h"
#include "devices/framework/device_ids.h"
#include "devices/links/device_connection.h"
#include "devices/settings/settings_form.h"
#include "drivers/controllers/controller_support.h"
#include "foundation/files/file_stream.h"
#include "foundation/log/log.h"
#include "foundation/platform/port_io.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/time/delay.h"
#include "ui/components/component_text.h"
#include "ui/fonts/text_drawing.h"
#include "ui/input/card_data.h"

namespace {

enum Port : uint16_t {
    kDrawerFire1 = 0x100,  // reading both fires the drawer
    kDrawerFire2 = 0x110,
    kReaderLines = 0x130,
    kKeyLine = 0x140,  // bit 0 set pulls the 1-Wire line low
    kDisplayData = 0x278,
    kDisplayControl = 0x27A,
};

enum ReaderBit : uint8_t {
    kTrack2Clock = 0x01,
    kTrack2Data = 0x02,  // inverted
    kTrack1Clock = 0x04,
    kTrack1Data = 0x08,  // inverted
    kNoCard = 0x10,
    kKeyInput = 0x40,
};

// Control register bits; 0, 1 and 3 are inverted by the hardware.
enum ControlBit : int {
    kHalfSelect = 0,      // 0 right half (columns 64..127), 1 left half
    kRegisterSelect = 1,  // 0 instruction, 1 data
    kEnable = 2,
    kReadWrite = 3,  // 1 read
    kInput = 5,      // data lines as inputs
};
constexpr int kInvertedControlBits = 1 << kHalfSelect | 1 << kRegisterSelect | 1 << kReadWrite;

enum DisplayInstruction : uint8_t {
    kColumnZero = 0x40,
    kPage = 0xB8,  // + page
    kStartLineZero = 0xC0,
    kDisplayOn = 0x3F,
};
constexpr uint8_t kBusy = 0x80;

// The display image: two halves of 64 columns (the right half first), each 8 pages of 8 dot rows,
// one byte a column of a page with the page's top row in bit 0.
constexpr int kHalfColumns = 64;
constexpr int kPages = 8;
constexpr size_t kHalfBytes = BleepTs600Controller::kImageBytes / 2;
constexpr int kFontSlot = 1;
constexpr int kInk = 255;
constexpr char kCardLineEnd = 10;
constexpr uint8_t kReadRom = 0x33;
// A swipe lasts well under a second; a reader whose "no card" bit never returns is given up.
constexpr int64_t kSwipeLimitMs = 2000;
// A key that holds the line low this long after a bit slot is given up.
constexpr int64_t kKeyBitLimitUs = 1000;
constexpr const char* kDefaultTitle = "Orvanto";

uint8_t In(uint16_t port) { return PortInByte(port).value_or(0xFF); }
void Out(uint16_t port, int value) { (void)PortOutByte(port, value); }

// Dallas/Maxim 1-Wire CRC-8 (x^8 + x^5 + x^4 + 1, reflected).
uint8_t OneWireCrc(std::span<const uint8_t> bytes) {
    uint8_t crc = 0;
    for (uint8_t byte : bytes)
        for (int i = 0; i < 8; ++i) {
            const bool mix = ((crc ^ byte) & 1) != 0;
            crc >>= 1;
            if (mix) crc ^= 0x8C;
            byte >>= 1;
        }
    return crc;
}

// The key id of the 8 bytes read from a 1-Wire key (family, serial, CRC); nullopt when the CRC
// does not match.
std::optional<uint32_t> KeyIdOf(std::span<const uint8_t, 8> rom) {
    if (OneWireCrc(rom.first<7>()) != rom[7]) return std::nullopt;
    const uint32_t high = static_cast<uint32_t>(rom[4] >> 6) << 24 | static_cast<uint32_t>(rom[6]) << 16 |
                          static_cast<uint32_t>(rom[5]) << 8 | rom[0];
    const uint32_t low = static_cast<uint32_t>(rom[4] & 0x3F) << 24 | static_cast<uint32_t>(rom[3]) << 16 |
                         static_cast<uint32_t>(rom[2]) << 8 | rom[1];
    return high ^ low;
}

constexpr SettingRow kTs600Rows[] = {
    {"NAME", "Name", SettingKind::Text, 127},
    {"", "Magnetic stripe reader", SettingKind::Label},
    {"CARDTRACK1", "Track 1", SettingKind::Check, 1, "1"},
    {"CARDTRACK2", "Track 2", SettingKind::Check, 1, "1"},
    {"TITLE", "Idle title", SettingKind::Text, 31, kDefaultTitle},
};
constexpr SettingsForm kTs600Form("EUROtouch", kTs600Rows);

void WriteTs600Defaults(DeviceConfig& config) {
    if (!config.Has("CARDTRACK1")) kTs600Form.WriteDefaults(config);
}

std::unique_ptr<Device> CreateTs600(uint32_t) { return std::make_unique<BleepTs600Controller>(); }

}  // namespace

const DeviceType kBleepTs600ControllerType{BleepTs600Controller::kTypeId,
                                           "Bleep TS600",
                                           CreateTs600,
                                           nullptr,
                                           WriteTs600Defaults,
                                           3,
                                           0,
                                           78,
                                           99,
                                           &kTs600Form};

void BleepTs600Controller::SetInfo(const DeviceConfig& config) {
    Device::SetInfo(config);
    track1_ = kTs600Form.IntValue(config, "CARDTRACK1") != 0;
    track2_ = kTs600Form.IntValue(config, "CARDTRACK2") != 0;
    title_ = kTs600Form.Value(config, "TITLE");
}

void BleepTs600Controller::Init() {
    if (PortIoEnable() != PlatformResult::Done) {
        Log(LogCategory::Device, 1, "%s unavailable: no access to the I/O ports", GetName().CStr());
        status = kDeviceUnavailable;
        return;
    }
    bitmap_.SetSize(kWidth, kHeight, 1);
    LoadAnimation();
    control_ = -1;
    SetControl(kReadWrite, false);
    FlashDisplay();
    for (bool left : {false, true}) {
        SetControl(kHalfSelect, left);
        WriteDisplay(kStartLineZero, false, true);
        WriteDisplay(kDisplayOn, false, true);
    }
    clock_mode_ = true;
    frame_time_ = 0;
    key_frame_ = -1;
    last_key_ = 0;
    status = kDeviceReady;
}

bool BleepTs600Controller::Close(bool) {
    if (status == kDeviceUnavailable) return true;
    FlashDisplay();
    bitmap_ = Bitmap();
    animation_.clear();
    animation_.shrink_to_fit();
    return true;
}

int BleepTs600Controller::Control(std::span<const uint8_t> message) {
    if (message.empty()) return 0;
    if (message[0] == static_cast<uint8_t>(DeviceCode::ScreenInactive)) screen_active_ = false;
    if (message[0] == static_cast<uint8_t>(DeviceCode::ScreenActive)) screen_active_ = true;
    return 0;
}

void BleepTs600Controller::Poll() {
    if (status == kDeviceUnavailable) return;
    if (screen_active_) {
        if (Port(kCardReaderPort)) {
            // Once per eighth frame: a key read takes a few milliseconds with the scheduler held.
            if (counter_ % 8 == 0 && key_frame_ != counter_) {
                key_frame_ = counter_;
                ReadKey();
            }
            if ((In(kReaderLines) & kNoCard) == 0) ReadCard();
        }
        if (frame_time_ == 0) {
            frame_time_ = MonotonicMillis();
            counter_ = 0;
        }
        if (TimeoutExpired(frame_time_, kFrameMs)) {
            ++counter_;
            frame_time_ = MonotonicMillis();
            if (clock_mode_) IdleFrame();
        }
        if (DeviceLinkEnd* display = Port(kDisplayPort))
            if (std::optional<DisplayRecord> record = ReadControllerDisplayRecord(*display))
                ShowRecord(*record);
    }
    if (DeviceLinkEnd* drawer = Port(kDrawerPort);
        drawer && drawer->Pending() > 0 && DrawerAsksToOpen(*drawer)) {
        (void)In(kDrawerFire1);
        (void)In(kDrawerFire2);
    }
}

// Display.

void BleepTs600Controller::SetControl(int bit, bool level) {
    const int physical = (level ? 1 : 0) ^ ((kInvertedControlBits >> bit) & 1);
    const int old = control_ < 0 ? 0 : control_;
    const int value = (old & ~(1 << bit)) | physical << bit;
    if (value == control_) return;
    control_ = value;
    Out(kDisplayControl, value);
}

uint8_t BleepTs600Controller::ReadStatus() {
    SetControl(kInput, true);
    SetControl(kReadWrite, true);
    SetControl(kRegisterSelect, false);
    SetControl(kEnable, true);
    const uint8_t value = In(kDisplayData);
    SetControl(kEnable, false);
    SetControl(kReadWrite, false);
    SetControl(kInput, false);
    return value;
}

void BleepTs600Controller::WriteDisplay(uint8_t value, bool data, bool wait) {
    if (wait) {
        for (int i = 0; i < kBusyReads && (ReadStatus() & kBusy) != 0; ++i) {
        }
    } else {
        // The writes give the controller the time a status read would.
        for (int i = 0; i < 3; ++i) Out(kDisplayData, value);
    }
    Out(kDisplayData, value);
    SetControl(kRegisterSelect, data);
    SetControl(kEnable, true);
    SetControl(kEnable, false);
}

void BleepTs600Controller::SendImage(std::span<const uint8_t> image) {
    for (int half = 0; half < 2; ++half) {
        SetControl(kHalfSelect, half == 1);
        for (int page = 0; page < kPages; ++page) {
            WriteDisplay(kColumnZero, false, true);
            WriteDisplay(static_cast<uint8_t>(kPage + page), false, true);
            const size_t at =
                static_cast<size_t>(half) * kHalfBytes + static_cast<size_t>(page * kHalfColumns);
            for (size_t x = 0; x < kHalfColumns; ++x) WriteDisplay(image[at + x], true, x == 0);
        }
    }
}

std::vector<uint8_t> BleepTs600Controller::ImageOf(const Bitmap& bitmap) {
    std::vector<uint8_t> image(kImageBytes);
    for (int half = 0; half < 2; ++half) {
        const int first_column = half == 0 ? kHalfColumns : 0;
        for (int page = 0; page < kPages; ++page)
            for (int x = 0; x < kHalfColumns; ++x) {
                uint8_t dots = 0;
                for (int row = 0; row < 8; ++row)
                    if (bitmap.Pixel(first_column + x, page * 8 + row) != 0)
                        dots |= static_cast<uint8_t>(1 << row);
                image[static_cast<size_t>(half) * kHalfBytes + static_cast<size_t>(page * kHalfColumns + x)] =
                    dots;
            }
    }
    return image;
}

void BleepTs600Controller::FlashDisplay() {
    bitmap_.Clear(kInk);
    SendBitmap();
    bitmap_.Clear(0);
    SendBitmap();
}

// A file shorter than one frame holds no frame and counts as absent.
void BleepTs600Controller::LoadAnimation() {
    animation_.clear();
    FileStream file;
    if (!file.Open(kAnimationFile, FileMode::Read, kShareCompressed)) return;
    if (file.Size() < static_cast<int64_t>(kImageBytes)) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(file.Size()));
    size_t got = 0;
    while (got < bytes.size()) {
        const int read =
            file.Read(bytes.data() + got, static_cast<int>(std::min<size_t>(bytes.size() - got, 1 << 20)));
        if (read <= 0) break;
        got += static_cast<size_t>(read);
    }
    if (got < kImageBytes) return;
    bytes.resize(got);
    animation_ = std::move(bytes);
}

void BleepTs600Controller::ShowRecord(const DisplayRecord& record) {
    clock_mode_ = (record.kind & 2) != 0;
    // Idle records leave the screen to the driver's own idle frames.
    if (clock_mode_) return;
    bitmap_.Clear(0);
    bitmap_.Rect(0, 0, kWidth - 1, kHeight - 1, kInk);
    {
        ClipScope clip(bitmap_, 2, 2, 125, 29);
        bitmap_.OutText(3, 3, kFontSlot, kInk, 0, DisplayRecord::FieldText(record.text1));
        bitmap_.OutText(124, 16, kFontSlot, kInk, kAlignRight, DisplayRecord::FieldText(record.amount_text1));
    }
    {
        ClipScope clip(bitmap_, 2, 34, 125, 61);
        bitmap_.OutText(3, 35, kFontSlot, kInk, 0, DisplayRecord::FieldText(record.text2));
        bitmap_.OutText(124, 48, kFontSlot, kInk, kAlignRight, DisplayRecord::FieldText(record.amount_text2));
    }
    SendBitmap();
}

void BleepTs600Controller::IdleFrame() {
    if (!animation_.empty()) {
        const size_t frames = animation_.size() / kImageBytes;
        const size_t frame = static_cast<size_t>(counter_) % frames;
        SendImage(std::span<const uint8_t>(animation_).subspan(frame * kImageBytes, kImageBytes));
        return;
    }
    if (counter_ % 2 != 0) return;
    const int width = TextWidth(kFontSlot, title_.CStr());
    if (width > 124) {
        if (--scroll_ < -width) scroll_ = 29;
    } else {
        if (counter_ % 20 != 0) return;
        scroll_ = 0;
    }
    bitmap_.Clear(0);
    bitmap_.Rect(0, 0, kWidth - 1, kHeight - 1, kInk);
    {
        ClipScope clip(bitmap_, 2, 2, 125, 50);
        // The copy that follows the title round the screen.
        if (width + scroll_ <= 99)
            bitmap_.OutText(width + scroll_ + 33, 10, kFontSlot, kInk, 0, title_.View());
        bitmap_.OutText(scroll_ + 3, 10, kFontSlot, kInk, 0, title_.View());
        const DayAndTime now = CurrentDayAndTime();
        const String clock = String::Format("%s  %02d:%02d:%02d", FormatDate(CurrentBusinessDay()).CStr(),
                                            now.time.hours, now.time.minutes, now.time.seconds);
        bitmap_.OutText(3, 30, kFontSlot, kInk, 0, clock.View());
    }
    SendBitmap();
}

// Card reader: the clock and data lines of both tracks sampled until the card has passed.

void BleepTs600Controller::ReadCard() {
    std::array<std::vector<uint8_t>, 2> tracks{std::vector<uint8_t>(kMaxTrackBits / 8),
                                               std::vector<uint8_t>(kMaxTrackBits / 8)};
    std::array<int, 2> bits{0, 0};
    const auto store = [&](int track, bool one) {
        if (bits[track] >= kMaxTrackBits) return;
        if (one)
            tracks[track][static_cast<size_t>(bits[track] / 8)] |=
                static_cast<uint8_t>(1 << (bits[track] % 8));
        ++bits[track];
    };
    uint8_t previous = 0xFF;
    const int64_t start = MonotonicMillis();
    for (;;) {
        const uint8_t value = In(kReaderLines);
        if ((value & kNoCard) != 0 || TimeoutExpired(start, kSwipeLimitMs)) break;
        if (value == previous) continue;
        const uint8_t falling = previous & ~value;
        if ((falling & kTrack1Clock) != 0) store(0, (value & kTrack1Data) == 0);
        if ((falling & kTrack2Clock) != 0) store(1, (value & kTrack2Data) == 0);
        previous = value;
    }
    tracks[0].resize(track1_ ? static_cast<size_t>((bits[0] + 7) / 8) : 0);
    tracks[1].resize(track2_ ? static_cast<size_t>((bits[1] + 7) / 8) : 0);
    DeviceLinkEnd* reader = Port(kCardReaderPort);
    for (const String& text : DecodeSwipe(tracks[0], tracks[1])) SendCardText(*reader, text, kCardLineEnd);
}

// 1-Wire key reader, timed by busy waits on the microsecond clock.

bool BleepTs600Controller::ResetKeyLine() {
    Out(kKeyLine, 1);
    DelayMicros(500);
    Out(kKeyLine, 0);
    DelayMicros(5);
    bool present = false;
    const int64_t start = MonotonicMicros();
    while (!TimeoutExpiredMicros(start, 100))
        if ((In(kReaderLines) & kKeyInput) == 0) present = true;
    return present;
}

void BleepTs600Controller::WriteKeyByte(uint8_t byte) {
    for (int i = 0; i < 8; ++i, byte >>= 1) {
        const bool one = (byte & 1) != 0;
        Out(kKeyLine, 1);
        DelayMicros(one ? 2 : 65);
        Out(kKeyLine, 0);
        DelayMicros(one ? 65 : 2);
    }
}

bool BleepTs600Controller::ReadKeyBit() {
    Out(kKeyLine, 1);
    DelayMicros(2);
    Out(kKeyLine, 0);
    DelayMicros(3);
    const bool one = (In(kReaderLines) & kKeyInput) != 0;
    const int64_t sampled = MonotonicMicros();
    while (!TimeoutExpiredMicros(sampled, kKeyBitLimitUs))
        if (TimeoutExpiredMicros(sampled, 60) && (In(kReaderLines) & kKeyInput) != 0) break;
    DelayMicros(2);
    return one;
}

void BleepTs600Controller::ReadKey() {
    if (!ResetKeyLine()) {
        if (last_key_ != 0) {
            // The employee took the key away: back to the main screen.
            last_key_ = 0;
            ForceCardEvents();
        }
        return;
    }
    DelayMicros(200);
    WriteKeyByte(kReadRom);
    std::array<uint8_t, 8> rom{};
    for (int bit = 0; bit < 64; ++bit)
        if (ReadKeyBit()) rom[static_cast<size_t>(bit / 8)] |= static_cast<uint8_t>(1 << (bit % 8));
    const std::optional<uint32_t> id = KeyIdOf(rom);
    if (!id || *id == last_key_) return;
    last_key_ = *id;
    const String text = String::Format("%d\n", static_cast<int32_t>(*id));
    Port(kCardReaderPort)
        ->Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.Data()),
                                         static_cast<size_t>(text.Length())));
}
