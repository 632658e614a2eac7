#pragma once
// RadioTerminalReceiver: a first-generation antenna on a port. Every request packet the antenna
// hears from a hand-held goes to the master as FROM_ANTENA; the texts, table edits and uploads the
// master addresses to the antenna are written to it one at a time, each after the antenna has
// answered an attention byte, and paced with pauses in the port's queue. An antenna that never
// answers its initialisation leaves the device unavailable until the next start.
#include <cstdint>
#include <span>
#include <vector>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

class RadioTerminalReceiver : public Device {
  public:
    static constexpr uint32_t kTypeId = 0x03010001;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    // A pause of ms in the port's queue as this antenna takes it (longer with "Extra time").
    int PauseLength(int ms) const { return extra_time_ ? ms * 3 / 2 + 15 : ms; }
    size_t QueuedMessages() const { return queue_.size(); }

  private:
    enum class SendState : uint8_t {
        Initialising,
        Sent,
        AttentionSent,
        UploadSent,
        Writing,
        WritingAttention
    };
    enum class Answer : int8_t { Answered = 0, Waiting = 2, ProbePending = -1 };
    struct Pending {
        std::vector<uint8_t> body;
        int type = 0;
        int terminal = 0;
    };

    void InitialisationStep(int64_t now);
    bool SendStep(int64_t now);
    bool ReceiveStep();
    void WriteMessage(const Pending& message);
    void Write(std::span<const uint8_t> bytes);
    void WriteByte(uint8_t byte);
    void WriteU16(int value);
    void Pause(int ms);
    bool OutgoingEmpty() const;
    int AntennaSlot() const;
    void EndLine();
    void EndPacket();

    std::vector<Pending> queue_;
    SendState state_ = SendState::Initialising;
    Answer answer_ = Answer::Waiting;
    int step_ = 0;
    bool mode_b_ = false;
    int64_t last_attention_ = 0;
    int64_t last_drained_ = 0;
    int64_t wait_start_ = 0;
    int64_t step_stamp_ = 0;
    bool extra_time_ = false;
    bool no_messages_ = false;
    int first_terminal_ = 1;
    int last_terminal_ = 9999;
    bool closed_ = false;
    int upload_terminal_ = 0;
    std::vector<uint8_t> received_;
    bool receiving_ = false;
};

extern const DeviceType kRadioTerminalReceiverType;
