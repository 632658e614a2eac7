#pragma once
// The SafePay note and coin recycler: a CashMachine on a Serial Port or Socket Port device. One
// request at a time runs as a session on the machine (close any old one, operator, date, open),
// a deposit polled until the money covers it, the change paid, and the session closed with its
// health texts read; the operator functions (replenish, exchange, withdrawal, dump, cassette and
// cover release, inventory, health text) run through the same layer while their windows wait.
//
// Once the machine has fixed the deposit or been told to dispense, the request cannot be
// cancelled and nothing that pays is sent twice: a dispense is repeated only for a shortfall read
// back from the machine, and a round that pays nothing more ends with the rest left to pay by hand.
#include <cstdint>
#include <functional>
#include <optional>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/base/denominations.h"
#include "cashmachines/base/unfinished_sale.h"
#include "cashmachines/safepay/safepay_link.h"
#include "sales/payment/device_money.h"

struct DeviceType;

class SafePayMachine : public CashMachine, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0C030001;

    enum class Layer : uint8_t {
        Init = 0,
        Idle = 1,
        Open = 2,
        BeginDeposit = 3,
        GetDeposit = 4,
        Dispense = 5,
        Close = 6,
        DialogOpen = 7,
    };
    enum class TransType : uint8_t { Sale = 0, Payout = 1, Replenish = 2, Exchange = 4 };

    // The denominations an exchange may ask for, in cents; up to 2.00 coins, from 5.00 notes.
    static DenominationList ExchangeDenominations();

    SafePayMachine();
    ~SafePayMachine() override;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    void SetInfo(const DeviceConfig& config) override;

    void Sale(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Payment(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Cancel(int32_t operation_id) override;
    // A sale a restart left unfinished: once idle, the deposit amount is read and a deposit that
    // was not fixed is ended, which gives it back to the guest. No sale starts meanwhile.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;
    void OperatorMenu() override;

    // Tests run the driver without windows: a sale returns at once, the inventory and the replenish
    // end count as shown, and the replenish window answers with the hook (1 confirm, 0 cancel, -1
    // still open).
    void SetHeadless(std::function<int()> replenish_answer);

    // The operator functions as the menu starts them; each puts the layer into Open. False (and
    // nothing started) when the request was not complete.
    void StartReleaseCover();
    void StartReleaseCassette(int cassette);
    void StartReplenish();
    void StartDump(int mode);
    void StartWithdrawal(double amount);
    void StartInventory();
    void StartHealthText();
    // An exchange of amount into the chosen counts; only both confirmed start it.
    void StartExchange(double amount, const DenominationList& chosen);
    // The operator's Cancel of an exchange; ignored once the machine holds the money.
    void CancelExchange();
    // The operator gave up waiting: the layer goes idle at once.
    void AbortWait();

    Layer GetLayer() const { return layer_; }
    bool Offline() const { return offline_; }
    bool Waiting() const { return wait_flag_; }
    bool ExchangeRequested() const { return exchange_; }
    uint8_t GetTransType() const { return trans_type_; }
    int32_t Requested() const { return requested_; }
    const String& DispenseMix() const { return dispense_mix_; }
    const SafePayLink& Link() const { return link_; }
    bool InventoryShown() const { return inventory_shown_; }
    int ReplenishResult() const { return replenish_result_; }
    // The replenish window's answer (1 OK, 0 Cancel) and the end windows being closed.
    void SetReplenishResult(int result) { replenish_result_ = result; }
    void MarkInventoryShown() { inventory_shown_ = true; }
    void MarkReplenishEndShown() { replenish_end_shown_ = true; }
    void PrintReplenishReport() const;

  private:
    enum class Finish : uint8_t { TimeOut, DeviceError, Complete, CannotPayChange, Cancelled };
    // Why a Device Status read was put between the layer's frames.
    enum class StatusRead : uint8_t { Other, Periodic, BeforeDispense, AfterReadBack };
    struct SavedReply {
        SafePayReply reply = SafePayReply::None;
        int kind = static_cast<int>(SafePayFrameKind::Nothing);
        SafePayProperty property = SafePayProperty::None;
        Layer layer = Layer::Init;
    };

    void Write(std::span<const uint8_t> bytes);
    void Step();
    // The steps of Step.
    void OnReplyTimedOut();
    [[nodiscard]] bool PeriodicStatusDue(SafePayReply reply, bool status_read) const;
    void OnJamCoverReleased(SafePayReply reply);
    void OnJamSessionOpened(SafePayReply reply);
    void StepLayer(SafePayReply now, bool status_read);
    void SetLayer(Layer layer);
    void EnterIdle();
    void EnterOpen();
    // Opens the session once the frame still on its way has been answered, so that its late reply
    // cannot be read as the answer to the session's first frame.
    void BeginSession();
    void StartRequest(CashRequestKind kind, int32_t operation_id, int32_t process, double amount,
                      CashResultCallback callback);

    // Frames.
    void Send(SafePayCommand command);
    void Read(SafePayProperty property);
    void WriteValue(SafePayProperty property);
    // The last frame once more, after a pause (the machine answered busy or not at all).
    void Again();
    void SendAgain();
    void ReadStatus(StatusRead reason);
    bool ReplyTimedOut();
    bool LastIsDispense() const;

    // The poll's checks and the layer's handlers.
    bool StatusStep(SafePayReply reply);
    void DecideAfterStatus(bool jam);
    void SaveReply();
    void RestoreReply(bool with_layer);
    void DoCancel();
    void HandleOpen(SafePayReply reply);
    void HandleBeginDeposit(SafePayReply reply);
    void HandleGetDeposit(SafePayReply reply);
    void HandleDispense(SafePayReply reply);
    void HandleClose(SafePayReply reply);
    void HandleDialogOpen(SafePayReply reply);
    void ReportThenClose();
    void Report();
    void Warn();
    void EndShort();

    void FinishOperation(Finish finish);
    bool SaleRuns() const;
    bool PayoutRuns() const;
    bool Complete() const;
    int32_t Remaining() const;
    void UpdateHeld();
    String WithdrawalText() const;

    void ShowInventory();
    void ShowReplenish();
    void ShowReplenishEnd();
    void RunPaymentWindow();
    void RunWait(bool exchange);

    CashMachineTexts texts_;
    CashRequestSlot slot_;
    SafePayLink link_;
    Layer layer_ = Layer::Init;
    int32_t requested_ = 0;
    int operator_ = 0;
    int32_t change_ = 0;
    bool change_set_ = false;
    uint8_t trans_type_ = 0;
    int reply_timeout_seconds_ = 1;
    int timeouts_ = 0;
    bool offline_ = false;
    bool offline_shown_ = false;
    int cancel_state_ = 0;
    bool cannot_pay_change_ = false;
    bool dispense_check_ = false;
    int64_t last_status_read_ = 0;
    int64_t again_at_ = -1;  // tick at which the last frame goes again; -1 none
    struct Settling : UnfinishedSale {
        int phase = 0;  // 0 not started, 1 the deposit amount asked, 2 the deposit ended
    };
    std::optional<Settling> settle_;
    // One step of the settling; true when it used the poll.
    bool StepSettle(SafePayReply reply);
    void EndSettle(DeviceMoneyOutcome::Answer answer, const char* text);
    SavedReply saved_;
    StatusRead status_read_ = StatusRead::Other;
    // Jams seen during the running operation: a note jam releases the unit cover once.
    bool note_jam_pending_ = false;
    bool coin_jam_pending_ = false;

    // The dispense of the running operation: sent and not yet read back, what all rounds paid,
    // and whether the close ends a completed (possibly short) operation.
    bool dispense_sent_ = false;
    bool read_back_ = false;
    int32_t paid_out_ = 0;
    bool outcome_complete_ = false;
    bool machine_holds_money_ = false;  // the deposit was fixed or a dispense ordered
    String deferred_failure_;
    bool failure_deferred_ = false;

    bool release_cover_ = false;
    bool release_cassette_ = false;
    bool replenish_ = false;
    int replenish_result_ = -1;
    bool replenish_end_shown_ = false;
    int dump_mode_ = -1;
    int cassette_ = 0;
    bool withdrawal_ = false;
    bool inventory_ = false;
    bool inventory_shown_ = false;
    bool health_text_ = false;
    bool exchange_ = false;
    String dispense_mix_;
    bool wait_flag_ = false;
    bool session_pending_ = false;

    bool headless_ = false;
    std::function<int()> replenish_answer_;
};

extern const DeviceType kSafePayType;
