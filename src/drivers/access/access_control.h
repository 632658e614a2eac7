#pragma once
// The access-control drivers open doors and turnstiles on a reader's word (message 8 opens, 9
// refuses) or on entries sold (message 3, an order): an HTTP relay board, an HW-Group box with
// relay outputs, a Dimep turnstile terminal with its own card reader, and a Dimep turnstile driven
// through an HW-Group box. Orders still being typed open nothing.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "drivers/access/pulse_machine.h"

// The HTTP relay board: outputs switched by "GET /3?n" and "GET /4?n", states read back.
class HttpRelayDevice : public Device, private PulseDriver {
  public:
    static constexpr uint32_t kTypeId = 0x01010006;

    void Init() override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    // The state of input n (1 to 8) as the board last reported it.
    bool InputOn(int n) const { return n >= 1 && n <= 8 && inputs_[n - 1]; }

  private:
    void Switch(int output, bool on) override;
    bool Acknowledged() override { return acknowledged_; }
    void BeginHold(int output, bool on) override;
    PulseVerdict Hold(int output, bool on, int64_t held_ms) override;
    void Done(int output) override;
    void Receive();
    void Send(const std::string& request);

    PulseMachine pulses_{*this};
    std::string buffer_;
    bool acknowledged_ = false;
    bool status_ = false;
    bool inputs_[8] = {};
};

// The Telnet-style link of the HW-Group boxes: the output mask set and echoed, input reports, and a
// serial stream passed through to and from the device on the driver's first port.
class HwGroupLink {
  public:
    // Sets the outputs; a mask equal to the current one sends nothing and counts as acknowledged.
    void SetMask(Device& device, uint8_t mask, bool force = false);
    uint8_t Mask() const { return mask_; }
    bool Acknowledged() const { return acknowledged_; }
    // Reads the box and the first port's device, passes data both ways, keeps the link alive.
    // Every input report is handed to on_inputs.
    void Poll(Device& device, int64_t now_ms, const std::function<void(int inputs)>& on_inputs);
    void Reset();

  private:
    void Write(Device& device, std::span<const uint8_t> bytes, int64_t now_ms);
    std::optional<int> Take(uint8_t byte);  // an input report completed by the byte

    uint8_t mask_ = 0;
    bool acknowledged_ = true;
    int64_t last_write_ = 0;
    int escape_ = 0;  // 0 data, 1 after IAC, 2 inside an option sequence
    std::string option_;
};

class HwGroupAccessDevice : public Device, private PulseDriver {
  public:
    static constexpr uint32_t kTypeId = 0x01010007;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

  private:
    void Switch(int output, bool on) override;
    bool Acknowledged() override { return link_.Acknowledged(); }
    PulseVerdict Hold(int, bool, int64_t held_ms) override;

    HwGroupLink link_;
    PulseMachine pulses_{*this};
};

class DimepHwGroupAccessDevice : public Device, private PulseDriver {
  public:
    static constexpr uint32_t kTypeId = 0x01010009;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    uint8_t Mask() const { return link_.Mask(); }

  private:
    void Switch(int direction, bool on) override;
    bool Acknowledged() override { return link_.Acknowledged(); }
    PulseVerdict Hold(int direction, bool on, int64_t held_ms) override;
    void Done(int direction) override;
    void OnInputs(int inputs);
    void SetLampMode(int mode);
    int IdleMode() const;
    uint8_t LampBits(int64_t now_ms) const;

    HwGroupLink link_;
    PulseMachine pulses_{*this};
    uint8_t directions_ = 0;  // bits 0 and 1 of the mask as the pulse wants them
    int lamp_mode_ = 0;
    int64_t lamp_since_ = 0;
    bool passage_ = false;
    bool last_report_set_ = true;
};

class DimepAccessDevice : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x01010008;

    void Init() override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

  private:
    enum class Passage : uint8_t { None, CardRead, Allowed };

    void Receive(int64_t now);
    void Handle(const std::string& frame, int64_t now);
    void Queue(char command, const std::string& data, bool waits);
    void Answer(char code);
    void SendNext();
    std::string DeviceNumber() const;
    void LogPassage(const std::string& card, bool exit);

    struct Outgoing {
        std::string bytes;
        bool waits;
    };
    std::deque<Outgoing> outgoing_;
    bool awaiting_answer_ = false;
    std::string buffer_;
    bool frame_complete_ = false;
    std::string device_number_;  // as the turnstile last gave it
    char last_sequence_ = '`';
    int sequence_ = -1;
    Passage passage_ = Passage::None;
    std::string card_;  // the card read last
    int64_t card_time_ = 0;
    int64_t last_frame_ = 0;
    bool silence_reported_ = false;
};

extern const DeviceType kHttpRelayType;
extern const DeviceType kHwGroupAccessType;
extern const DeviceType kDimepAccessType;
extern const DeviceType kDimepHwGroupAccessType;
