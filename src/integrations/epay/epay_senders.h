#pragma once
// The senders of card-payment command documents: the sale's card payment, the refund of an
// original document's card payment, the day operations of the terminals, and the operator menus.
// Each finds the payment device of this terminal among the running devices, hands it one command
// document and waits in the "Processing electronic payment" window until the device answers; the
// devices guarantee one answer for every command, so the wait ends.
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/text/string.h"
#include "foundation/time/calendar.h"
#include "foundation/trees/xml_node.h"
#include "sales/payment/device_money.h"

class EpayTerminal;
class Mesa;
class PaymentSet;

// The next command.id of the program (taken, then incremented).
int NextEpayCommandId();

// The device classes (high 16 bits of the instance id) that take the sale's card payment, in the
// order they are tried for every instance number, and those that take the day operations and
// automatic refunds.
std::span<const uint32_t> SalePaymentClasses();
std::span<const uint32_t> DayOperationClasses();

struct FoundTerminal {
    EpayTerminal* terminal = nullptr;
    uint32_t instance_id = 0;
};
// The first running device of these classes (instance numbers 1 to 99, each through the classes)
// that is configured for this terminal and whose setting key is not 0 (no key: any).
FoundTerminal FindPaymentTerminal(std::span<const uint32_t> classes, const char* key = nullptr);

struct EpayAnswer {
    bool answered = false;  // false: the device went away before it answered
    bool success = false;
    double paid = 0;
    bool paid_given = false;
    String reason;
};
// Hands the document to the device and waits for its reply. With may_cancel the window offers
// Cancel, which cancels the command (its outcome then shows on the screen).
EpayAnswer SendEpayCommand(const FoundTerminal& found, const XmlNode& command, bool may_cancel);

// A command document for name ("epay", "epay_open", ...) with header, command and an empty data node.
XmlNode NewEpayCommand(const char* name, int id);

// The sale's card payment: every payment line of an autopay method goes to the terminal. False
// when one was not paid (its reason was shown); lines charged before it are refunded.
[[nodiscard]] bool ElectronicPaymentStep(Mesa& document, PaymentSet& payments);
// Refunds what the last ElectronicPaymentStep charged, because a later step of the same close
// failed: through the terminal where it takes refunds, else a queued error naming method and amount.
void UndoElectronicPayments();

enum class [[nodiscard]] CardRefundResult : uint8_t{
    Refunded,     // made; its record is closed, with the payment it gave back
    NotRefunded,  // refused, or no terminal here takes refunds
    Unknown,      // the terminal did not answer, or another refund of the same money is unsettled:
                  // the refund's record stays open for the operator to answer
};
// Refunds the card payment of that device-money record through its terminal when the terminal's
// class takes refunds. The refund is recorded before the terminal is asked and gives back that
// record's money; it is not sent while another refund of the same payment is unsettled.
// unattended marks the refund as made with nobody at the till.
CardRefundResult RefundThroughTerminal(const DeviceMoneyRecord& payment, DayNumber date,
                                       std::string_view time, bool unattended);
// A day operation ("epay_open", "epay_close", "epay_refund") on that device; true when it succeeded.
[[nodiscard]] bool EpayDayOperation(const FoundTerminal& found, const char* name, DayNumber original_date,
                                    std::string_view original_time, double original_amount,
                                    const XmlNode* extras);
// Refunds an original document's card payment (by method) through the terminal set for automatic
// refunds, recorded before the terminal is asked; NotRefunded when there is none or it refused.
CardRefundResult EpayAutoRefund(DayNumber date, std::string_view time, double amount, const XmlNode* extras,
                                int method = 0);
// Starts the card terminal's customer survey of a closed sale when surveys are on (typed parameter
// SVON): the terminal of the day operations gets an "epay_survey" document with the survey id
// (SVID), its time-out (SVTT) and the sale's process, amount, day and time. Nothing waits for it.
void StartCustomerSurvey(int process, DayNumber day, std::string_view time, double total, bool autopay);
// Whether any payment line above 1e-6 uses a method charged through a payment device (autopay).
[[nodiscard]] bool PaysAutomatically(const PaymentSet& payments);
// Closes the day of every terminal set to close automatically.
void SendCloseTPADevices();
// The loyalty rules of a command document for a card's BIN: true when the card may be used.
[[nodiscard]] bool CheckPrivateLabelRule(const XmlNode& command, std::string_view bin);
// Opens the operator menu of this terminal's first device of the class; "Device not found" when
// there is none.
void OpenTerminalMenu(uint32_t device_class);
// Makes the "internal(...)" plug-in entries that open the terminals' operator menus.
void AddTerminalMenuEntries();
