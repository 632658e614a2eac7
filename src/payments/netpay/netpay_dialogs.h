#pragma once
// The Netpay driver's windows: its operator menu and the dialogs of a menu payment and refund.
#include <optional>

#include "payments/netpay/netpay.h"

// The buttons of the operator menu; None when the menu was closed from outside.
enum class NetpayMenuChoice : int { None = 0, SessionClose = 1, Refund = 2, Payment = 3, Reprint = 4 };
NetpayMenuChoice RunNetpayMenu();

// "Netpay Payment": the amount of a purchase; nullopt for Cancel or no amount.
std::optional<double> AskNetpayPayment();
// "Netpay Refund": amount, TML, date and authorisation code of the refunded sale; nullopt for Cancel
// or no amount.
std::optional<Netpay::RefundData> AskNetpayRefund();
