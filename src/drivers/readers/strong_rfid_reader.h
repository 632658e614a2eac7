#pragma once
// StrongRfidReader: RFID boards addressed by a three-digit number on one line. The reader asks its
// board for a card every quarter second; the board repeats its answer, and a new answer that
// carries an identifier gives it to the user interface as a magnetic card.
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class StrongRfidReader : public Device {
  public:
    static constexpr size_t kFrameCapacity = 128;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    // A command frame: 01, the board number as three digits, the data, four check characters, CR.
    static std::string BuildCommand(int board, std::string_view data);

  private:
    void Send(std::string_view data);
    void Handle(const std::string& frame);

    std::string receive_;
    bool collecting_ = false;
    std::string last_frame_;
    int64_t last_request_tick_ = 0;
    int board_ = 0;
};

extern const DeviceType kStrongRfidReaderType;
