#pragma once
// Sales document types (fdocheader `doc_type`) and print kinds, by name. The numbers are stored in the
// day tables and sent between terminals, so they never change.
#include <cstdint>

enum DocumentType : int32_t {
    kDocNone = 0,  // no document
    kDocCashSale = 1,
    kDocInvoice = 2,
    kDocSaleTicket = 3,
    kDocEmployeeConsumption = 4,
    kDocInvoice5 = 5,
    kDocCashSale6 = 6,
    kDocUnused7 = 7,
    kDocRefundLocal = 8,  // refund-local document (handled by external software)
    kDocRefund = 9,
    kDocManualInvoice = 10,
    kDocInvoiceReceipt = 11,
    kDocSimpleInvoice12 = 12,
    kDocSimpleInvoice = 13,
    kDocInvoiceReceipt14 = 14,
    kDocSimpleInvoice15 = 15,
    kDocSimpleInvoice16 = 16,
    kDocCreditNote = 17,
    kDocCreditNote18 = 18,
    kDocRecoveredInvoice = 19,
    kDocRecoveredCreditNote = 20,
    kDocUnused21 = 21,
    kDocManualCreditNote = 22,
    kDocCreditNote23 = 23,
    kDocCreditNote24 = 24,
};
inline constexpr int kHighestDocumentType = 24;

// Types 9, 17, 18, 20, 22, 23, 24: stored with negated quantities and payments.
constexpr bool IsCreditDocument(int type) {
    return type == 9 || type == 17 || type == 18 || type == 20 || type == 22 || type == 23 || type == 24;
}

// What a print of a sales document lays out (each has its template type).
enum PrintKind : int32_t {
    kPrintNothing = 0,
    kPrintDocument = 1,  // the document itself (receipt, invoice)
    kPrintInvoiceForm = 2,
    kPrintBill = 3,  // the provisional bill ("Check")
    kPrintClientValidation = 4,
    kPrintForm5 = 5,
    kPrintForm6 = 6,
    kPrintForm7 = 7,
    kPrintRefundLocal = 8,
    kPrintReturnReceipt = 9,
    kPrintCreditNote = 10,
    kPrintManualOrRecovered = 11,
};
