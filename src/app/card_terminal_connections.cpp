#include "app/card_terminal_connections.h"

#include <string_view>

#include "foundation/core/error_types.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "integrations/epay/epay_senders.h"
#include "sales/credit/credit_note.h"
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
        if (!EpayAutoRefund(original_date, "", amount, &extras) &&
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
}
