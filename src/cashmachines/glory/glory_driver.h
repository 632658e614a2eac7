#pragma once
// The Glory cash machine: a CashMachine on port 1 of a Socket Port device that reaches the Glory
// server. The driver exchanges the records of glory_link.h with the server: a sale is a purchase
// request, a payout a return request, a cancel a cancel request; the operator menu asks for the
// machine's own operations (inventories, replenish, end of day, levels) by name and the poll sends
// them. One request runs at a time; its reply decides what follows.
//
// Each reply passes ProcessReply, whose table of answers (by request, return code and state) sets
// the result kind, queues the operator's messages, reads the item list into the denomination
// lists and totals and records completed operations in the table "glory"; ActiveStep then opens a
// result screen, starts the next request of a chain, answers the sale or payout, or returns to
// idle. The driver runs the two-level machine of devices/protocol/exchange_states.h: PR says
// whether the server is reached and a request runs, INT steps that request.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/base/denominations.h"
#include "cashmachines/glory/glory_link.h"
#include "devices/protocol/exchange_states.h"
#include "sales/payment/device_money.h"

struct DeviceType;
enum class GloryGuard : uint8_t;
enum class GloryExtra : uint8_t;

// The high (PR) and low (INT) levels of the driver; the INT level has no wait timer.
using GloryPrState = ExchangeHigh;
using GloryIntState = ExchangeLow;
// What the result screens and dialogs opened from a step are.
enum class GloryScreen : uint8_t {
    BusyRetry,
    ReplenishOpen,
    ReplenishReport,
    EndDayReport,
    Inventory,
    Levels,
    MissingValue,
    ManualExchange,
    Denominations,  // the denomination dialog for an exchange of the levelling or repair chains
};

// What the step does once the busy machine's retry window closes.
enum class GloryRetry : int8_t {
    None = -1,      // no retry
    Finish = 0,     // the operator gave up: finish with the result of the failed request
    Sale = 1,       // send the purchase again
    Inventory = 2,  // send the inventory again
    EndDay = 3,     // send the end of day again
};

// Where fund levelling stands.
enum class GloryLevelStep : uint8_t {
    None,            // no levelling runs
    Start,           // levelling after a balance end of day begins
    Decided,         // the deposit or exchange is chosen
    ExchangeDone,    // the levelling exchange is complete
    FinalInventory,  // the closing dispensable inventory is asked
};

// How a sale or payout ends.
enum class GloryOutcome : uint8_t { Timeout, Error, Done, Cancelled };

// The driver's state of the running operation and of the operator's operations. The screens, the
// reports and the menu's dialogs read it; only the driver changes it, through the requests the
// menu asks for and the answers of its screens.
struct GloryState {
    GloryResult result = GloryResult::None;
    GloryMsg pending = GloryMsg::None;
    GloryMsg interrupted = GloryMsg::None;  // the request a cancel interrupted
    int32_t return_code = kGloryNoReply;    // of the last reply
    uint32_t last_status = 0xFFFFFFFF;
    int64_t sent_at = 0, cancel_guard_from = 0, retry_at = 0, last_watermark_check = 0;
    GloryRetry retry = GloryRetry::None;
    bool cancel_blocked = false;
    double amount_inserted = 0, change_dispensed = 0;
    bool wait_dialog_open = false, exchange_window_open = false;
    GloryRequestInputs request;  // amount, modes, flags and quantities the next request carries
    // The operator operations' modes (-1 none) and flags.
    int watermark_mode = -1, fund_mode = -1;
    bool levelling = false, exchange_from_inventory = false, clear_totals = false;
    bool auto_watermark_check = false, exchange_before_end_day = false, fund_shortage = false;
    bool manual_exchange_done = false;
    bool end_day_shown = false, inventory_shown = false, replenish_shown = false, levels_shown = false,
         missing_value_shown = false;
    GloryLevelStep level_step = GloryLevelStep::None;
    // Denomination lists (level: the fill level 0 to 4 of an inventory row, -1 none).
    DenominationList inventory, replenish, end_day, watermark, level_inventory, fund;
    double fund_total = 0, inventory_total = 0, inventory_bills = 0, inventory_coins = 0;
    double replenish_total = 0, replenish_bills = 0, replenish_coins = 0;
    double day_sales = 0, day_replenishes = 0, amount_f002 = 0, end_day_coins = 0, end_day_bills = 0;
    double amount_f003 = 0, day_returns = 0, day_collects = 0, initial_fund = 0, amount_m001 = 0;
    double fund_surplus = 0, fund_missing = 0, exchange_value = 0;
};

