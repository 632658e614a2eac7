#pragma once
// Payment methods and outside payment transactions. Each table is declared once here;
// data-dictionary.md in docs/ is generated from these declarations.
#include "data/tables/record_declaration.h"

// The payment method code of cash.
inline constexpr int kCashMethod = 1;

// paymentmethod: The payment methods. The alias `paymethod` is another table.
#define PAYMENT_METHOD_RECORD_FIELDS(F)                                                                    \
    F(code, 'N', 6, 0, kKey, kNoRelation,                                                                  \
      "0 to 99: 0 on account, 1 cash; a deleted record 100000 marks an imported table")                    \
    F(name, 'C', 30, 0, kData, kNoRelation, "name")                                                        \
    F(parent, 'N', 6, 0, kData, Refers("paymentmethod", "code"),                                           \
      "the method under which it is offered; its own code means none")                                     \
    F(rate, 'N', 10, 6, kData, kNoRelation, "base-currency value of one unit; 0 counts as 1")              \
    F(sigla, 'C', 2, 0, kData, kNoRelation,                                                                \
      "two-letter abbreviation; never the third field of an import packet, where that name marks another " \
      "table")                                                                                             \
    F(forpay, 'L', 1, 0, kData, kNoRelation, "offered for payment")                                        \
    F(change, 'L', 1, 0, kData, kNoRelation, "gives change; written by the start-up conversion only")      \
    F(autopay, 'L', 1, 0, kData, kNoRelation, "charged through a card terminal or payment plug-in")        \
    F(psymbol, 'C', 1, 0, kData, kNoRelation, "picture of its top-level button, A to L; @ shows the name") \
    F(icon, 'N', 6, 0, kData, kNoRelation,                                                                 \
      "picture of its button as a sub-method, 1 to 12; any other value is a colour word")                  \
    F(deleted, 'L', 1, 0, kData, kNoRelation, "deleted")                                                   \
    F(unused1, 'C', 1, 0, kData, kNoRelation, "unused")                                                    \
    F(unused2, 'C', 1, 0, kData, kNoRelation, "unused")                                                    \
    F(unused3, 'C', 1, 0, kData, kNoRelation, "unused")                                                    \
    F(unused4, 'C', 1, 0, kData, kNoRelation, "unused")                                                    \
    F(unused5, 'C', 1, 0, kData, kNoRelation, "unused")                                                    \
    F(unused6, 'C', 1, 0, kData, kNoRelation, "unused")
ORVANTO_RECORD(PaymentMethodRecord, "paymentmethod", PAYMENT_METHOD_RECORD_FIELDS)
#undef PAYMENT_METHOD_RECORD_FIELDS

// celupaytrans: Wallet and `QPS` transactions (`CelupayTransaction`).
#define CELUPAY_TRANSACTION_FIELDS(F)                                                                       \
    F(code, 'N', 9, 0, kKey, kNoRelation, "highest code plus 1")                                            \
    F(ext_email, 'C', 20, 0, kData, kNoRelation, "as sent by the wallet service")                           \
    F(ext_invoiceid, 'N', 10, 0, kData, kNoRelation, "the bill's reference, -1 for none")                   \
    F(mb_ref, 'C', 20, 0, kData, kNoRelation, "as sent by the wallet service")                              \
    F(operation_id, 'C', 40, 0, kData, kNoRelation, "the service's identifier of the payment")              \
    F(event, 'C', 20, 0, kData, kNoRelation, "as sent by the wallet service")                               \
    F(currency, 'C', 10, 0, kData, kNoRelation, "currency text")                                            \
    F(ext_customerid, 'C', 20, 0, kData, kNoRelation, "as sent by the wallet service")                      \
    F(amount, 'M', 10, 4, kData, kNoRelation, "amount paid")                                                \
    F(operation_status, 'C', 20, 0, kData, kNoRelation, "as sent by the wallet service")                    \
    F(user, 'C', 20, 0, kData, kNoRelation, "as sent by the wallet service")                                \
    F(method, 'C', 10, 0, kData, kNoRelation, "name of the payment plug-in, \"__QPS__\" or \"__QPSDND__\"") \
    F(status, 'N', 2, 0, kData, kNoRelation,                                                                \
      "0 being verified, 1 to be taken by the sale, 2 failed, 3 verified without a bill, 4 `QPS` document " \
      "identifier, 5 `QPS` payment on demand")                                                              \
    F(process, 'N', 9, 0, kData, kNoRelation, "the bill's process number, 0 when unknown")                  \
    F(date, 'D', 10, 0, kData, kNoRelation, "business day")                                                 \
    F(time, 'C', 5, 0, kData, kNoRelation, "time of day")                                                   \
    F(external_trans_id, 'C', 40, 0, kData, kNoRelation, "`QPS` document identifier")                       \
    F(pay_method_code, 'N', 6, 0, kData, Refers("paymentmethod", "code"),                                   \
      "0 leaves the choice to the plug-in's file; also called `paymethod_code`")                            \
    F(external_operation_id, 'C', 40, 0, kData, kNoRelation, "`QPS` operation reference")                   \
    F(pay_method_name, 'C', 20, 0, kData, kNoRelation, "name of the payment method")
ORVANTO_RECORD(CelupayTransaction, "celupaytrans", CELUPAY_TRANSACTION_FIELDS)
#undef CELUPAY_TRANSACTION_FIELDS

// glory: The day's completed operations of a Glory cash machine.
#define GLORY_OPERATION_RECORD_FIELDS(F)                                                                     \
    F(code, 'N', 9, 0, kKey, kNoRelation, "from counter 22")                                                 \
    F(operation, 'N', 2, 0, kData, kNoRelation,                                                              \
      "`CashOperationType`: 0 sale, 1 refund, 2 inventory, 3 replenish, 4 collect, 5 collect all, 9 end of " \
      "day, among others")                                                                                   \
    F(value, 'M', 7, 4, kData, kNoRelation, "amount")
ORVANTO_RECORD(GloryOperationRecord, "glory", GLORY_OPERATION_RECORD_FIELDS)
#undef GLORY_OPERATION_RECORD_FIELDS
