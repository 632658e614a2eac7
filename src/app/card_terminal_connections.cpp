#include "app/card_terminal_connections.h"

#include <string_view>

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
}