class GloryDriver : public CashMachine, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0C040001;

    GloryDriver();
    ~GloryDriver() override;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    void SetInfo(const DeviceConfig& config) override;

    void Sale(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Payment(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Cancel(int32_t operation_id) override;
    bool WaitsWithoutLimit() const override;
    void Abandon(int32_t operation_id) override;
    void OperatorMenu() override;
    // A sale a restart left unfinished: once idle, the machine's state is asked ('9'); a purchase
    // still counting is cancelled ('6'), which gives the money back. No sale starts meanwhile.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

    // ---- What the operator menu asks for. Each sets what its request carries and makes it
    // pending; the poll sends it, and the reply's screens and chain follow. ----
    void RequestInventory(int kind);  // 1 to 5; the last inventory's list is forgotten first
    void RequestReplenish();          // opens a deposit
    void RequestCollect();
    void RequestUnlock(bool coin_recycler);
    void RequestEndDay(int mode);  // mode 1 sends the day's balance
    void RequestPartialReturn(int32_t cents);
    void RequestOptions(int mode);  // 0 reset, 2 reboot
    void RequestLevelling();        // levels the fund, starting from its difference
    void RequestStatus();
    void RequestReadWatermark();
    void RequestReadFund();
    // The requests that carry counts per denomination. PrepareCounts says what the counts are for
    // (and, for an exchange, the value they must make up); the denomination dialog hands its counts
    // to TakeCounts; SendCounts starts the request, DropCounts forgets what was prepared.
    enum class Counts : uint8_t { Exchange, SetWatermark, SetFund };
    void PrepareCounts(Counts use, int32_t cents = 0);
    void TakeCounts(const DenominationList& counts, int32_t cents);
    void SendCounts();
    void DropCounts();

    // The operator's windows while a request runs: a wait window is open until the operation
    // ends; the exchange wait offers Cancel, which asks the machine to stop the exchange.
    void OpenWait();
    void OpenExchangeWait();
    void CancelExchange();
    // The operator gave up waiting: the operation is forgotten and both state machines start again.
    void AbandonOperation();
    // Whether the server is reachable now (the socket port reports the connection up).
    bool LinkUp() const;

    GloryPrState HighState() const { return states_.High(); }
    GloryIntState LowState() const { return states_.Low(); }
    // What the screens, the reports and the menu's dialogs show; only the driver changes it.
    const GloryState& State() const { return st_; }
    const GloryRequest& LastRequest() const { return request_; }

    // Tests run the driver without windows: each screen or dialog is answered by the hook (1 for
    // OK), and Sale returns at once.
    void SetHeadless(std::function<int(GloryScreen screen)> answer);

  private:
    // Reads what the server sent: while a reply is awaited, or while a window shows the money
    // being counted.
    void ReadInput();
    // Prepares the request of that kind from the state and makes it pending; the poll sends it.
    void StartRequest(GloryMsg kind);
    // The same, with the step sending it at its next pass (INT state back to its start).
    void StartRequestNow(GloryMsg kind);
    // Clears the operation state; ReturnToIdle also goes back to idle.
    void ResetOperation();
    void ReturnToIdle();
    // The day totals since the last end of day (today's "glory" table, then the archived days).
    void ComputeDayTotals();
    void SetPrState(GloryPrState state);
    void SetIntState(GloryIntState state);
    void SetResult(GloryResult result);
    void SetPending(GloryMsg kind);
    void SendRequest();
    void DiscardIncoming();
    void DiscardOutgoing();
    void AcceptOperation(CashRequestKind kind, int32_t operation_id, int32_t process, double amount,
                         CashResultCallback callback, GloryMsg request);
    void ActiveStep();
    void StepWaitReply();
    void StepProcessReply();
    bool ReplyOverdue() const;
    void RetryLater(GloryRetry retry);
    void OnMoneyResult();
    void OnCancelResult();
    void OnOperatorResult();
    void StepDialogOpen();
    void OnExchangeResult();
    void LevellingDecision();
    bool Decide();
    void ArchiveReport(int operation);
    int PlanLevelReturn();
    void ProcessReply(std::span<const uint8_t> record);
    void ProcessEvent(std::span<const uint8_t> record);
    void ParseReplyItems(const FixedReply& reply);
    void RecordHistory(int operation);
    // Takes the first row of the reply table that matches the pending request, the return code and
    // the state, and does what it says.
    void HandleReply(const FixedReply& reply);
    bool GuardHolds(GloryGuard guard) const;
    void ApplyReplyExtra(GloryExtra extra, int code, GloryResult& result, int& operation);
    void ArchiveAndRecord(int code, int operation);
    static constexpr int kNoOperation = -1;  // a reply archived and recorded under no operation
    void FinishOperation(GloryOutcome outcome);
    void FinishByResult(GloryResult result);
    void ShowScreen(GloryScreen screen);
    int RunScreen(GloryScreen screen);
    void OnScreenClosed(GloryScreen screen, int answer);
    void Warn(const String& text);

    struct Settling {
        DeviceMoneySettled settled;
        enum class Phase : uint8_t { Waiting, StateAsked, CancelSent };
        Phase phase = Phase::Waiting;
    };
    std::optional<Settling> settle_;
    void SettleReply(const FixedReply& reply);
    void EndSettle(const DeviceMoneyOutcome& outcome);

    ExchangeStates states_;
    GloryState st_;
    GloryRequest request_{};
    GloryStreamCutter cutter_;
    CashRequestSlot operation_;
    int cancel_guard_seconds_ = 5;
    bool headless_ = false;
    std::function<int(GloryScreen)> headless_answer_;
    bool screen_posted_ = false;
    bool denominations_for_repair_ = false;
    Counts prepared_counts_ = Counts::Exchange;
    bool counting_shown_ = false;  // the replenish or manual-exchange window is open
    int32_t history_code_slot_ = 0;
    bool day_totals_ready_ = false;
    GloryScreen posted_screen_ = GloryScreen::BusyRetry;
};

extern const DeviceType kGloryType;
