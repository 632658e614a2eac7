#pragma once
// The CashGuard transaction layer: carries a sale or a payment from the request to its one
// CashResult through six states (OPEN, CLOSE, ASK_PAYOUT, PAYOUT, CANCEL_ALL, ERROR) that react
// to the driver's requests and the machine's messages and issue the machine's commands.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cashmachines/base/cash_machine.h"
#include "cashmachines/base/unfinished_sale.h"
#include "cashmachines/cashguard/cashguard_messages.h"
#include "sales/payment/device_money.h"

// A level message of the machine, as shown and printed.
struct LevelWarning {
    enum class Kind : uint8_t { Empty = 1, Low = 2, Full = 3, Blocked = 4 };
    Kind kind = Kind::Empty;
    int left = 0;
    double value = 0;
    String text;
};

struct CashGuardSettings {
    int timeout_seconds = 10;
    bool always_logged_in = true;
    int notify_printer = 0;
    String word_left = String("LEFT");
    String word_full = String("FULL");
    String word_block = String("BLOCK");
};

// The level text of the machine read with the settings' words.
LevelWarning ParseLevelText(const String& text, const CashGuardSettings& settings);
// The text shown for an error report: "Error code: NN" and the meaning when it ends in
// "ERROR CODE CG nn" (read as decimal), else the report as it came.
String CashGuardErrorText(const String& text);

class CashGuardTransactions {
  public:
    enum class State : uint8_t { Open, Close, AskPayout, Payout, CancelAll, Error };
    enum class Kind : int32_t { Sale = 1, Payment = 7 };

    struct Request {
        Kind kind = Kind::Sale;
        int32_t process = 0;
        int32_t cents = 0;
        int32_t employee = 0;
        int32_t cashier = 0;
        int32_t operation_id = 0;
        CashResultCallback callback;
    };

    // ask_error shows the machine's error with OK (restart) and Cancel; it is answered later
    // through AnswerError, so no dialog opens inside a poll.
    CashGuardTransactions(CashGuardMessages& messages, const CashGuardSettings& settings,
                          std::function<void(const String& text)> ask_error);

    void Restart();
    void SaleRequest(int32_t operation_id, int32_t process, double amount, CashResultCallback callback);
    void PaymentRequest(int32_t operation_id, int32_t process, double amount, CashResultCallback callback);
    void CancelRequest(int32_t operation_id);
    void CloseRequest();
    void OpenRequest();
    // The operator's answer to the error question: true restarts the machine.
    void AnswerError(bool restart);

    void OnStatus(const CashGuardStatus& status);
    void OnMessage(const CashGuardMessage& message);
    void OnPayout(const CashGuardPayoutStatus& payout);
    void OnTimeout();
    // A request waits in OPEN for the machine's next status without a command of its own. A payment
    // that hears none within the time-out fails; a sale asks the machine with an open, whose reply
    // time-out ends the sale when the machine stays silent.
    void CheckSilence();

    // Called with what the machine said of the current request, in the step that reads it and
    // before the request is answered or the next command goes out, so that the outcome is durable
    // before the till acts on it.
    void SetOutcomeNote(std::function<void(const DeviceMoneyOutcome&)> note) {
        note_outcome_ = std::move(note);
    }

    void SetOperator(int employee, int cashier) {
        employee_ = employee;
        cashier_ = cashier;
    }
    State GetState() const { return state_; }
    const Request* Current() const { return current_ ? &pending_[*current_] : nullptr; }
    int32_t Inserted() const { return inserted_; }
    int32_t ToPayOut() const { return to_pay_out_; }
    // Level warnings waiting to be shown, and the tick of the last one.
    std::vector<LevelWarning>& Levels() { return levels_; }
    int64_t LastLevelTicks() const { return last_level_ticks_; }
    // Drops the requests without answering them.
    void DropRequests();
    // A sale a restart left unfinished, or one that timed out before the machine said anything: the
    // machine's first status tells what it holds, which E4 hands back; settled is called once with
    // what it said (Unknown without an answer, or when it holds nothing after a restart, since the
    // sale may have been paid out before). False while another settling runs.
    bool Settle(DeviceMoneySettled settled);

  private:
    void SetState(State state);
    void Entry();
    void CreateRequest(Kind kind, int32_t operation_id, int32_t process, double amount,
                       CashResultCallback callback);
    void Finish(CashResultCode code, const String& message, double paid, double change,
                int32_t held_cents = 0, bool outcome_unknown = false);
    // A sale that timed out before any status of the machine: the guest may have put money in, so
    // its outcome is unknown and the amount asked for is named.
    void FinishUnheard();
    // "CashGuard is not responding" with the amount the current sale asked for.
    String NotRespondingText() const;
    bool ReopenNeeded() const;
    void ErrorReport(const CashGuardMessage& message);
    void LevelText(const CashGuardMessage& message);
    bool IsSale() const { return Current() && Current()->kind == Kind::Sale; }
    // Takes what is inserted as the sale's received amount and its change.
    void TakeInserted();
    void SendOpen();
    // What a failure leaves in the machine: the money inserted while nothing was paid out.
    int32_t Held() const { return IsSale() && !payout_sent_ ? inserted_ : 0; }

    CashGuardMessages& messages_;
    const CashGuardSettings& settings_;
    std::function<void(const String&)> ask_error_;
    std::function<void(const DeviceMoneyOutcome&)> note_outcome_;
    State state_ = State::Close;
    std::vector<Request> pending_;
    std::optional<size_t> current_;
    int32_t inserted_ = 0;
    int32_t received_ = 0;
    int32_t to_pay_out_ = 0;
    int32_t last_payout_result_ = 0;
    String error_text_;
    int employee_ = 0;
    int cashier_ = 0;
    int64_t last_status_ticks_ = 0;
    int64_t request_ticks_ = 0;
    int64_t last_level_ticks_ = 0;
    std::vector<LevelWarning> levels_;
    bool payout_sent_ = false;
    bool cancel_pending_ = false;   // a cancel waits for the inserted money to come back
    bool gave_up_holding_ = false;  // E4 went out after a time-out whose result named the money
    bool status_seen_ = false;      // a status came while the request ran
    bool unheard_ = false;          // the last sale timed out unheard: nothing of it was paid out
    // taken: what the first status showed inside.
    struct Settling : UnfinishedSale {
        bool handing_back = false;
        bool nothing_paid_out = false;  // no change went out: an empty machine took nothing
    };
    std::optional<Settling> settle_;
    void EndSettle(DeviceMoneyOutcome::Answer answer, const char* text);
};
