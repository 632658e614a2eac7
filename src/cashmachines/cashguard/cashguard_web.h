#pragma once
// The CashGuard reached through its maker's web service: every exchange is one web request run by
// the web-request plug-in, started without waiting, and a small state machine (INIT, IDLE, SALE,
// PAYMENT, ERRORS) chooses from the poll which command follows the answer of the last one. A reply
// is taken only by the request that asked for it, so a late answer never meets a later command.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cashmachines/base/cash_machine.h"
#include "foundation/trees/xml_node.h"
#include "sales/payment/device_money.h"

struct DeviceType;
class WebReply;

class CashGuardWebDriver : public CashMachine, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kTypeId = 0x0C020002;

    enum class Command : uint8_t {
        GetCookie = 0,
        Login = 1,
        Logout = 2,
        IsAvailable = 3,
        BalanceDue = 4,
        Regret = 5,
        AskStatus = 6,
        GetLevels = 7,
        Errors = 8,
    };
    enum class State : uint8_t { Init = 0, Idle = 1, Sale = 2, Payment = 3, Errors = 4 };
    enum class Result : uint8_t { Waiting = 0, Ok = 1, Error = 2 };

    struct MachineError {
        int code = 0;
        String text;
    };
    struct Level {
        int code = 0;
        double value = 0;
        int quantity = 0;
        String warning;
    };

    CashGuardWebDriver();
    ~CashGuardWebDriver() override;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    void SetInfo(const DeviceConfig& config) override;

    void Sale(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Payment(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Cancel(int32_t operation_id) override;
    // A sale a restart left unfinished: once logged in, the machine's status is asked; a sale
    // still taking money is regretted, which gives the money back. A finished status cannot be
    // told apart from an earlier sale's and is left to the operator. No sale starts meanwhile.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

    // The URL of a command with the current settings and request.
    String CommandUrl(Command command) const;
    // Reads a reply to the last command (the plug-in's node tree).
    void ReadReply(const XmlNode& tree);

    State GetState() const { return state_; }
    Result LastResult() const { return result_; }
    Command LastCommand() const { return command_; }
    const std::vector<MachineError>& Errors() const { return errors_; }
    const std::vector<Level>& Levels() const { return levels_; }
    // Tests run without windows: the level and error windows count as seen at once.
    void SetHeadless() { headless_ = true; }

  private:
    // Unknown: the machine's answer gave no amounts that can be read; nothing is booked.
    enum class FinishKind : uint8_t { Timeout, Error, Done, Cancelled, Unknown };

    // The one body of Sale and Payment: the request is taken when nothing else runs (else answered
    // busy at once) and starts from IDLE.
    bool Accept(CashRequestKind kind, int32_t operation_id, int32_t process, double amount,
                CashResultCallback& callback);
    void SetState(State state);
    void Send(Command command);
    void OnReply(int number, const WebReply& reply);
    void Finish(FinishKind kind);
    void Start();
    void StepOk();
    void ShowLevels();
    void ShowErrors();
    void LevelsSeen();
    void ErrorsSeen();
    void RunSaleWindow();
    int TimeoutSeconds() const;

    CashRequestSlot slot_;
    bool request_started_ = false;  // the pending request has run from SALE or PAYMENT
    std::vector<MachineError> errors_;
    std::vector<Level> levels_;
    Command command_ = Command::GetCookie;
    int64_t sent_ticks_ = 0;
    Result result_ = Result::Waiting;
    int request_number_ = 0;  // the run whose reply is awaited; others are dropped
    int32_t inserted_ = 0;
    int32_t dispensed_ = 0;
    struct Settling {
        DeviceMoneySettled settled;
        int phase = 0;  // 0 waiting for the log-in, 1 the status asked, 2 the regret sent
        int web_status = -1, external_status = -1;
        std::optional<int32_t> inserted, dispensed;
    };
    std::optional<Settling> settle_;
    void StepSettle();
    void EndSettle(DeviceMoneyOutcome::Answer answer, const String& text);
    bool seen_ = false;         // inserted_ comes from a sound status answer of this request
    bool amounts_bad_ = false;  // the last status answer's amounts could not be read
    int external_status_ = 0;
    State state_ = State::Init;
    bool window_shown_ = false;
    bool done_ = false;
    bool after_levels_ = false;
    bool regret_checked_ = false;  // a refused REGRET asks the status once
    int64_t ask_ticks_ = 0;
    bool headless_ = false;
    bool window_posted_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const DeviceType kCashGuardWebType;
