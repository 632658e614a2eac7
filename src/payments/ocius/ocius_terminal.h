#pragma once
// OCIUS card terminal on a serial line: the purchase (or refund) goes out once as one
// comma-separated text record with no framing; the terminal answers ACK, CR, LF, a comma-separated
// record and CR LF, whose first field "0" approves and whose eighteenth is the text for the user.
// No answer within TIME_OUT ends the payment as "Terminal is not responding". It prints nothing,
// logs nothing and has no operator menu.
#include <cstdint>
#include <string>

#include "devices/ports/deadline.h"
#include "payments/terminal/payment_terminal.h"

struct DeviceType;

class OciusTerminal : public PaymentTerminal {
  public:
    static constexpr uint32_t kTypeId = 0x0B050001;

    OciusTerminal();
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    bool IsBusy() const override { return paying_; }

  protected:
    StartResult StartFromRequest(const XmlNode& request, String& reason) override;
    void StopOperation() override;

  private:
    void Receive();
    void HandleAnswer(std::string_view record);

    Deadline answer_deadline_;
    int answer_ms_ = 240000;
    bool paying_ = false;
    bool sent_ = false;
    double amount_ = 0;
    std::string request_text_;
    std::string received_;
};

extern const DeviceType kOciusType;
