#pragma once
// The device-money record: every amount that a card terminal or a cash machine is asked to take or
// pay out is written down before the device is asked, and its outcome is written down before the
// till acknowledges or acts on it. The record stays open until the money ends, exactly once, in a
// booked payment line, in money handed back (a refund, cash returned, a cancel), or in a message
// to the operator naming device, method, amount, table and time. While a table has an open record,
// no new payment of that table reaches a device.
//
// On the master a record is a record of the table "orvtdmny", changed through the journal (also
// when "TRNSCT" is set) and kept out of the restore; the registration of the sale closes it in
// the same transaction. A client terminal keeps its records in a file of its own, written and
// synced before the device is asked, which the master takes over with the registration or when
// the link is back.
//
// What a driver does, keyed by its instance id (the sender of the payment opens the record):
//   1. NoteDeviceReference with the reference it puts in the request (sequence, control number,
//      request file name, operation id), before the request leaves;
//   2. NoteDeviceOutcome with what the device answered, before it acknowledges the answer or acts
//      on it (approved with the device's reference, refused, the amounts taken and returned); an
//      answer that comes after the till gave up waiting goes, by the reference it carries, to the
//      given-up record (GivenUpDeviceMoney, then SettleDeviceMoney of the recovery);
//   3. DeviceKeyHeld before it reuses a key that restarts with the program: a held key is skipped;
//   4. derives from DeviceMoneySettler when the device can be asked what became of an operation
//      after a restart. A driver that cannot ask does not derive (or returns false): the operator
//      is asked instead.
// Every call returns once its change is durable; a failed write stops the program (the journal's
// rule), so a driver never acts on an outcome that a kill could lose.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/text/string.h"

enum class DeviceMoneyKind : int32_t {
    CardPayment = 0,  // a card terminal charges the amount
    CardRefund = 1,   // a card terminal gives the amount back
    CashSale = 2,     // a cash machine takes the amount in and gives change
    CashPayout = 3,   // a cash machine pays the amount out
};

enum class DeviceMoneyState : int32_t {
    Sent = 0,        // asked; the device has not answered
    Approved = 1,    // the device took (or paid out) the money; the sale is not booked yet
    Refused = 2,     // the device took nothing (a cash machine may still hold money: see HoldsMoney)
    Booked = 3,      // closed by the registration of the sale
    HandedBack = 4,  // closed: the money went back (refund, cash returned, cancel)
    Told = 5,        // closed: the operator was told of the money, or answered for it
    // The till stopped waiting (a time-out the operator answered "No"): the table may be paid
    // again, and the record keeps the device's reference, so that an answer the device still sends
    // for it is recorded on it (approved: booked, handed back or told) instead of being lost.
    GivenUp = 6,
};

struct DeviceMoneyRecord {
    uint32_t number = 0;   // the record's own key on this site, never reused
    String transaction;    // the hand-held's identifier, or the one the till made for its screen
    int32_t process = 0;   // of the table's document
    int32_t table = 0;     // table number
    int32_t terminal = 0;  // the terminal whose device it is
    int32_t method = 0;    // payment method code
    double amount = 0;     // asked for
    DeviceMoneyKind kind = DeviceMoneyKind::CardPayment;
    uint32_t device = 0;  // the device's instance id
    String reference;     // the device's own reference as sent
    DeviceMoneyState state = DeviceMoneyState::Sent;
    String answer;        // the device's reference of its answer (approval code, receipt number)
    double taken = 0;     // money the device took in (card: the amount charged)
    double returned = 0;  // money the device gave back or paid out
    int64_t time = 0;     // local time in seconds when the device was asked
    String note;          // what the operator was told, or answered

    // True while the money has not ended in one of the closing states: the record blocks the table.
    bool IsOpen() const;
    // True when a cash machine reported money inside that it has not given back.
    bool HoldsMoney() const;
};

// What a device answered about an operation, for NoteDeviceOutcome and DeviceMoneySettler.
struct DeviceMoneyOutcome {
    enum class Answer : uint8_t {
        Approved,  // taken (or paid out); answer holds the device's reference
        Refused,   // nothing taken; a cash machine may still report money held in taken - returned
        Money,     // a cash machine reports amounts taken and returned of an unfinished operation
        Unknown,   // the device cannot tell: the operator is asked
        GivenUp,   // the till stopped waiting for the device's answer (see DeviceMoneyState)
    };
    Answer answer = Answer::Unknown;
    String reference;  // the device's reference of its answer
    double taken = 0;
    double returned = 0;
    String text;  // the device's own words, for the operator
};

// --- What the senders of payments do (card payment step, cash payment, refunds) ---

// Writes a new record in state Sent and returns its number; the transaction identifier, process,
// table, terminal, method, amount, kind, device and time are taken from record. A record that
// cannot be written stops the program (the journal's rule).
uint32_t OpenDeviceMoney(const DeviceMoneyRecord& record);
// A transaction identifier the till makes for a payment on its own screen, unique on the site.
String NewTillTransaction();
// The record, if it exists on this terminal.
std::optional<DeviceMoneyRecord> FindDeviceMoney(uint32_t number);
// The latest record of this transaction identifier for the table, if any.
std::optional<DeviceMoneyRecord> FindDeviceMoney(std::string_view transaction, int32_t table);
// The open records of the table, oldest first.
std::vector<DeviceMoneyRecord> OpenDeviceMoneyOfTable(int32_t table);
// Every open record this terminal knows of (its own devices'), oldest first.
std::vector<DeviceMoneyRecord> OpenDeviceMoneyRecords();
// Closes a record with one of Booked, HandedBack or Told and the note; durable on return.
void CloseDeviceMoney(uint32_t number, DeviceMoneyState state, std::string_view note = {});
// The text naming a record for the operator: device, method, amount, table and time.
String DeviceMoneyText(const DeviceMoneyRecord& record);

// --- What a driver calls (see the head of this file) ---

// The open record that device is serving now (the latest one in state Sent), if any.
std::optional<DeviceMoneyRecord> CurrentDeviceMoney(uint32_t device);
// Puts the reference the device is sent into its current record; nothing without one.
void NoteDeviceReference(uint32_t device, std::string_view reference);
// Puts what the device answered into its current record; nothing without one.
void NoteDeviceOutcome(uint32_t device, const DeviceMoneyOutcome& outcome);
// True while an open or given-up record of that device holds reference as sent.
bool DeviceKeyHeld(uint32_t device, std::string_view reference);
// The latest given-up record of that device sent with reference, if any: an answer that the
// device sends late, carrying that reference, belongs to it.
std::optional<DeviceMoneyRecord> GivenUpDeviceMoney(uint32_t device, std::string_view reference);

// Called once with the device's answer about a record, at once or from a later poll.
using DeviceMoneySettled = std::function<void(const DeviceMoneyOutcome& outcome)>;

// Implemented by a driver that can ask its device what became of an operation after a restart.
class DeviceMoneySettler {
  public:
    virtual ~DeviceMoneySettler() = default;
    // Starts asking about record (open, of this device). Returns false, without calling settled,
    // when the device has no way to tell for this record; otherwise settled is called exactly once,
    // also when the device does not answer (Unknown). The driver may stop the machine's acceptance
    // and give money back as part of it; it reports what it gave back in returned.
    [[nodiscard]] virtual bool SettleDeviceMoney(const DeviceMoneyRecord& record,
                                                 DeviceMoneySettled settled) = 0;
};
