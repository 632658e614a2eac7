#pragma once
// The serial CashGuard note and coin recycler: a CashMachine on a Serial Port device, speaking
// through its data link, message layer and transaction states. Sale and Payment run the sale
// window until the machine answers or the operator forces an exit.
#include <memory>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/cashguard/cashguard_link.h"
#include "cashmachines/cashguard/cashguard_messages.h"
#include "cashmachines/cashguard/cashguard_transactions.h"

struct DeviceType;

class CashGuardDriver : public CashMachine, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0C020001;

    CashGuardDriver();
    ~CashGuardDriver() override;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    void SetInfo(const DeviceConfig& config) override;

    void Sale(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Payment(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Cancel(int32_t operation_id) override;
    // A sale a restart left unfinished: see CashGuardTransactions::Settle.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

    CashGuardTransactions& Transactions() { return transactions_; }
    const CashGuardSettings& Settings() const { return settings_; }
    // Tests run the driver without windows: requests return at once and questions are answered
    // by the hook.
    void SetHeadless(std::function<bool(const String& question)> answer);

  private:
    void Write(std::span<const uint8_t> bytes);
    void AskError(const String& text);
    void CheckLevels();
    void ShowLevels();
    void PrintLevels(const std::vector<String>& lines);
    void RunSaleWindow();
    void TakeOperator();

    CashGuardSettings settings_;
    CashGuardDataLink link_;
    CashGuardMessages messages_;
    CashGuardTransactions transactions_;
    bool level_window_open_ = false;
    bool headless_ = false;
    std::function<bool(const String&)> headless_answer_;
    String pending_question_;
    bool question_posted_ = false;
};

extern const DeviceType kCashGuardType;
