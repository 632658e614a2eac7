// The bill of an open table and the subtotal print.
#include <cstring>
#include <memory>

#include "cashday/day/working_days.h"
#include "data/access/access_checks.h"
#include "data/catalogue/catalogue.h"
#include "data/catalogue/local_records.h"
#include "data/journal/journal.h"
#include "data/params/doc_series.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "documents/chain/doc_sign.h"
#include "documents/templates/field_codes.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "sales/documents/document_types.h"
#include "sales/printing/document_printing.h"
#include "sales/tables/mesa.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr int kReprintSubtotal = 325;  // access operation
constexpr int kBillCounter = 31;
constexpr int kSignedBillCounter = 12;
constexpr int kManualDocumentsArea = 46;
constexpr int kRecoveredDocumentsArea = 55;

// Each item's tax rate at the table's local and price without tax; the warehouse is the main one.
void PrepareBillPrices(Mesa& table) {
    // Writes into the table's own items, so the rates and prices set here are what the lines
    // table, the signature and the print read afterwards. An item at 12.30 with a rate of 23 gets
    // 12.30 / 1.23 = 10.00 before tax.
    table.lines.ForEachItem([&](LineItem& item) {
        item.tax = table.ArticleTaxRate(item.product_code);
        item.price_before_tax = item.base_price / (1 + item.tax * 0.01);
        item.warehouse_code = 1;
    });
}

// Copies just what the request knows. The caller still has to set the counter and, for a signed
// bill, the signature and the pending queue.
DocumentPrintRequest BillPrint(const BillRequest& request) {
    DocumentPrintRequest print;
    print.print_kind = kPrintBill;
    print.document_type = kDocNone;
    print.closing_employee = request.employee;
    print.origin = request.origin;
    print.client = request.client;
    print.first_payment_method = request.payment_method;
    print.change = request.change;
    print.payments = request.payments;
    print.terminal = request.terminal;
    return print;
}

// A table of the layout of the document's lines, numbered from 0.
Table BillLinesTable(const Mesa& table) {
    Table details;
    if (const CatalogueTable* model = FindCatalogueTable(DocDetailRecord::kTableName))
        details = Table(model->Definition());
    int sequence = 0;
    table.lines.ForEachItem([&](const LineItem& item) {
        DocDetailRecord record = item.Detail();
        record.seq_number = sequence++;
        (void)details.Put(&record, false);
    });
    return details;
}

// The certified bill: a numbered and signed table consultation, stored with its lines.
BillResult IssueSignedBill(Mesa& table, const BillRequest& request) {
    // The refusals come before any counter is asked for, so a bill that is turned down uses up no
    // number.
    if (table.employee_consumption) return BillResult::NotPrinted;
    int local = table.state.local_code;
    if (GetAreaParam(local, kManualDocumentsArea, 0) || GetAreaParam(local, kRecoveredDocumentsArea, 0))
        return BillResult::NotPrinted;
    if (!ConfirmCashierDate(1, 5) || !ConfirmClockAfterLastDocument()) return BillResult::DatesRefused;

    Table details = BillLinesTable(table);
    // A copy, so that the issue date and hour set for signing do not reach the table's header.
    DocHeaderRecord header = table.header;
    header.doc_date = CurrentBusinessDay();
    DayAndTime now = CurrentDayAndTime();
    std::snprintf(header.closing_hour, sizeof header.closing_hour, "%02d:%02d", now.time.hours,
                  now.time.minutes);
    String series = FormatDocSeries(request.employee, local, GetStoreZone());
    DocSignSource source;
    // The source holds pointers to these locals, which must stay alive until the record is built.
    source.header = &header;
    source.lines = &details;
    source.seconds = now.time.seconds;
    source.series = series.View();
    DocSignRecord record = BuildDocSignRecord(source);

    // The number and signature come from the master before anything is written, so that the
    // transaction never waits for a counter.
    CounterReply reply = GetCounter(kSignedBillCounter, 1, &record, series.View());
    SetDocSignNumber(record, reply.number);
    std::snprintf(record.hash, sizeof record.hash, "%s", reply.signature.CStr());
    // With a series mask the printed number comes from the process counter and differs from the
    // signed one; without it both are the same number.
    int consultation = HasDocSeriesMask() ? GetCounterNumber(kProcessCounter, 1) : reply.number;

    // Collects the deliveries while the transaction is open. SendAll runs after EndTransaction, so
    // no paper leaves for a bill whose records are not yet written.
    PendingPrints prints;
    BeginTransaction();
    table.lines.ForEachLine([&](OrderLine& line) { line.AddSubnumber(static_cast<uint32_t>(consultation)); });
    if (request.second_lines)
        request.second_lines->ForEachLine(
            [&](OrderLine& line) { line.AddSubnumber(static_cast<uint32_t>(consultation)); });

    DocumentPrintRequest print = BillPrint(request);
    print.counter = reply;
    // The print keeps the reply's series but shows the consultation number, the same one just
    // added to the lines.
    print.counter.number = consultation;
    record.doc_type = kSignBill;
    record.number = consultation;
    // The print reads the hash and dates through this pointer, because the record is not in its
    // table until after the printing below.
    print.signature = &record;
    print.pending = &prints;
    PrintTableDocument(table, print);

    if (Table* hashes = Table::Lookup(DocSignRecord::kTableName)) (void)hashes->Put(&record, true);
    if (Table* subdetails = Table::Lookup(SubDetailRecord::kTableName)) {
        int line_number = 0;
        table.lines.ForEachItem([&](const LineItem& item) {
            SubDetailRecord sub;
            // Clears the fields not set below, and the padding, since the whole record is stored.
            std::memset(static_cast<void*>(&sub), 0, sizeof sub);
            sub.number = consultation;
            // Stored lines count from 1, while the lines table built for signing counts from 0.
            sub.line = ++line_number;
            sub.product_code = item.product_code;
            sub.qnt = item.qnt;
            sub.net_value = item.NetValue();
            (void)subdetails->Put(&sub, true);
        });
    }
    EndTransaction();
    prints.SendAll();
    return BillResult::Printed;
}

}  // namespace

