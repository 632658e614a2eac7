#pragma once
// Refunds and payouts as device-money records. A card refund or a cash payout is written down before
// the device is asked, like a payment, and closed once it is made. One that gives back the money
// of another record (a card payment of a sale that was not closed, cash a machine held) carries that
// record's number in its transaction identifier: while it is open no second one is sent for the
// same money, and once it is made the record it gives back is closed first, so that a kill in
// between cannot send it again. Its record never blocks its table's payment.
#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/text/string.h"
#include "sales/payment/device_money.h"

// True for the kinds that pay money out: card refunds and cash payouts.
bool PaysOut(DeviceMoneyKind kind);
// The transaction identifier of a refund or payout that gives back the money of record number.
String GivingBackTransaction(uint32_t number);
// The record whose money a refund or payout gives back, if it gives one back.
std::optional<uint32_t> GivenBackRecord(const DeviceMoneyRecord& record);
// The open refund or payout that gives back the money of record, if any.
std::optional<DeviceMoneyRecord> OpenGivingBack(const DeviceMoneyRecord& record);
// Closes a refund or payout that was made: the record it gives back as handed back first, then
// itself as booked; durable on return.
void ClosePaidOut(uint32_t number, std::string_view note);
