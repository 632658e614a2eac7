#pragma once
// Till movements: every movement of money that touches a cashier, a purse, an account or a house
// account is one record of the day table cashier, with a debit and a credit endpoint. Movements
// are only ever added; the balances below read them back.
#include <optional>

#include "cashday/cashiers/cashiers.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/payment_records.h"
#include "data/tables/table.h"
#include "foundation/text/string.h"

// Endpoint kinds, with the numbers of the house accounts.
enum CashEndpoint : int {
    kCashierEndpoint = 0,  // number: the cashier
    kPurseEndpoint = 1,    // number: the employee
    kClientAccount = 2,    // number: the client
    kEmployeeAccount = 3,  // number: the employee
    kHouseEndpoint = 4,    // number: one of the house accounts below
    kSafeBagEndpoint = 9,  // number: the cashier whose safe bag it is
};
enum HouseAccount : int {
    kSalesAccount = 0,
    kPurchasesAccount = 1,
    kTransportAccount = 2,
    kCompensationAccount = 3,
};

// Movement types; sales documents carry their document class (17 to 29). A type of 100 or more is
// the correction form of type - 100.
enum CashMovementType : int {
    kTillReceipt = 33,
    kTillOutgoing = 34,
    kTillTransfer = 35,
    kCorrectionOffset = 100,
};

// The type that the rules look at: the correction form counts as its base type.
constexpr int BaseMovementType(int type) {
    return type >= kCorrectionOffset ? type - kCorrectionOffset : type;
}
// Printable movements (bit 32 of the base type) are numbered from counter 6, unless bit 16 is set too.
constexpr bool IsPrintableMovement(int type) { return (BaseMovementType(type) & 32) != 0; }

// Gives the movement the next number of counter 6, unless its base type has bit 16 set.
void AssignNumber(CashMovement& movement);

enum class [[nodiscard]] MovementResult : uint8_t{
    Registered,  // stored, or nothing to do for an amount of zero
    Refused,     // a cashier refused the employee; nothing stored or printed
};
// Checks the cashier endpoints against the employee (0 for the current one), numbers and prints a
// printable movement from sales, stores it and warns when a till passes "WARNTILLVALUE". quiet
// suppresses the refusal box and the drawer; title replaces the voucher's heading; force stores
// even an amount of zero.
MovementResult RegisterCashMovement(CashMovement movement, bool quiet, const char* title, int employee,
                                    bool force);
// Stamps (business day, time, number from counter 2) and stores the movement, opening the
// automatic drawers of its cashiers; no checks and no voucher.
void StoreCashMovement(CashMovement movement, bool quiet, int employee, bool force);
// Opens the drawer (-1: the cashier's own when its drawer is automatic) and writes the audit line.
void OpenCashierDrawer(int cashier, int drawer, int employee, bool automatic);
// The translated name of an endpoint ("Cashier 3", "sales"); empty for one unknown.
String DescribeCashEndpoint(int kind, int number);

// Over the day's movements: what was debited to the endpoint less what was credited to it; with
// per_method (cleared first) the same per payment method.
double CashierBalance(int kind, int number, MethodAmounts* per_method = nullptr);
// The handling fund of a cashier: what compensation put into it less what it gave back.
double HandlingFundBalance(int cashier);
// The safe-bag deposits of the cashier (type 35 from its bag into its bag, in a payment method).
double SafeBagTotal(int cashier);
// The tax number booked with the document's movements: the smallest non-empty nif of the
// correction movements of its class numbered with its process, else of the plain movements
// numbered with its document number; "" when none. document_class is the class of its type.
String DocumentMovementNif(const Table& movements, const DocHeaderRecord& header, int document_class);
