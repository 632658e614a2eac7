#pragma once
// OrTransceiver: the radio transceiver of the wireless sensors, on a port. At start it loads its
// firmware (the file kTransceiverFirmware) through the transceiver's boot loader; then it keeps the
// transceiver's list of sensors in step with the sensor table and broadcasts every reading the
// transceiver reports to all terminals as SENSOR_DATA. Without the firmware file the user is told
// once and the transceiver runs with what it has.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"
#include "foundation/text/string.h"

inline constexpr const char* kTransceiverFirmware = "config\\orvtsc00.ort";

// The firmware file read whole: a header "VERSION " of 32 bytes (the version text in bytes 8 to
// 31) is not part of the image. An image under 21 bytes cannot be loaded and counts as absent.
struct TransceiverFirmware {
    std::vector<uint8_t> image;
    bool present = false;
    static TransceiverFirmware FromBytes(std::span<const uint8_t> file);
};

// The version text of the firmware file for the about screen: "0.9" for a file without a header;
// nullopt when the file is missing or under 32 bytes.
std::optional<String> TransceiverFirmwareVersion();

class OrTransceiver : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x03010003;
    static constexpr int kMaxSensors = 100;

    // Without a firmware the file's is used, loaded once for the program's run.
    explicit OrTransceiver(const TransceiverFirmware* firmware = nullptr) : firmware_(firmware) {}

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;

    bool Running() const { return mode_ == Mode::Running; }
    // Set by the sensor table's listener: the list is sent again on the next poll.
    void RequestSensorList() { resend_list_ = true; }

    // The readings of one line "<RECV SERIAL n NAME value ...>" as {type, value}, with the serial;
    // nothing for a line that is not a reading.
    struct Reading {
        int type = 0;
        double value = 0;
    };
    static std::vector<Reading> ParseReadings(std::string_view line, int& serial);

  private:
    enum class Mode : uint8_t { Uploading = 0, Running = 2 };

    void UploadStep(int byte);
    void SendSensorList();
    void TakeLineByte(uint8_t byte);
    void Write(std::string_view text);
    void Write(std::span<const uint8_t> bytes);
    void SetRts(bool on);

    const TransceiverFirmware* firmware_ = nullptr;
    Mode mode_ = Mode::Uploading;
    int step_ = 0;
    int64_t started_ = 0;
    bool resend_list_ = false;
    std::vector<uint8_t> line_;
};

// Listener of the sensor table: every running transceiver of this terminal sends its list again.
void OnSensorTableChanged();

extern const DeviceType kOrTransceiverType;
