#include "app/card_terminal_connections.h"

#include <string_view>

#include "api/requests/table_payment.h"
#include "foundation/codepage/code_pages.h"
#include "foundation/core/error_types.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "integrations/epay/epay_senders.h"
#include "sales/credit/credit_note.h"
#include "sales/payment/device_money_recovery.h"
#include "sales/payment/payment_set.h"
#include "sales/payment/payment_steps.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"

void ConnectCardTerminals() {
    AddPaymentStep(
        PaymentStepKind::CardTerminal, "card terminal",
        [](Mesa& document, PaymentSet& payments) {
            return ElectronicPaymentStep(document, payments) ? PaymentStepResult::Passed
                                                             : PaymentStepResult::Failed;
        },
        [] { UndoElectronicPayments(); });
    SetCreditCardRefund([](int method, DayNumber original_date, double amount, const XmlNode& extras) {
        // A refund whose outcome is unknown is asked of the operator instead.
        if (EpayAutoRefund(original_date, "", amount, &extras, method) == CardRefundResult::NotRefunded &&
            FindPaymentTerminal(DayOperationClasses(), "AUTO_REFUND").terminal)
            QueueError(ErrorType::Devices,
                       TranslateFormat("Card refund of %s not completed. (Need to do it manually)",
                                       FormatMoney(amount).CStr())
                           .CStr());
    });
    SetClosedSaleNotice([](const Mesa& document, const PaymentSet& payments) {
        StartCustomerSurvey(static_cast<int>(document.header.process), document.header.doc_date,
                            std::string_view(document.header.closing_hour), document.header.total,
                            PaysAutomatically(payments));
    });
    AddTerminalMenuEntries();
    // A card payment approved for a sale that moved on without it goes back to the card.
    SetDeviceMoneyHandBack(DeviceMoneyKind::CardPayment, [](const DeviceMoneyRecord& record) {
        const int64_t of_day = ((record.time % 86400) + 86400) % 86400;
        const String time = String::Format("%02d:%02d:%02d", static_cast<int>(of_day / 3600),
                                           static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60));
        return RefundThroughTerminal(record, UnixToDay(record.time), time.View(), true) ==
               CardRefundResult::Refunded;
    });
    // Money a device took for a table that is as it was is booked as the hand-held's repeat of that
    // payment would book it: under its transaction identifier, by the table's employee, at the
    // device's terminal. The card terminal or cash machine is not asked again.
    SetDeviceMoneyBook([](const DeviceMoneyRecord& record) {
        Mesa* table = FindMesa(record.table);
        if (!table) return DeviceMoneyBookResult::NotBooked;
        // This terminal has the table open itself (a screen or a call waiting on it): later.
        if (table->LockHeld()) return DeviceMoneyBookResult::TableBusy;
        const RequestPayment paid[] = {{record.method, record.amount}};
        const String id = ConvertCodePage(record.transaction.View(), kProgramCodePage, kUtf8CodePage);
        switch (PayTableByRequest(*table, static_cast<int>(table->header.opening_emp), paid, id.View(),
                                  record.terminal)) {
            case RequestFault::Ok:
                return DeviceMoneyBookResult::Booked;
            case RequestFault::TableInUse:
                return DeviceMoneyBookResult::TableBusy;
            default:
                return DeviceMoneyBookResult::NotBooked;
        }
    });
}
