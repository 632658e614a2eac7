#pragma once
// The Cashlogy note and coin recycler: a CashMachine on a Socket Port that speaks the '#'-field
// protocol (cashlogy_protocol.h). One state decides which command goes out; each poll reads the
// machine's bytes, and a whole reply runs the handler of the state. Windows opened by the handlers
// (the sale window, the operator dialogs, the error window) are modal and the poll keeps running
// inside them, so an operation proceeds while its window is up. Every operation ends in Idle.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/base/denominations.h"
#include "cashmachines/cashlogy/cashlogy_protocol.h"
#include "sales/payment/device_money.h"

struct DeviceType;
class CashlogyMachine;

enum class CashlogyState : int32_t {
    Init = 0,
    Idle = 1,
    Sale = 2,
    Payment = 3,
    Close = 4,
    Cancel = 5,
    AddChange = 6,
    CollectAll = 7,
    Maintenance = 8,
    Reset = 9,
    Inventory = 10,
    DispenseByDenomination = 11,
    Exchange = 12,
    EmptyStacker = 13,
    ErrorDetails = 14,
    EndDay = 15,
};
const char* CashlogyStateName(CashlogyState state);

// The windows the driver opens. Each returns when its window has closed; the window acts on the
// driver through its public operations. Tests put scripted screens in their place.
class CashlogyScreens {
  public:
    virtual ~CashlogyScreens() = default;
    virtual void SaleWindow(CashlogyMachine& machine) = 0;
    virtual void ReplenishDialog(CashlogyMachine& machine) = 0;
    virtual void MaintenanceDialog(CashlogyMachine& machine) = 0;
    virtual void ResetDialog(CashlogyMachine& machine) = 0;
    // True when the operator cancelled the removal.
    virtual bool EmptyStackerDialog(CashlogyMachine& machine) = 0;
    virtual void DenominationDialog(CashlogyMachine& machine) = 0;
    virtual void ExchangeDialog(CashlogyMachine& machine) = 0;
    virtual void InventoryWindow(CashlogyMachine& machine) = 0;
    virtual void EndDayWindow(CashlogyMachine& machine) = 0;
    virtual void ErrorWindow(CashlogyMachine& machine) = 0;
    // OK or Cancel.
    virtual bool Confirm(const char* text, const char* title) = 0;
};
// The real windows.
std::unique_ptr<CashlogyScreens> MakeCashlogyWindows();

