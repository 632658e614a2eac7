#pragma once
// The payment steps taken with the customer present: the card terminal, the electronic payment
// service and the cash machine. The modules that drive them add their rows at start-up; the close
// of a sale (document types 1 and 3) runs them in that order before the registration is sent.
// With no rows added a payment passes.
#include <cstdint>
#include <functional>
#include <string_view>

class Mesa;
class PaymentSet;

// The order in which the kinds run.
enum class PaymentStepKind : uint8_t { CardTerminal = 0, PaymentService = 1, CashMachine = 2 };

enum class [[nodiscard]] PaymentStepResult : uint8_t{Passed, Failed};

// One step: takes the money of payments for document, the working copy of the table being closed.
// It may wait in dialogs and network calls; a failing step has shown its own messages.
using PaymentStep = std::function<PaymentStepResult(Mesa& document, PaymentSet& payments)>;
// Gives back the money a step took (a refund, or a queued error naming what to give back), because
// a later step of the same close failed.
using PaymentUndo = std::function<void()>;

// Adds a row; rows of one kind run in the order they were added. A step that takes money gives
// its undo.
void AddPaymentStep(PaymentStepKind kind, std::string_view name, PaymentStep step, PaymentUndo undo = {});
// Drops every row (tests and shutdown).
void ClearPaymentSteps();

// Runs the rows in kind order, each only when the previous one passed; Failed at the first failure,
// after the rows that had passed were undone, the latest first, so that a retry takes the money once.
// Failed at once, naming it (a box, or the till's error list for an unattended close), while the
// table has money on a device that is not settled and that this payment does not repeat.
PaymentStepResult RunPaymentSteps(Mesa& document, PaymentSet& payments);

// Told of every element of a close that holds order lines and passed its payment steps, once its
// date and closing hour are stamped (the card terminals' customer survey). One notice; none by
// default.
using ClosedSaleNotice = std::function<void(const Mesa& document, const PaymentSet& payments)>;
void SetClosedSaleNotice(ClosedSaleNotice notice);
void NotifyClosedSale(const Mesa& document, const PaymentSet& payments);
