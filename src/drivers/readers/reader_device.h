#pragma once
// ReaderDevice: the base of the readers that send a card, key or bar code as a stream of characters
// behind a port. It collects the bytes into one code (a required prefix, a terminator, a numeric
// filter, a silence that ends a code) and hands each finished code to DeliverCode. A code that
// would overflow the buffer restarts it; the partial code is lost.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devices/framework/device.h"
#include "foundation/text/string.h"
#include "net/uid/uid_codes.h"

class DeviceConfig;

class ReaderDevice : public Device {
  public:
    static constexpr size_t kCodeCapacity = 4304;
    static constexpr size_t kSequenceLimit = 64;
    // Control codes this reader takes: a code read elsewhere ({1, length (32-bit), bytes}), and the
    // program's screen going inactive (200) or active (201).
    static constexpr uint8_t kCodeMessage = 1;
    static constexpr uint8_t kScreenInactive = 200;
    static constexpr uint8_t kScreenActive = 201;

    void Init() override;
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    int Control(std::span<const uint8_t> message) override;

    // "CARD_MODE" when set, else 1 with "UIDCHECK", else 2 with "UIDBEVCHK", else 0.
    static int CardMode(const DeviceConfig& config);
    // The defaults of a new reader, written only when its TIMEOUT is 0 or missing.
    static void WriteDefaults(DeviceConfig& config);

  protected:
    // A plain code (card mode 0), the prefix already removed.
    virtual void DeliverCode(std::string_view code) = 0;

  private:
    // True when the byte ended the code.
    bool TakeByte(uint8_t byte);
    void FinishRead();
    // 0 when accepted; message says why not.
    int ProcessCode(std::string code, std::string& message);
    // Card mode 3: the code is a table number, accepted by TABLE_MODE.
    int CheckTableCard(const std::string& code, std::string& message);
    // The UID modes: the code validated (and, when accepted, ordered and marked used).
    int ValidateUid(std::string code, std::string& message);
    void ShowResult(const char* title, std::string_view text);
    void ReportAccess(const std::string& code, int result, const std::string& message);
    void CreditBeverage();

    // The settings of what follows a read, taken from the configuration.
    struct FollowUp {
        int table_mode = 0;
        int display = 0;
        int access_device = 0;
        int target_table = 0;
        int target_employee = 0;
        int beverage_class = 0;
        int beverage_device = 0;
    };

    std::string code_;
    std::string window_;
    std::string terminator_;
    std::string prefix_;
    int64_t last_byte_ms_ = 0;
    bool numeric_ = true;
    int timeout_ms_ = 0;
    int card_mode_ = 0;
    FollowUp follow_;
    UidReaderSettings uid_;
};
