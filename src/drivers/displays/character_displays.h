#pragma once
// The character customer displays: the sale's two lines (displays/display_device.h) put on each
// model's hardware. The generic display takes escape sequences from its settings; the internal
// display passes the record to the terminal controller it is built into; the Velleman board takes
// framed messages; the Chipcell LED8 shows the sale's total as a number.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devices/displays/display_device.h"
#include "devices/framework/device_registry.h"

class GenericDisplay : public DisplayDevice {
  public:
    static constexpr int kPauseMs = 40;
    static constexpr int kMaxSequence = 32;

    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    void Poll() override { (void)Idle(); }

  protected:
    void ShowLines(const DisplayRecord& record, std::string_view line1, std::string_view line2) override;

  private:
    void Send(std::string_view bytes, bool pause);

    std::string home_;
    std::string newline_;
    bool pause_home_ = false;
    bool pause_lines_ = false;
};

class InternalDisplay : public DisplayDevice {
  public:
    void Poll() override { (void)Idle(); }

  protected:
    void ShowLines(const DisplayRecord& record, std::string_view line1, std::string_view line2) override;
};

class VellemanDisplay : public DisplayDevice {
  public:
    static constexpr size_t kMaxFrameText = 127;

    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    // The bytes of one message: the text, its check as two hexadecimal digits, "<E>".
    static std::string Frame(std::string_view text);

  protected:
    void ShowLines(const DisplayRecord& record, std::string_view line1, std::string_view line2) override;
};

class ChipcellDisplay : public DisplayDevice {
  public:
    static constexpr int kDigits = 9;

    void Init() override;
    [[nodiscard]] bool Close(bool) override { return true; }
    void Poll() override {}
    // Takes the sale's total (the record's second amount) from every display record.
    int Control(std::span<const uint8_t> message) override;

  protected:
    void ShowLines(const DisplayRecord& record, std::string_view line1, std::string_view line2) override;
};

extern const DeviceType kGenericDisplayType;
extern const DeviceType kInternalDisplayType;
extern const DeviceType kVellemanDisplayType;
extern const DeviceType kChipcellDisplayType;
