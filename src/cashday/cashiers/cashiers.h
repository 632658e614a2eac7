#pragma once
// The cashiers (tills, table orvtcaix): which one a sale is booked to, who may move money on one,
// the session operations that log openings, closings and clock-ins (table session), and the opening
// of a cashier for a shift with its starting fund.
#include <array>
#include <cstdint>
#include <optional>

#include "data/catalogue/cash_records.h"

class ListBox;

// Session operation types of table session.
enum SessionOperation : int {
    kCashierOpened = 21,
    kCashierClosed = 22,
    kClockIn = 31,
    kClockOut = 32,
    kDrawerOpened = 41,
};

// Access operations that the cashier rules ask about.
enum CashierAccess : int {
    kTypeOpeningBalance = 504,
    kUseReservedCashier = 527,
};

// List items of cashiers carry this code; the item's cashier is the code / 16.
constexpr int CashierItemCode(int cashier) { return cashier * 16 + 15; }

// Amounts per payment method 0..99.
using MethodAmounts = std::array<double, 100>;

// The cashier record, or nullopt when there is none of that number.
std::optional<CashierDefRecord> FindCashier(int cashier);
// This terminal's fixed cashier ("CXFIXA"); 0 for none.
int FixedCashier();
// Fills the list with the open (closed_ones false) or closed cashiers in table order. With
// "CXFXAL" set, ignore_fixed false and a fixed cashier, only that one may appear. False, after the
// box "No open cashier." or "No closed cashier.", when the list stays empty.
[[nodiscard]] bool FillCashierList(ListBox& list, bool closed_ones, bool ignore_fixed);
// True, after the box "This terminal has a closed cashier.", when the fixed cashier is not open.
[[nodiscard]] bool TerminalCashierClosed();
bool NoCashierOpen();
// The cashier a sale is booked to: the terminal's fixed cashier when terminal is given (not 0) and
// has one, else the cashier of the employee's clock-in; 0 when he is not clocked in.
int CashierForSale(int employee, int terminal);
// Whether the employee may move money on the cashier: a cashier reserved to the employee who
// opened its shift refuses the others, unless they may do operation 527. A refusal names the
// opener in a box when show_message is set.
enum class [[nodiscard]] CashierUse : uint8_t{Allowed, Refused};
CashierUse CheckCashierUser(int employee, int cashier, bool show_message);
// The transport fund of the cashier; per_method, as the caller cleared it, receives each method's.
double TransportFund(int cashier, MethodAmounts* per_method = nullptr);
// The smallest shift 1..98 not yet opened today on the cashier; 99 when all are.
int NextCashierShift(int cashier);
// Stamps (number from counter 2, business day, time) and stores one session operation, which the
// caller fills with cashier, shift, type and employee. A cashier unknown to orvtcaix is refused
// with a queued error and nothing is stored; false then.
bool RegisterSessionOperation(SessionRecord record);

enum class [[nodiscard]] CashierOpening : uint8_t{
    Opened, UnknownCashier,
    AlreadyOpen,  // the cashier stays as it is; the user was told
    ShiftUsed,    // a later shift was already opened today; the user was told
};
// Opens the cashier for the shift (clamped to 1..9) with a starting fund: the given one in cash,
// else the employee's personal fund, else the cashier's transport fund; each method's amount is a
// till movement from transport into the cashier. All in one transaction.
CashierOpening OpenCashier(int employee, int cashier, int shift, std::optional<double> fund);
