#pragma once
// Sam4sMuxController: the built-in peripherals of two terminal models, chosen by MACHINE.
//
// SPS530: two SPI buses. Bus 0 carries a micro-controller with the keys, the card reader, the
// employee key reader, the built-in printer, the drawers and the beeper; bus 1 the two-line
// customer display. Every byte that bus 0 returns goes through one message parser.
//
// SPS2000: the GPIO and timer registers of the terminal's processor, mapped from physical memory,
// drive one drawer and read its sensor; a serial link brings the card and key readers in framed
// messages.
//
// A device that does not open is left closed and what needs it does nothing; without its main
// device (bus 0, or the physical memory) the controller is unavailable. Employee keys become card
// numbers, and neither keys nor tracks are logged.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "drivers/ports/serial_line.h"

class Sam4sMuxController : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x05010008;
    enum class Machine : uint16_t { Sps530 = 530, Sps2000 = 2000 };
    enum class BeepMode : uint8_t { None = 0, Long = 1, Short = 2 };

    static constexpr int kDrawerPorts[] = {0, 4, 5};
    static constexpr int kDisplayPort = 1;
    static constexpr int kPrinterPort = 2;
    static constexpr int kReaderPort = 3;
    static constexpr size_t kBufferSize = 256;

    static constexpr off_t kTimerBlock = 0x51000000;
    static constexpr off_t kGpioBlock = 0x56000000;
    static constexpr size_t kBlockSize = 4096;
    static constexpr size_t kPinConfig = 0x40;
    static constexpr size_t kPinData = 0x44;
    static constexpr size_t kPullUp = 0x48;
    static constexpr size_t kTimerControl = 0x08;
    static constexpr int kPulseMs = 200;

    ~Sam4sMuxController() override;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    void Poll() override;
    [[nodiscard]] bool Close(bool force) override;

    Machine GetMachine() const { return machine_; }
    bool DisplayOn() const { return display_on_; }
    // The customer display's brightness byte for a brightness in percent.
    static uint8_t BrightnessByte(int percent);

  private:
    // SPS530
    void InitSps530();
    void PollSps530();
    void Transfer(int bus, std::span<const uint8_t> bytes);
    void Transfer(int bus, std::initializer_list<uint8_t> bytes) {
        Transfer(bus, std::span<const uint8_t>(bytes.begin(), bytes.size()));
    }
    void SwitchDisplayOn();
    void ParseByte(uint8_t byte);
    void EndMessage();
    void HandleKey(uint8_t key);

    // SPS2000
    void InitSps2000();
    void PollSps2000();
    uint32_t ReadRegister(volatile uint32_t* block, size_t offset) const;
    void WriteRegister(volatile uint32_t* block, size_t offset, uint32_t value);
    void StartDrawerPulse();
    void StopDrawerPulse();
    static bool EndDrawerPulse(void* context);
    void FrameByte(uint8_t byte);
    void HandleFrame();
    void CloseSps2000();

    // Both
    void ReportDrawers();
    void HandleKeyId(std::span<const uint8_t> id);
    void WriteTrack(uint8_t sentinel, std::span<const uint8_t> track);
    void Store(uint8_t byte);

    Machine machine_ = Machine::Sps2000;
    BeepMode beep_ = BeepMode::Long;
    int brightness_ = 100;

    std::array<int, 2> buses_ = {-1, -1};
    bool display_on_ = false;

    int memory_ = -1;
    volatile uint32_t* timer_ = nullptr;
    volatile uint32_t* gpio_ = nullptr;
    SerialLine reader_link_;
    SerialLine second_link_;
    bool pulse_running_ = false;

    std::array<uint8_t, kBufferSize> buffer_{};
    size_t count_ = 0;
    int frame_state_ = 0;
    int sensor_bits_ = 0;
    int reported_bits_ = 0;
    int64_t report_tick_ = 0;
};

extern const DeviceType kSam4sMuxType;
