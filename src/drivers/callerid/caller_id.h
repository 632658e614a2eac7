#pragma once
// Caller identification: the drivers of telephone lines that tell a terminal the number of an
// incoming call. The number travels as CALLER_ID_INFO (65 bytes: the code, the calling and the
// called number, each 32 bytes NUL-terminated and zero-filled).
#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

inline constexpr size_t kCallerIdInfoSize = 65;
inline constexpr size_t kCallerNumberDigits = 31;

std::array<uint8_t, kCallerIdInfoSize> BuildCallerIdInfo(std::string_view calling, std::string_view called);
// Sends the call's numbers to a terminal (0 every terminal).
void SendCallerId(int terminal, std::string_view calling, std::string_view called = {});
// The terminals' row for CALLER_ID_INFO: the message is accepted and nothing is done with it.
void RegisterCallerIdHandler();

// A two-port ISDN terminal adapter. It reports the calling and the called number of every incoming
// call to the terminal of the phone port the call is for, and it can carry data blocks between
// sites: a block handed over by Control dials the destination, goes out once the line is
// connected, and the line is hung up after TIMEOUT seconds without traffic.
class ZyxelCallerId : public Device {
  public:
    static constexpr size_t kReceiveBuffer = 2048;
    static constexpr size_t kMaxBlocks = 64;
    // A data block: {0, destination number (NUL-terminated, bytes 1-32), network number (32-bit,
    // offset 32), length (32-bit, offset 36), the data from offset 40}.
    static constexpr size_t kBlockHeader = 40;
    static constexpr int64_t kQuietTicks = 45;

    enum class State : uint8_t { Idle = 1, Dialling = 2, Connected = 3, HangingUp = 4 };
    // Codes of Control's first byte.
    enum Code : uint8_t { kDataBlock = 0, kDialNumber = 1, kHangUp = 2 };

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    State LineState() const { return state_; }
    size_t QueuedBlocks() const { return blocks_.size(); }
    // The set-up command n (0-based) of the table, completed from the settings.
    std::string SetupCommand(size_t n) const;
    static size_t SetupCommandCount();

  private:
    void Line(std::string_view line);
    void Call(std::string_view line);
    void RunState();
    void Dtr(bool on);
    void Send(std::string_view bytes);
    void SendBlock(std::span<const uint8_t> block);
    void QueueBlock(std::span<const uint8_t> block);
    void HangUp();

    bool only_port1_ = true;
    std::string msn1_, msn2_, data_msn_;
    std::array<int, 2> terminals_{};
    std::array<int, 2> call_waiting_{};
    int64_t timeout_ticks_ = 0;

    State state_ = State::Idle;
    bool closed_ = false;
    bool dtr_dropped_ = false;
    std::array<char, kReceiveBuffer> buffer_{};
    size_t length_ = 0;
    std::string dial_number_;
    std::string connected_number_;
    int network_ = 0;
    int expected_ = 0;
    int64_t activity_tick_ = 0;
    std::deque<std::vector<uint8_t>> blocks_;
};

// A modem that prints each caller's number on a line that begins with its TAG.
class GenericCallerId : public Device {
  public:
    static constexpr size_t kMaxLine = 256;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    void Poll() override;

  private:
    void EndLine();

    std::string tag_;
    std::string line_;
    size_t matched_ = 0;  // bytes of the tag seen at the start of the line
    bool dropping_ = false;
    int terminal_ = 0;
};

// An ISDN box of four telephone ports that reports their states and the numbers calling them in
// frames between two 7E bytes.
class FritzCallerId : public Device {
  public:
    static constexpr size_t kMaxFrame = 512;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    void Poll() override;

  private:
    void Handle(const std::string& frame);

    std::string frame_;
    bool in_frame_ = false;
    std::array<uint8_t, 4> states_{};
    std::array<std::string, 4> numbers_;
    std::array<int, 4> terminals_{};
};

extern const DeviceType kZyxelCallerIdType;
extern const DeviceType kGenericCallerIdType;
extern const DeviceType kFritzCallerIdType;
