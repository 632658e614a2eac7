#pragma once
// ParaRede card terminal on the DLE link: a status query ("M001") until the terminal reports a
// good state, then the purchase ("C000"); the answer's result code and 16-character display text
// give the reply. It prints nothing and has no operator menu. A purchase answer that comes while
// no purchase awaits it (the terminal repeats one that a restart left unread) is taken: it settles
// the unsettled payment of this terminal, or it is told.
#include <cstdint>
#include <string>
#include <vector>

#include "devices/ports/deadline.h"
#include "devices/protocol/ack_exchange.h"
#include "payments/terminal/leftover_answer.h"
#include "payments/terminal/payment_terminal.h"
#include "sales/payment/device_money.h"

struct DeviceType;

class ParaRede : public PaymentTerminal, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0B020001;

    ParaRede();
    void SetInfo(const DeviceConfig& config) override;
    void Poll() override;
    bool IsBusy() const override { return purchasing_ || leftover_.IsAwaiting(); }
    // After a restart: the terminal has no query for an earlier purchase, but its answer may still
    // wait on the line. For a while such an answer settles the record; silence leaves it to the
    // operator.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

  protected:
    StartResult StartFromRequest(const XmlNode& request, String& reason) override;
    void StopOperation() override;
    bool ReplyFlagDelivers(int flag) const override { return flag != 0; }
    bool RequestTaken() const override { return purchase_sent_ && exchange_.MessageTaken(); }
    double RequestAmount() const override { return static_cast<double>(cents_) / 100; }

  private:
    void HandleFrame(const std::vector<uint8_t>& message);
    void SendNext();
    void End();
    void TakeLeftover(const std::vector<uint8_t>& message);

    AckExchange exchange_;
    bool purchasing_ = false;
    bool purchase_sent_ = false;
    int status_ = 0;  // the terminal's state from its last good status answer; 0: ask again
    int64_t cents_ = 0;
    // Listening for an answer left on the line from before a restart.
    LeftoverAnswer leftover_;
};

extern const DeviceType kParaRedeType;
