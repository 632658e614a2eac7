#pragma once
// The cash step of a close and the cash refunds: find this terminal's cash machine, run the
// "Processing cash payment" wait window while the machine works, and rewrite the payment lines
// with what it really took in and gave back. Without a machine every call passes untouched.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "cashmachines/base/cash_machine.h"
#include "sales/payment/device_money.h"

class Mesa;
class PaymentSet;

enum class CashMode : uint8_t { Sale, Refund };

// The machine of this terminal: the lowest instance number 1..99, and at one number the lower
// family, whose "POSTO" is this terminal; for refunds only one with "AUTO_REFUND" 1. 0 for none.
uint32_t FindTerminalCashMachine(CashMode mode);

// Collects the cash part of a close. True when the close may go on (no machine, nothing to collect,
// or the machine took it); payments then hold the first cash line at what was inserted and, last,
// a cash line of minus the change. False leaves the payments as they were.
[[nodiscard]] bool CashRecvSale(PaymentSet& payments, const Mesa& table);
// Pays a refund out through a machine with automatic refunds; true when done, when there is no such
// machine, or when the machine could not tell whether it paid (the operator is then asked about
// it, by its record). table may be null (process 0).
[[nodiscard]] bool CashRecvRefund(double amount, const Mesa* table);
// Runs one operation on the machine with that instance id under the wait window; the result, or
// nullopt when the id names no running cash machine. Cancellations and failures have been shown;
// a result Done has been archived. A device-money record of the operation (under transaction, or
// one the till makes) is written before the machine is asked and holds its outcome. A payout that
// gives back the money of another record (gives_back) is recorded for that record's table and
// under its number, and once made closes it.
std::optional<CashResult> CashPaymentDialog(const Mesa* table, uint32_t instance_id, CashMode mode,
                                            double amount, std::string_view transaction = {},
                                            const DeviceMoneyRecord* gives_back = nullptr);

// The question the wait window asks when a machine that waits without a limit has been asked to
// stop and has not answered for two minutes; a Confirm box unless a test answers it.
void SetCashAbandonQuestion(std::function<bool(const char* question)> ask);

// Connects the sale's close and the credit notes to the cash machines.
void ConnectCashPayments();
