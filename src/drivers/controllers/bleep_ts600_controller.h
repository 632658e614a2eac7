#pragma once
// BleepTs600Controller: the built-in peripherals of a Bleep TS600 terminal, driven directly on the
// PC's I/O ports: a 128 x 64 dot graphic customer display (two 64 x 64 controllers on the second
// parallel port's registers) fed by the display on port 0, the cash drawer on port 1, and a
// magnetic stripe reader and a 1-Wire employee key reader whose lines the driver samples itself,
// both reporting to the card reader on port 2. Between sales the display shows an idle screen: the
// frames of "lcdvideo.dat" when the site has one, else a scrolling title with the day and the time.
// While the program's screen is away only the drawer is served. Without the I/O privilege the
// driver is unavailable and touches no port.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "devices/displays/display_record.h"
#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "foundation/text/string.h"
#include "ui/graphics/bitmap.h"

class BleepTs600Controller : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x05010004;
    enum PortIndex : int { kDisplayPort = 0, kDrawerPort = 1, kCardReaderPort = 2 };
    static constexpr int kWidth = 128;
    static constexpr int kHeight = 64;
    static constexpr size_t kImageBytes = 1024;  // one frame: 512 per half, the right half first
    static constexpr int64_t kFrameMs = 40;
    static constexpr int kMaxTrackBits = 2048;
    // Status reads before a display byte is written anyway.
    static constexpr int kBusyReads = 4096;
    static constexpr const char* kAnimationFile = "lcdvideo.dat";

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    // Screen-state codes: 200 inactive, 201 active; other codes are ignored.
    int Control(std::span<const uint8_t> message) override;

    // The 1024 display bytes of a 128 x 64 bitmap of one byte per dot (a dot is on when not 0).
    static std::vector<uint8_t> ImageOf(const Bitmap& bitmap);

    bool ScreenActive() const { return screen_active_; }
    bool ClockMode() const { return clock_mode_; }
    int ScrollPosition() const { return scroll_; }
    bool HasAnimation() const { return !animation_.empty(); }
    const Bitmap& Picture() const { return bitmap_; }

  private:
    void SetControl(int bit, bool level);
    uint8_t ReadStatus();
    void WriteDisplay(uint8_t value, bool data, bool wait);
    void SendImage(std::span<const uint8_t> image);
    void SendBitmap() { SendImage(ImageOf(bitmap_)); }
    void FlashDisplay();
    void LoadAnimation();
    void ShowRecord(const DisplayRecord& record);
    void IdleFrame();
    void ReadCard();
    void ReadKey();
    bool ResetKeyLine();
    void WriteKeyByte(uint8_t byte);
    bool ReadKeyBit();

    bool track1_ = true;
    bool track2_ = true;
    String title_;
    Bitmap bitmap_;
    int control_ = -1;  // last byte written to the control register; -1 before the first
    bool clock_mode_ = true;
    int64_t frame_time_ = 0;  // milliseconds; 0 = not started
    int counter_ = 0;
    int key_frame_ = -1;  // the frame whose key was read last
    int scroll_ = 0;
    std::vector<uint8_t> animation_;
    uint32_t last_key_ = 0;
    bool screen_active_ = false;
};

extern const DeviceType kBleepTs600ControllerType;
