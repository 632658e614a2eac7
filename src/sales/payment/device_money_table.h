#pragma once
// The table behind the device-money records and the calls of the program's own steps around it:
// start-up opens it, the registration books the records of a sale, a client hands its own records
// to the master. The drivers and senders use device_money.h.
#include <cstdint>
#include <string_view>

#include "data/tables/record_declaration.h"
#include "sales/payment/device_money.h"

class PaymentSet;

inline constexpr const char* kDeviceMoneyTableName = "files.data.orvtdmny";

// One record of the table, as stored and journalled (see DeviceMoneyRecord for the meanings).
#define DEVICE_MONEY_RECORD_FIELDS(F)                                                      \
    F(number, 'N', 10, 0, kKey, kNoRelation, "record number: terminal x 10^7 + sequence")  \
    F(transaction, 'C', 63, 0, kData, kNoRelation, "transaction identifier")               \
    F(process, 'N', 10, 0, kData, kNoRelation, "process of the table's document")          \
    F(table_no, 'N', 6, 0, kData, kNoRelation, "table number")                             \
    F(terminal, 'N', 3, 0, kData, kNoRelation, "terminal of the device")                   \
    F(method, 'N', 3, 0, kData, kNoRelation, "payment method")                             \
    F(amount, 'N', 12, 2, kData, kNoRelation, "amount asked for")                          \
    F(kind, 'N', 2, 0, kData, kNoRelation, "card payment, card refund, cash sale, payout") \
    F(device, 'N', 10, 0, kData, kNoRelation, "device instance id")                        \
    F(reference, 'C', 63, 0, kData, kNoRelation, "the device's reference as sent")         \
    F(state, 'N', 2, 0, kData, kNoRelation, "sent, approved, refused, booked, back, told") \
    F(answer, 'C', 39, 0, kData, kNoRelation, "the device's reference of its answer")      \
    F(taken, 'N', 12, 2, kData, kNoRelation, "money taken in")                             \
    F(returned, 'N', 12, 2, kData, kNoRelation, "money given back or paid out")            \
    F(sent_at, 'N', 10, 0, kData, kNoRelation, "local time in seconds when asked")         \
    F(note, 'C', 159, 0, kData, kNoRelation, "what the operator was told or answered")
ORVANTO_RECORD(DeviceMoneyFileRecord, kDeviceMoneyTableName, DEVICE_MONEY_RECORD_FIELDS)
#undef DEVICE_MONEY_RECORD_FIELDS

// Opens the site's table (registered, changes journalled and always logged) and forgets what was
// read of a client's own file. Not part of the backup and the restore: a restored old file would
// bring back money already settled, or lose money still held.
void OpenDeviceMoneyTable();
// Marks the approved records of the process (and of transaction when not empty) booked, each only
// when the sale's payments hold a line of its method: a sale that closes without them (its lines all
// cancelled) leaves the money open, to be handed back or named. Called inside the registration's
// transaction, so that they are booked with the sale or not at all.
void BookDeviceMoney(int32_t process, std::string_view transaction, const PaymentSet& payments);
// Puts an outcome into the record with that number (see NoteDeviceOutcome).
void NoteDeviceMoneyOutcome(uint32_t number, const DeviceMoneyOutcome& outcome);
// On a client: sends the master every record of its own file that the master's table does not
// hold as it stands, and forgets those the master closed.
void TakeOverOwnDeviceMoney();
// On the master: erases the settled records sent longer ago than that, so that the table holds what
// is still open and the last days' history (the device log keeps every record's changes).
void ForgetSettledDeviceMoney(int64_t older_than_seconds);
