#pragma once
// CashMachine: the one interface through which the sale and the refunds reach a note and coin
// recycler. A caller starts a sale or a payment with an operation id of its own and gets exactly
// one CashResult through the callback; Cancel with that id asks the machine to stop. Every driver
// of class 0x0c derives from it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "devices/framework/device.h"
#include "foundation/text/string.h"

class JsonValue;

// The outcome of one operation. Waiting is written only by the side that waits for the result.
enum class CashResultCode : int32_t { Cancelled = -2, Waiting = -1, Failed = 0, Done = 1 };

struct CashResult {
    CashResultCode code = CashResultCode::Failed;
    double paid = 0;    // sale: currency units taken in; payment: as the driver gives it
    double change = 0;  // sale: units given back as change; payment: the amount paid out
    String message;     // why it failed or was cancelled; may be empty on success
    // Done with change short: the driver has already told the operator what to hand over by hand.
    bool short_change_told = false;
    // Failed, and the machine may have taken money all the same: what it did is known only once the
    // machine answers again or the operator says, so the operation's record stays open until then.
    bool outcome_unknown = false;
};

// Called once per accepted request; the record is the driver's, copy what is kept.
using CashResultCallback = std::function<void(const CashResult& result)>;

// The numbering of operations in the operator menus, reports and logs.
enum class CashOperationType : int {
    Sale = 0,
    Refund = 1,
    Inventory = 2,
    Replenish = 3,
    Collect = 4,
    CollectAll = 5,
    UnlockUnit = 6,
    LockUnit = 7,
    BeginDay = 8,
    EndDay = 9,
    Exchange = 10,
    ReadWatermark = 11,
    SetWatermark = 12,
    ReadFund = 13,
    SetFund = 14,
    CollectSurplus = 15,
};
// The translated name; "Unknown" for any other value.
String CashOperationName(int type);

// Machines count in cents: amount x 100 + 0.000001, truncated toward zero.
int32_t CashCents(double amount);
inline double CentsToMoney(int32_t cents) { return cents * 0.01; }
// A machine's amount field read strictly: a whole number of cents, digits only (a leading '-' when
// negative amounts are allowed), that fits 32 bits. Anything else is not an amount: a machine that
// answers "20x00" has not said it took 0.20.
std::optional<int32_t> ParseCents(std::string_view text, bool allow_negative = false);
// A machine's amount member of a web answer, read as strictly: whole cents as text (as ParseCents
// reads them) or as a number that fits 32 bits. Nothing for a member that is missing or is neither.
std::optional<int32_t> MemberCents(const JsonValue& object, std::string_view name,
                                   bool allow_negative = false);

class CashMachine : public Device {
  public:
    static constexpr uint32_t kClass = 0x0C000000;

    // Starts taking in amount for the document with that process number. Returns at once or after
    // the driver's own window closes; the result always comes through the callback.
    virtual void Sale(int32_t operation_id, int32_t process, double amount, CashResultCallback callback) = 0;
    // Pays amount out (refunds); process 0 when there is no document.
    virtual void Payment(int32_t operation_id, int32_t process, double amount,
                         CashResultCallback callback) = 0;
    // Asks the running operation to stop when its id is operation_id; others are ignored. The
    // operation still ends with its one result.
    virtual void Cancel(int32_t operation_id) = 0;
    // Whether an operation may wait for the machine without a limit of its own (a time-out setting
    // of 0), so that only the operator can end it.
    virtual bool WaitsWithoutLimit() const { return false; }
    // The operator gave up waiting for an operation that was asked to stop and is still unanswered:
    // the driver ends it with its failure, naming any money it holds, and sends nothing more for it.
    virtual void Abandon(int32_t operation_id) { (void)operation_id; }
    // Cash machines carry user names, PINs and passwords in their traffic.
    bool CarriesSecrets() const override { return true; }
    // The machine's own operator menu, for the machines that have one (opened by the plug-in
    // command "internal(Name)" of its family).
    virtual void OperatorMenu() {}
};

// The texts a driver gives its results.
struct CashMachineTexts {
    const char* busy = "";            // another operation runs
    const char* no_reply = "";        // the machine stopped answering
    const char* cancelled = "";       // the operator stopped it
    const char* machine_failed = "";  // the machine reported an error it did not name
};

enum class CashRequestKind : uint8_t { Payment = 0, Sale = 1 };

// The one request a driver holds.
struct CashRequest {
    CashRequestKind kind = CashRequestKind::Sale;
    int32_t process = 0;
    int32_t cents = 0;
    int32_t operation_id = 0;
    CashResultCallback callback;
};

// What every single-request driver keeps of its running operation: the busy rule, the cancel
// matched by id, the mark that money has moved (after which a cancel would pay twice), the amount
// last seen inserted and not given back, and the one Finish that answers the caller.
class CashRequestSlot {
  public:
    explicit CashRequestSlot(const CashMachineTexts& texts) : texts_(texts) {}

    // Takes the request, or, while one runs, answers the new one at once with the busy text.
    // True when taken.
    bool Accept(CashRequest request);
    bool Busy() const { return request_.has_value(); }
    const CashRequest* Current() const { return request_ ? &*request_ : nullptr; }
    // A cancel that concerns the running request and may still stop it: its id matches and no
    // money has moved yet.
    bool MayCancel(int32_t operation_id) const;
    bool Matches(int32_t operation_id) const { return request_ && request_->operation_id == operation_id; }

    // Once the machine has dispensed or fixed the deposit, cancels are ignored.
    void MarkMoneyMoved() { money_moved_ = true; }
    bool MoneyMoved() const { return money_moved_; }
    // The amount inserted and not yet given back, as the machine last said.
    void SetHeldCents(int32_t cents) { held_cents_ = cents; }
    int32_t HeldCents() const { return held_cents_; }

    // Answers the running request once and drops it; nothing without one. A failure or cancel
    // with money held adds that amount to the message, so the operator can hand it back.
    void Finish(CashResultCode code, double paid, double change, const String& message);
    void FinishNoReply() { Finish(CashResultCode::Failed, 0, 0, String(texts_.no_reply)); }
    void FinishCancelled() { Finish(CashResultCode::Cancelled, 0, 0, String(texts_.cancelled)); }
    // Drops the request without an answer (the driver is being destroyed).
    void Drop();

    const CashMachineTexts& Texts() const { return texts_; }

  private:
    const CashMachineTexts& texts_;
    std::optional<CashRequest> request_;
    bool money_moved_ = false;
    int32_t held_cents_ = 0;
};

// The text of an answer that leaves the outcome unknown (amounts that cannot be read or that belong
// to no operation of ours): the machine, the amount asked for and, when one was seen, the amount
// the machine last said it took in.
String UnknownOutcomeText(const char* machine, int32_t asked_cents, std::optional<int32_t> seen_cents);
// The text that names money inserted and not given back, "" for none.
String HeldMoneyText(int32_t cents);
// The message with the held-money text after a "|" line break when there is any.
String WithHeldMoney(const String& message, int32_t cents);
