#pragma once
// The character customer displays: the sale's two lines (displays/display_device.h) put on each
// model's hardware. The generic display takes escape sequences from its settings; the internal
// display passes the record to the terminal controller it is built into; the NCR 7460's built-in
// LCD is driven through the registers of its parallel port; the Velleman board takes
// framed messages; the Chipcell LED8 shows the sale's total as a number.
#include <array>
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

// A two-line LCD of the HD44780 kind on the data and control registers of a parallel port. Its
// set-up instructions need pauses of up to 100 ms: they run from Poll as their times come, and
// lines that arrive meanwhile are shown once the set-up is done.
class NcrInternalDisplay : public DisplayDevice {
  public:
    void SetInfo(const DeviceConfig& config) override;
    void Init() override;
    void Poll() override;
    bool IsSetUp() const { return setup_step_ >= kSetupSteps; }

  protected:
    void ShowLines(const DisplayRecord& record, std::string_view line1, std::string_view line2) override;

  private:
    static constexpr int kSetupSteps = 6;
    void SetControl(uint8_t control);
    void Strobe(uint8_t byte);
    void Instruction(uint8_t byte);
    void Character(uint8_t byte);
    void WriteLines(std::string_view line1, std::string_view line2);

    uint8_t control_ = 0;
    int setup_step_ = kSetupSteps;
    int64_t step_due_ms_ = 0;
    bool lines_waiting_ = false;
    std::array<char, kMaxColumns> waiting1_{};
    std::array<char, kMaxColumns> waiting2_{};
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
extern const DeviceType kNcrInternalDisplayType;
extern const DeviceType kVellemanDisplayType;
extern const DeviceType kChipcellDisplayType;