class CashlogyMachine : public CashMachine, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0C060001;

    CashlogyMachine();
    ~CashlogyMachine() override;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    void SetInfo(const DeviceConfig& config) override;

    void Sale(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Payment(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Cancel(int32_t operation_id) override;
    void OperatorMenu() override;
    // A sale left unfinished by a restart: once idle, the machine is asked what it holds (the
    // cancel's "#!#" and "#Q#"), and what it holds is stopped and paid back out.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

    void SetScreens(std::unique_ptr<CashlogyScreens> screens) { screens_ = std::move(screens); }
    // Skips the video download at Init (tests).
    void SetVideoDownload(bool on) { download_videos_ = on; }

    // --- what the windows and the menu do ---
    void SetState(CashlogyState state);
    // Sends a command now, with the arguments held at this moment.
    void SendCommand(CashlogyCommand command);
    void StartReplenish() {
        replenish_done_ = false;
        SetState(CashlogyState::AddChange);
    }
    // Stops the running operation and gives back what it took in: at once, or as soon as the
    // command under way has its reply; never while the machine dispenses.
    void CancelOperation();
    // The replenish ended with OK: acceptance is stopped and the amount shown.
    void FinishReplenish() { replenish_done_ = true; }
    // The maintenance dialog's Reset: the machine's counter is set back.
    void ResetMaintenanceCounter();
    // The denomination dialog's OK: the pieces chosen, largest first, and their total.
    void ChooseDenominations(const DenominationList& chosen);
    // The error window's OK: the next pending code, or Idle.
    void CloseErrorWindow();
    // Empties the inventory, its totals and the denomination request, and sets what the next
    // AMOUNT_ALL_VALUES reads.
    void ClearInventory(CashlogyInventoryMode mode);
    void SetEndDayPhase(int phase) { end_day_phase_ = phase; }
    void SetResetCounter(int32_t flag) { arguments_.reset_counter = flag; }

    // --- what the windows show ---
    CashlogyState State() const { return state_; }
    CashlogyStatus ReplyStatus() const { return status_; }
    CashlogyCommand LastCommand() const { return last_command_; }
    bool DialogOpen() const { return dialog_open_; }
    bool Waiting() const { return wait_flag_; }
    void SetWaiting(bool on) { wait_flag_ = on; }
    const CashRequest* Request() const { return slot_.Current(); }
    int32_t Inserted() const { return inserted_; }
    int32_t Dispensed() const { return dispensed_; }
    int32_t Target() const { return target_; }
    int32_t WithdrawalTarget() const { return withdrawal_target_; }
    int32_t CyclesUntilMaintenance() const { return cycles_; }
    CashlogyInventoryMode InventoryMode() const { return inventory_mode_; }
    const DenominationList& Inventory() const { return inventory_; }
    int64_t TotalCoinCents() const;
    int64_t TotalBillCents() const;
    int64_t TotalInventoryCents() const { return TotalCoinCents() + TotalBillCents(); }
    const String& DenominationRequest() const { return arguments_.denominations; }
    const CashlogyErrorDetails& ErrorDetails() const { return error_; }
    const String& VideoFile() const { return video_file_; }
    const std::vector<String>& PendingErrorCodes() const { return pending_codes_; }
    // The fund End Day read, and the surplus it asked of the machine.
    double EndDayFund() const { return end_day_fund_; }
    int32_t SurplusAsked() const { return surplus_asked_; }
    const String& SentText() const { return command_text_; }

  private:
    struct Settings {
        int timeout_seconds = 60;
        int poll_seconds = 60;
        bool close_by_command = false;
    };
    enum class Outcome : uint8_t { Timeout, Error, Complete, Cancelled };

    void Transmit(CashlogyCommand command, bool resend = false);
    void ReadReply();
    void ParseReply();
    void DecodeBody(std::string_view body);
    void Step();
    [[nodiscard]] bool StepWaiting(int64_t now);
    void ResetToIdle();
    void FinishOperation(Outcome outcome);
    void NextErrorDetails();
    void WarnMoney(const char* text, int32_t cents);
    void DropUnsent();
    int64_t TimeoutTicks() const { return static_cast<int64_t>(settings_.timeout_seconds) * 91; }
    bool Dispensing() const {
        return last_command_ == CashlogyCommand::Dispense ||
               last_command_ == CashlogyCommand::DispenseByDenomination;
    }
    bool AmountPollDue(int64_t now) const { return now > last_amount_poll_ + 18; }
    void PollAmount(int64_t now);
    bool Accept(CashRequestKind kind, int32_t operation_id, int32_t process, double amount,
                CashResultCallback& callback);

    // Handlers of an OK reply, by state.
    void OnOnline();
    void OnSale(int64_t now);
    void OnPayment();
    void OnCancel();
    void OnReplenish(int64_t now);
    void OnCollectAll();
    void OnMaintenance();
    void OnReset();
    void OnInventory();
    void OnWithdrawal();
    void OnExchange(int64_t now);
    void OnEmptyStacker();
    void OnErrorDetails();
    void OnEndDay();

    CashlogyScreens& Screens();

    CashRequestSlot slot_;
    CashlogyArguments arguments_;
    CashlogyCommand last_command_ = CashlogyCommand::None;
    String command_text_;
    String reply_;
    int32_t inserted_ = 0;
    int32_t dispensed_ = 0;
    int32_t target_ = 0;
    bool wait_flag_ = false;
    bool dialog_open_ = false;
    bool no_denominations_ = false;
    int64_t send_time_ = 0;
    int32_t cycles_ = 0;
    CashlogyInventoryMode inventory_mode_ = CashlogyInventoryMode::None;
    DenominationList inventory_;
    int32_t withdrawal_target_ = 0;
    bool replenish_done_ = false;
    int64_t last_amount_poll_ = 0;
    bool low_level_ = false;
    String video_file_;
    std::vector<String> pending_codes_;
    int64_t last_error_poll_ = 0;
    CashlogyErrorDetails error_;
    int end_day_phase_ = 0;
    double end_day_fund_ = 0;
    int32_t surplus_asked_ = 0;
    CashlogyState state_ = CashlogyState::Init;
    CashlogyStatus status_ = CashlogyStatus::None;
    CashlogyCommand saved_command_ = CashlogyCommand::None;
    CashlogyState saved_state_ = CashlogyState::Init;
    CashlogyStatus saved_status_ = CashlogyStatus::None;
    // Money taken in by the current operation and not yet given back or kept.
    int32_t held_ = 0;
    // The DISPENSE that gives back what a sale took in; it is tried once.
    bool returning_ = false;
    // A cancel that came while a command waited for its reply; it is sent once the reply is in.
    bool cancel_asked_ = false;
    // The error query's answer is still to come though another command has been sent since.
    bool stale_error_reply_ = false;
    bool download_videos_ = true;
    // The settling of an operation a restart left open; runs as a cancel from the first idle poll.
    struct Settle {
        DeviceMoneySettled settled;
        bool started = false;
        bool read = false;  // the machine said what it holds
        int32_t taken = 0, returned = 0;
    };
    std::optional<Settle> settle_;
    void EndSettle();
    Settings settings_;
    std::unique_ptr<CashlogyScreens> screens_;

    // The error code last shown in an error window, shared by every machine of this type, so that
    // a code reported again right after it was shown is not shown twice.
    static int32_t last_shown_code_;
};

// The fund End Day keeps in the machine: "files//cashlogy_fund.cfg", 0 when it cannot be read.
double ReadCashlogyFund();
[[nodiscard]] bool WriteCashlogyFund(double amount);
// 1 downloaded and saved, 2 downloaded and not saved, 3 download failed, 4 already present.
enum class VideoDownload : int { Saved = 1, NotSaved = 2, Failed = 3, Present = 4 };
VideoDownload DownloadCashlogyVideos();
// Plays the archive's test member in a window.
void TestCashlogyVideo();
// The operator menu.
void CashlogyOperatorMenu(CashlogyMachine& machine);

extern const DeviceType kCashlogyType;
