#pragma once
// CCV card terminal on a serial line: one 52-character purchase record between STX and ETX with an
// XOR check, acknowledged with ACK or NAK (three sends, two seconds each); the terminal's answer
// record "00D1" carries the result code at byte 26. It prints nothing, logs nothing and has no
// operator menu.
#include <cstdint>
#include <vector>

#include "devices/protocol/ack_exchange.h"
#include "payments/terminal/payment_terminal.h"

struct DeviceType;

class CcvTerminal : public PaymentTerminal {
  public:
    static constexpr uint32_t kTypeId = 0x0B060001;

    CcvTerminal();
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    bool IsBusy() const override { return paying_; }

  protected:
    StartResult StartFromRequest(const XmlNode& request, String& reason) override;
    void StopOperation() override;
    bool RequestTaken() const override { return paying_ && exchange_.MessageTaken(); }
    double RequestAmount() const override { return amount_; }

  private:
    void HandleAnswer(const std::vector<uint8_t>& record);

    AckExchange exchange_;
    bool paying_ = false;
    double amount_ = 0;
};

extern const DeviceType kCcvType;
