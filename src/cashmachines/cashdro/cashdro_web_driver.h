#pragma once
// CashDro 3/5 and VNE: cash machines with an HTTPS web service. Each sale or payout is a chain of
// service operations (start, acknowledge, ask while it runs, mark imported, or finish to cancel),
// each one run of the web-request plug-in started without waiting; the poll runs one step of the
// chain. A reply is taken only by the run that asked for it, and once the machine reports the
// operation finished its totals fix the result.
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "cashmachines/base/cash_machine.h"
#include "foundation/json/json_value.h"
#include "sales/payment/device_money.h"

struct DeviceType;
class WebReply;

// The texts and service path that tell the two machines apart.
struct CashDroWebTexts {
    const char* path;              // "Cashdro3WS/index.php"
    const char* name;              // "CashDro 3/5" in request logs
    const char* log_name;          // "CashDro3/5" in init and set_info lines
    const char* busy;              // "Cashdro is busy with another operation"
    const char* out_of_service;    // code -998
    const char* stopped;           // code -999
    const char* starting;          // code -1900
    const char* timeout;           // no answer in time
    const char* no_communication;  // nothing usable came back
    const char* offline;           // the connection test's plug-in error
    const char* machine_error;     // the operation reports an error
    const char* payout_short;      // a payout the machine could not complete
    const char* give_by_hand;      // "%0.2f" of change to hand over
    const char* dialog_title;
    bool translate_title;
};

class CashDroWebDriver : public CashMachine, public DeviceMoneySettler {
  public:
    static constexpr uint32_t kCashDroTypeId = 0x0C010002;
    static constexpr uint32_t kVneTypeId = 0x0C050001;

    enum class State : uint8_t {
        Idle = 0,
        OperationRequest = 1,
        OperationWait = 2,
        RunOperation = 3,
        RunWait = 4,
        AskStatus = 5,
        AskWait = 6,
        ImportRequest = 7,
        ImportWait = 8,
        CancelRequest = 9,
        CancelWait = 10,
    };

    explicit CashDroWebDriver(const CashDroWebTexts& texts) : texts_(texts) {}
    ~CashDroWebDriver() override;

    void Init() override;
    [[nodiscard]] bool Close(bool force) override;
    void Poll() override;
    void SetInfo(const DeviceConfig& config) override;

    void Sale(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Payment(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) override;
    void Cancel(int32_t operation_id) override;
    // An operation a restart left open, by its machine operation id: asked about; finished, it is
    // marked imported and its totals settle it; still running, it is finished (the machine hands
    // the money back). Nothing else is started meanwhile.
    [[nodiscard]] bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                         DeviceMoneySettled settled) override;

    // The service URL of a request of the state, with the values encoded.
    String RequestUrl(State state) const;
    // The service's error text of a code in a state; "" for codes it does not list.
    String ErrorText(int code, State state) const;
    // Answers of the service, as the plug-in's completion hands them on (null: nothing usable).
    void OnResponse(const JsonValue* answer);
    // Runs the connection test; its outcome is queued as a warning.
    static void Test(const CashDroWebTexts& texts, const String& ip, const String& user,
                     const String& password);

    State GetState() const { return state_; }
    size_t Queued() const { return queue_.size(); }

  private:
    struct Request {
        int32_t type = 4;  // 4 sale, 3 payout
        int32_t process = 0;
        int32_t cents = 0;
        int32_t operation_id = 0;
        CashResultCallback callback;
        String machine_id;
        bool settle = false;  // an operation of before the restart, asked about by its id
    };

    void SetState(State state);
    void Send(State state);
    void OnReply(int number, const WebReply& reply);
    // The steps of OnResponse, one for each answer the service gives.
    void OnOperationAnswer(int code, const String& error, const String& data);
    void OnRunAnswer(int code, const String& error);
    void OnAskAnswer(const String& data);
    void OnOperationFinished();
    void OnCancelAnswer(int code, const String& error);
    void FinishCurrent(CashResult result);
    void Fail(const String& message);
    void Done();
    // Reads the ask answer's state and amounts; false when an amount is missing or not whole
    // hundredths that fit (the amounts last seen are kept).
    struct AskAmounts {
        int32_t total = 0, in = 0, out = 0;  // cents; out as a positive amount
    };
    std::optional<AskAmounts> ReadOperation(const String& data);
    // Ends the operation with its outcome unknown, naming the amount asked and the last seen.
    void Unknown();
    void Enqueue(int32_t type, int32_t operation_id, int32_t process, double amount,
                 CashResultCallback callback);
    int32_t HeldCents() const;

    const CashDroWebTexts& texts_;
    State state_ = State::Idle;
    String ip_, user_, password_;
    std::deque<Request> queue_;
    bool running_ = false;  // the first request of the queue is the current one
    int64_t sent_ticks_ = 0;
    int timeout_seconds_ = 30;
    bool cancel_ = false;
    bool finished_ = false;            // the machine reported the operation finished: its totals stand
    bool asked_after_cancel_ = false;  // a cancel the service refused asks the status once more
    double total_ = 0, total_in_ = 0, total_out_ = 0, manual_change_ = 0;
    bool seen_ = false;       // the amounts above come from an answer about this operation
    bool timed_out_ = false;  // the finish was sent because the machine stopped answering
    String operation_state_;
    bool with_error_ = false;
    int request_number_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

extern const DeviceType kCashDroWebType;
extern const DeviceType kVneType;
