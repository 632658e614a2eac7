#pragma once
// GFI card terminal of the SIBS network on the DLE link. A purchase ("GS06") carries who prints the
// receipt; the terminal answers with a two-character result code and, on success, its receipt text,
// which the driver prints twice when the point of sale prints receipts. A terminal that reports
// itself not ready is asked for its status ("GS12") every 5 s until it is. No operator menu. A
// purchase answer that comes while no purchase awaits it (the terminal repeats one that a restart
// left unread) is taken: it settles the unsettled payment of this terminal, or it is told.
#include <cstdint>
#include <vector>

#include "devices/ports/deadline.h"
#include "devices/protocol/ack_exchange.h"
#include "payments/terminal/leftover_answer.h"
#include "payments/terminal/payment_terminal.h"
#include "sales/payment/device_money.h"

struct DeviceType;

class Gfi : public PaymentTerminal, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0B040001;

    Gfi();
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
    bool RequestTaken() const override { return purchase_sent_ && exchange_.MessageTaken(); }
    double RequestAmount() const override { return static_cast<double>(cents_) / 100; }

  private:
    void HandleFrame(const std::vector<uint8_t>& message);
    void SendNext();
    void End(const TerminalOutcome& outcome);
    void PrintReceipt(const std::vector<uint8_t>& answer) const;
    void TakeLeftover(const std::vector<uint8_t>& frame);

    AckExchange exchange_;
    // After a status answer the link rests: nothing goes out until it has passed.
    Deadline rest_;
    bool purchasing_ = false;
    bool purchase_sent_ = false;
    bool ready_ = true;  // the terminal's last status: false sends status queries
    int print_receipt_ = 2;
    int64_t cents_ = 0;
    // Listening for an answer left on the line from before a restart.
    LeftoverAnswer leftover_;
};

extern const DeviceType kGfiType;
