#pragma once
// AntennaV2: a second-generation antenna on a port, exchanging checksummed frames with the driver.
// Frames of second-generation hand-helds go to the master as FROM_ANTENA_V2; frames relayed from
// first-generation hand-helds become their request packet (FROM_ANTENA) and are acknowledged on the
// air here. The master's second-generation packets are written as they come, and its
// first-generation texts, table edits and uploads are built into their over-the-air form, so both
// generations work with one antenna.
#include <cstdint>
#include <span>
#include <vector>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

// One frame: magic EF BE AD DE, L (payload + 7), u16 radio system, source, message id,
// destination, port, payload, and a check byte (0xC4 plus the bytes from the system number on).
struct AntennaV2Wire {
    static constexpr uint8_t kMagic[4] = {0xEF, 0xBE, 0xAD, 0xDE};
    static constexpr int kMinLength = 7;
    static constexpr int kMaxLength = 250;  // longer frames do not fit the receive buffer
    static constexpr int kMaxPayload = 255 - kMinLength;

    int system = 0;
    uint8_t source = 1;
    uint8_t message_id = 0;
    uint8_t destination = 0;
    uint8_t port = 0;
    std::vector<uint8_t> payload;

    std::vector<uint8_t> Encode() const;
};

class AntennaV2 : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x03010002;
    static constexpr int kBufferSize = 256;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    // The antenna's last status word (port 0x84 of its own frames).
    int StatusWord() const { return status_word_; }

  private:
    void SendFrame(uint8_t message_id, uint8_t destination, uint8_t port, std::span<const uint8_t> payload);
    void SendStatusFrames(int64_t now);
    // Takes the frames out of the buffer; false when it needs more bytes.
    bool ScanFrame();
    void ProcessFrame(std::span<const uint8_t> frame);
    void ForwardV2Packet(uint8_t message_id, uint8_t source, uint8_t port, std::span<const uint8_t> payload);
    void ConvertLegacyPacket(std::span<const uint8_t> payload);
    void SendLegacyText(int terminal, std::span<const uint8_t> text);
    void SendLegacyTableEdit(int terminal, std::span<const uint8_t> edit);
    void SendLegacyUpload(std::span<const uint8_t> entries, int count);
    void WriteRaw(std::span<const uint8_t> bytes);

    std::vector<uint8_t> buffer_;
    int status_word_ = 0;
    bool answered_ = false;
    int64_t started_ = 0;
    int64_t last_status_ = 0;
};

extern const DeviceType kAntennaV2Type;
