#pragma once
// Counting and closing a cashier at the end of a shift: the count, the withdrawal into a sealed safe
// bag, the closing movements that empty the till into the compensation account while a transport
// fund stays for the next opening, and the hand-over to the next shift. The close is one journal
// transaction; a refusal before it changes nothing, and nothing is printed, no box shown and no
// drawer opened until it has committed.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "cashday/cashiers/cashiers.h"
#include "closing/sessions/clock_out.h"
#include "foundation/text/string.h"

// Interactive (0) asks for the count and the withdrawal; Automatic (1) stops with a queued warning
// where one of them is needed; Forced (2) closes without either.
using CashierCloseMode = ClockOutMode;

// The payment methods that go into the safe bag, from the setting "SAFEBAG" (codes 0..99 separated
// by commas); any is true when the setting is not blank.
struct SafeBagMethodSet {
    std::array<bool, 100> in_bag{};
    bool any = false;
};
SafeBagMethodSet SafeBagMethods();

enum class [[nodiscard]] SafeBagCodeCheck : uint8_t{
    Valid, InvalidCharacters, WrongSize, WrongChecksum, AlreadyUsedToday,
};
// A bag code is digits only: 8 with no check, or 13 or more whose 13th is the check digit of the
// first 12 (weights 1, 3, 1, 3 ... from the left). A code deposited today (a movement described
// "0" + code) is refused too.
SafeBagCodeCheck CheckSafeBagCode(std::string_view code);
// The user's text for a refusal; empty for Valid.
const char* SafeBagRefusalText(SafeBagCodeCheck check);
// The check digit printed under the bag's control number: the sum over its digits of position
// (from 1) times digit, modulo 99.
int ControlNumberCheckDigit(std::string_view control_number);

// Today's deposited safe bags (not cancelled) by code, with the sum of their methods' movements;
// cashier 0 takes every cashier's.
std::map<std::string, double> DepositedSafeBags(int cashier);
// Marks every movement of the bag as cancelled ("1" and the code), in one commit, so that the code
// may be deposited again.
void CancelSafeBag(std::string_view code);

// What the withdrawal dialog gives back: the bag code (empty when nothing goes into the bag) and
// the employees who approved the withdrawal at its start and at "OK".
struct SafeBagWithdrawal {
    String code;
    int approved_at_start = -1;
    int approved_at_ok = -1;
};

// The dialogs of an interactive close; the screens connect them. Unset, a close that needs one
// stops as if it was cancelled.
struct CashierCloseDialogs {
    // The count: fills counted by method and may change the transport amount; false when cancelled.
    std::function<bool(int employee, int cashier, const char* title, MethodAmounts& counted,
                       double& transport)>
        count;
    // The withdrawal of the safe-bag methods' amounts; nullopt when the close stops.
    std::function<std::optional<SafeBagWithdrawal>(int employee, int cashier, const MethodAmounts& amounts,
                                                   const SafeBagMethodSet& methods)>
        withdrawal;
};
void SetCashierCloseDialogs(CashierCloseDialogs dialogs);

// The reports that a close prints; the report module connects them. An unset report is not printed.
struct CashierCloseReports {
    // The count of the cashier, printed when counts are required.
    std::function<void(int cashier, int employee, double transport)> cashier_count;
    // The cashier's report at its close (shift, cashier).
    std::function<void(int shift, int cashier)> cashier_report;
    // The day's sessions report, of the cashier's sessions (cashier not 0) or of all of them.
    std::function<void(int cashier)> sessions_report;
    // The shift's report once no cashier is left open on it.
    std::function<void(int shift)> shift_report;
    // The report definitions printed at an event: 1 a shift close, 2 a cashier close.
    std::function<void(int event, int shift, int cashier)> event_reports;
};
void SetCashierCloseReports(CashierCloseReports reports);

enum class [[nodiscard]] CashierCloseResult : uint8_t{
    Closed = 0,
    Stopped = 1,  // refused, cancelled or not possible now; the cashier is as it was
};
// Counts (as the mode allows) and closes the cashier, leaving transport in it for the next
// opening; with next_shift (1..9) the cashier stays open for that shift, the transport fund
// carried into it. employee is the one closing: he is checked against the cashier once, and
// every movement of the close is booked for him.
CashierCloseResult CountAndCloseCashier(int cashier, double transport, int next_shift, int employee,
                                        CashierCloseMode mode);

// The employee of the latest opening of the cashier's current shift; -1 when the cashier is not
// open or has none.
int ShiftOpener(int cashier);

// The reports after a close or a transfer, for the cashier as it was before it.
void PrintCloseReports(const CashierDefRecord& cashier);
