#pragma once
// The rules of a payment that run without a window: the minimum invoice, the rate of a method, the
// wallet payments waiting for a document, and the lines that a paid amount becomes.
#include <span>
#include <vector>

#include "data/catalogue/payment_records.h"
#include "sales/payment/payment_set.h"

// Whether amount calls for an invoice at the local: above its "MINFAC" (default 999999.0) less
// 1e-6.
bool ExceedsMinimumInvoice(double amount, int local);
// Whether a line of any of the sets pays with a method listed in the setting "LOYALTYPAYMETHODS"
// (codes separated by commas or line breaks).
bool HasLoyaltyPayMethod(std::span<const PaymentSet* const> sets);

// Base-currency value of one unit of the method; 1 when the method is missing or its rate is below
// 1e-6.
double PaymentMethodRate(int method);
// Whether change may be handed back in the method: cash, or a method marked as giving change.
bool MethodGivesChange(int method);
// The method's name; "Cash" (translated) when it is not in the table.
String PaymentMethodName(int method);

// The wallet payments that wait to be taken by the document of process (status 1), in table order.
std::vector<CelupayTransaction> PendingWalletPayments(int process);
// The method a wallet payment is booked under: its own, else the payment plug-in's, at least 1.
int WalletPaymentMethod(const CelupayTransaction& payment);

// What the customer handed over for one table paid with one method. Amounts tendered in the
// method are in its units (rate base units each); the wallet part was already taken in base units.
struct TenderedPayment {
    double total = 0;          // due, base currency
    int method = kCashMethod;  // the chosen method
    double rate = 1;           // PaymentMethodRate(method)
    double tendered = 0;       // "Paid" as typed: the wallet part (base) plus the rest in the method's units
    double wallet = 0;         // pending wallet payments, base currency
    int wallet_method = kCashMethod;
    bool tendered_and_change = false;  // "CGWD": the tendered amount and the change as two lines
};
struct PaymentLines {
    std::vector<PaymentLine> lines;  // texts and references empty; they always sum to the total
    double change = 0;               // base currency, never below 0
};
// The lines of a one-method payment: the wallet part on its own line, the rest under the method;
// with the tendered-and-change form a line of what was tendered and a cash line of minus the change.
PaymentLines BuildPaymentLines(const TenderedPayment& payment);

// A working line of the split payment: the amount in base currency (negative gives money back).
struct SplitLine {
    double value = 0;
    int method = kCashMethod;
};
struct SplitFigures {
    double paid = 0;       // sum of the values above 1e-6
    double returned = 0;   // sum of minus the values at or below 1e-6
    double remaining = 0;  // total + returned - paid
    double change = 0;     // paid - total, as shown
    // Money tendered in change-giving methods beyond what is due, which is handed back on closing.
    double excess_in_change_methods = 0;
};
SplitFigures ComputeSplitFigures(std::span<const SplitLine> lines, double total);
// Whether the split lines settle the total: nothing remains, or what was paid over the total was
// tendered in methods that give change.
bool SplitSettles(const SplitFigures& figures);
// The settled lines (|value| > 1e-6, in entry order) with any excess taken off the last
// change-giving lines, and the change handed back (returned plus that excess).
PaymentLines SettleSplitLines(std::span<const SplitLine> lines, double total);