BillResult IssueBill(Mesa& table, const BillRequest& request) {
    // A table whose subtotal was already printed counts as a reprint even when the request does
    // not say so.
    bool reprint = request.reprint || table.state.subtotal_printed;
    if (reprint && !EmployeeMayDo(request.employee, kReprintSubtotal)) {
        (void)ErrorBox(ErrorType::Access, Translate("Subtotal cannot be reprinted"));
        return BillResult::ReprintRefused;
    }
    // Must precede the signed path, which copies the items' rates and prices into the lines it
    // signs.
    PrepareBillPrices(table);
    if (CountryFlags & kCertifiedDocuments) return IssueSignedBill(table, request);

    DocumentPrintRequest print = BillPrint(request);
    print.counter =
        GetDocumentCounter(kBillCounter, 1, request.employee, table.state.local_code, GetStoreZone());
    PrintTableDocument(table, print);
    return BillResult::Printed;
}

void Mesa::PrintSubtotal(int employee, bool skip_loyalty, int origin) {
    bool certified = (CountryFlags & kCertifiedDocuments) != 0;
    if (!state.is_open) return;
    // A certified bill is not issued for a negative total; the margin lets a rounding remainder
    // such as -0.0000001 pass as zero.
    if (certified && header.total < -1e-6) return;

    bool locked_here = false;
    // A certified bill adds a subnumber to the lines at every print, so it takes the lock even
    // when the subtotal was printed before.
    if ((!state.subtotal_printed || certified) && !LockHeld()) {
        if (RetryLockWhileShort() != TableLockResult::Held) {
            QueueError(ErrorType::Share, Translate("Table being used by another terminal."));
            return;
        }
        // Remembers who took the lock: one that was already held on entry stays held on return.
        locked_here = true;
    }

    if (LoyaltyStepWithRetry(skip_loyalty)) {
        RefreshPrintDateTime();
        // The withholding line is kept off the bill and owned here meanwhile; it must go back into
        // the lines on every result, printed or not.
        std::unique_ptr<OrderLine> withholding = lines.TakeWithholding();
        BillRequest bill;
        bill.employee = employee;
        bill.origin = origin;
        bill.client = header.client_code;
        bill.payment_method = DefaultPaymentMethod();
        bill.terminal = ThisTerminal.number;
        // A refused or failed bill leaves the flag as it was, so the next attempt is not taken for
        // a reprint on its account.
        if (IssueBill(*this, bill) == BillResult::Printed) state.subtotal_printed = 1;
        if (withholding) {
            (void)lines.Append(std::move(withholding));
            lines.Recalculate();
        }
        // Printing recalculated the header total without the withholding line, so it is worked out
        // again once the line is back.
        RecalcTotal();
    }
    if (locked_here) Unlock(true);
}
