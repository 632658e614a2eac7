#pragma once
// Caller identification: the drivers of telephone lines that tell a terminal the number of an
// incoming call. The number travels as CALLER_ID_INFO (65 bytes: the code, the calling and the
// called number, each 32 bytes NUL-terminated and zero-filled).
#include <array>
#include <cstdint>
#include <string_view>

#include "devices/framework/device.h"
#include "devices/framework/device_registry.h"

inline constexpr size_t kCallerIdInfoSize = 65;
inline constexpr size_t kCallerNumberDigits = 31;

std::array<uint8_t, kCallerIdInfoSize> BuildCallerIdInfo(std::string_view calling, std::string_view called);
// Sends the call's numbers to a terminal (0 every terminal).
void SendCallerId(int terminal, std::string_view calling, std::string_view called = {});
// The terminals' row for CALLER_ID_INFO: the message is accepted and nothing is done with it.
void RegisterCallerIdHandler();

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

extern const DeviceType kGenericCallerIdType;
extern const DeviceType kFritzCallerIdType;
