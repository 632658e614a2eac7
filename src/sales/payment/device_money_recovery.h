#pragma once
// Settling the device-money records that a kill, a cut or a time-out left open, and the rule that
// keeps a table with an open record from being paid again.
//
// Start-up calls StartDeviceMoneyRecovery on every terminal once its device drivers run; it holds
// nothing up. Each open record of this terminal's devices is settled: a driver that can ask its
// device does (DeviceMoneySettler); one that cannot, or a device that does not know, leaves the
// question to the operator, asked on the main screen ("Was this card payment approved on the
// terminal?", or of a refund "Was this card refund made on the terminal?") with the device, method,
// amount, table and time; the answer is recorded (for a cash machine's sale, with what it took in
// and gave back). A refund or payout that was made closes what it gave back; one that was not leaves
// that to be settled again (see device_money_refunds.h). Money taken for a table that is as it was
// is booked to it on the main screen, through the same path as the hand-held's repeat; money for a
// table that has moved on is handed back through the hook of its kind, or named to the operator.
// Until a record is settled its table refuses every payment that is not its repeat. The same
// settling takes the answer a device sends late for a payment the till had given up waiting for.
#include <cstdint>
#include <functional>
#include <optional>

#include "foundation/text/string.h"
#include "sales/payment/device_money.h"

class Mesa;
class PaymentSet;

// Gives the money of an approved record back (a card refund, a cash payout); true when done.
using DeviceMoneyHandBack = std::function<bool(const DeviceMoneyRecord& record)>;
void SetDeviceMoneyHandBack(DeviceMoneyKind kind, DeviceMoneyHandBack hand_back);
// Books an approved record to its table (it is as it was) in one transaction with the sale,
// which closes the record Booked.
enum class [[nodiscard]] DeviceMoneyBookResult : uint8_t{
    Booked,
    TableBusy,  // the table is in use elsewhere: tried again later
    NotBooked,  // the table cannot take it (another total, nobody clocked in): the operator is told
};
using DeviceMoneyBook = std::function<DeviceMoneyBookResult(const DeviceMoneyRecord& record)>;
void SetDeviceMoneyBook(DeviceMoneyBook book);
// The question to the operator; true for "Yes". By default a box on the till's screen.
using DeviceMoneyQuestion = std::function<bool(const char* text)>;
void SetDeviceMoneyQuestion(DeviceMoneyQuestion question);
// An amount asked of the operator under title (what a cash machine took in, gave back); 0 when
// cancelled. By default a calculator field.
using DeviceMoneyAmountQuestion = std::function<double(const char* title)>;
void SetDeviceMoneyAmountQuestion(DeviceMoneyAmountQuestion question);

// Starts settling this terminal's open records; returns at once.
void StartDeviceMoneyRecovery();
// Leaves the record, whose outcome the till could not learn, to the operator's question.
void AskAboutDeviceMoney(uint32_t number);
// Settles one record with what its device answered (the recovery's own step, for tests too).
void SettleDeviceMoney(uint32_t number, const DeviceMoneyOutcome& outcome);

// The approved card payment of the table that this payment repeats, if any: same transaction
// identifier, or, on the till's own screen (no identifier), the same method and amount.
std::optional<DeviceMoneyRecord> RepeatedCardPayment(int32_t table, const PaymentSet& payments,
                                                     int32_t method, double amount);
// Why the table may not be paid now (an open record that this payment does not repeat), naming
// that payment; nullopt when it may.
std::optional<String> UnsettledPaymentText(const Mesa& table, const PaymentSet& payments);
