/*
 * Builds the printed report of the registers as one PrintJob: template header, titles, the filters
 * in force, a row per document grouped by series, and the total. Rows come from the entries
 * already in the list box, whose codes lead back to the headers in the day's table, so the report
 * follows the list's contents and order. The mode can add each document's printed layout, its
 * payments or both under its row; for this the document is loaded into a temporary Mesa.
 * PrintRegisterListing builds the same job and sends it to a printer.
 */
#include "sales/registers/register_listing.h"

#include <vector>

#include "data/catalogue/payment_records.h"
#include "data/site/company.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/doc_template.h"
#include "documents/templates/document_context.h"
#include "documents/templates/field_codes.h"
#include "documents/templates/template_printing.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "sales/documents/document_types.h"
#include "sales/pricing/prices.h"
#include "sales/printing/document_printing.h"
#include "sales/registers/day_document_loading.h"
#include "sales/registers/register_list.h"
#include "sales/tables/mesa.h"
#include "ui/components/list_box.h"

namespace {

// The listing opens with the header of the reports' template.
constexpr int kListingTemplateType = 6;

DocumentContext ListingContext(DayNumber day) {
    // The clock is refreshed once and then read for all the fields, so they belong to one moment.
    // At 14:05:30 time_of_day_seconds is 50400 + 300 + 30 = 50730. The business day is that of the
    // listed documents and may differ from the clock's date.
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    DocumentContext context;
    context.seconds = clock.seconds;
    context.minutes = clock.minutes;
    context.hours = clock.hours;
    context.day = clock.day;
    context.month = clock.month;
    context.year = clock.year;
    context.time_of_day_seconds = clock.hours * 3600 + clock.minutes * 60 + clock.seconds;
    context.terminal = ThisTerminal.number;
    context.business_day = day;
    return context;
}

// Gives an empty series when the sign table or the document's record in it is missing; such
// documents form one group, printed without a heading.
String SeriesOf(const DayDocuments& day, int process) {
    if (day.fdochash) {
        if (const auto record = day.fdochash->Get<DocSignRecord>({1, process}))
            return SeriesOfSignRecord(*record);
    }
    return String();
}

String MethodName(int method) {
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    const auto record = methods ? methods->GetByCode<PaymentMethodRecord>(method) : std::nullopt;
    // An unknown method leaves the name column blank; its number is still printed.
    return record ? String(record->name) : String();
}

void PrintFilters(PrintJob& job, const RegisterFilters& filters, std::string_view employee_name,
                  std::string_view local_name) {
    // The comparison with a default-built RegisterFilters decides what is worth printing. With
    // first_hour 8 and last_hour left at 24 the line reads from 8:00 to 24:00, both ends printed
    // although one was changed. With nothing changed, not even the closing blank line appears.
    const RegisterFilters defaults;
    bool any = false;
    auto line = [&](const String& text) {
        job.AddLine(text.View());
        any = true;
    };
    if (filters.employee != defaults.employee)
        line(String::Format(Translate("Employee: %s"), String(employee_name).CStr()));
    if (filters.first_table != defaults.first_table || filters.last_table != defaults.last_table)
        line(String::Format(Translate("Tables: %d a %d"), filters.first_table, filters.last_table));
    if (filters.first_hour != defaults.first_hour || filters.last_hour != defaults.last_hour)
        line(String::Format(Translate("Hours: %d:00 a %d:00"), filters.first_hour, filters.last_hour));
    if (filters.first_doc != defaults.first_doc || filters.last_doc != defaults.last_doc)
        line(String::Format(Translate("Documents: %d a %d"), filters.first_doc, filters.last_doc));
    if (filters.local != defaults.local)
        line(String::Format(Translate("Local: %s"), String(local_name).CStr()));
    if (any) job.AddLine("");
}

int DetailPrintKind(int type) {
    if (type == kDocInvoice || type == kDocInvoice5) return kPrintInvoiceForm;
    if (IsCreditDocument(type)) return kPrintBill;
    return kPrintDocument;
}

void PrintDetails(PrintJob& job, const DayDocuments& day, const DocHeaderRecord& header, int mode) {
    Mesa mesa(header.table_id, header.local, true);
    std::vector<PaymentLine> payments;
    // A document that cannot be loaded keeps its summary row and just gets no details.
    if (!LoadDocument(day, mesa, header.process, &payments)) return;
    // The mode is a set of bits, so movements and payments are tested apart and may both be
    // printed, in this order.
    if ((mode & kListingMovements) != 0) {
        if (const auto tax_number = CashierMovementTaxNumber(header, day);
            tax_number && !tax_number->IsEmpty()) {
            job.AddLine(String::Format(Translate("FN: %s %s\afiscal number"), tax_number->CStr(), "").View());
            // The first payment's text is printed only under a tax number, and only when there is
            // a payment to read it from.
            if (!payments.empty() && payments.front().text[0] != 0)
                job.AddLine(String::Format("    %s", payments.front().text).View());
        }
        DocumentPrintRequest request;
        request.print_kind = DetailPrintKind(header.doc_type);
        request.document_type = header.doc_type;
        request.counter.number = header.doc_number;
        request.counter.series = SeriesOf(day, header.process);
        request.closing_employee = header.closing_emp;
        request.client = header.client_code;
        request.payments = payments;
        // The listing's own job is the target, so the document's layout lands between the summary
        // rows.
        request.target = &job;
        request.flags = kPrintLayoutOnly;
        PrintTableDocument(mesa, request);
    }
    if ((mode & kListingPayments) != 0) {
        for (const PaymentLine& payment : payments) {
            // The payments of a cancelled document are listed with the sign turned: a stored 12.5
            // is shown as -12.5.
            const double value = header.canceled != 0 ? -payment.value : payment.value;
            job.AddLine(String::Format("%2d %-20s %16s", payment.method, MethodName(payment.method).CStr(),
                                       FormatMoney(value).CStr())
                            .View());
        }
    }
}

}  // namespace

String RegisterTypeLabel(int doc_type, bool cancelled) {
    char letter = 'V';
    // Cancellation is tested first and hides the type: a cancelled type 2 gets D, not F. The later
    // branches run from the named types to V, which is what remains for the others, such as type
    // 1.
    if (cancelled) {
        letter = IsCreditDocument(doc_type) ? 'Z' : 'D';
    } else if (doc_type == 2 || doc_type == 5 || doc_type == 12 || doc_type == 15) {
        letter = 'F';
    } else if (doc_type == 8) {
        letter = 'X';
    } else if (IsCreditDocument(doc_type)) {
        letter = 'R';
    } else if (doc_type == 10 || doc_type == 19) {
        letter = 'M';
    } else if (doc_type == 0) {
        letter = 'E';
    }
    String label;
    switch (letter) {
        case 'D':
            label = "DBT ";
            break;
        case 'F':
            label = Translate("Inv.\aLEN 4");
            break;
        case 'X':
            label = "EXT ";
            break;
        case 'R':
        case 'Z':
            label = "TD ";
            break;
        case 'V':
            label = Translate("Rec.\aLEN 4");
            break;
        case 'E':
            label = "VOID";
            break;
        // The letter M ends here, so its label is empty unless the type has a series prefix.
        default:
            break;
    }
    // A prefix replaces the label chosen above instead of adding to it. The star comes after this,
    // so that it survives: a cancelled type with the prefix AB gives "AB *".
    if (const std::optional<String> prefix = DocumentSeriesPrefix(doc_type); prefix && !prefix->IsEmpty())
        label = String::Format("%s ", prefix->CStr());
    if (cancelled) label.Append("*");
    return label;
}

// The filters are only printed here, not applied: the rows are whatever the list holds, so the
// caller must pass the filters the list was filled with for the heading to be true.
PrintJob RegisterListingJob(const DayDocuments& day, const ListBox& list, const RegisterFilters& filters,
                            std::string_view employee_name, std::string_view local_name, int mode) {
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    AddTemplateSection(job, TemplateKey(kListingTemplateType, 0), false, ListingContext(day.Day()));
    job.AddDoubleCentredLine(Translate("RECORD REPORT\aLEN C20"));
    job.AddCentredLine(FormatDate(day.Day()).View());
    if ((CountryFlags & kCompanyLineOnListings) != 0) {
        const CompanyIdentity company = LoadCompanyIdentity();
        job.AddLine(String::Format("%s %s", company.tax_number.CStr(), company.name.CStr()).View());
    }
    PrintFilters(job, filters, employee_name, local_name);
    job.AddRule(0);
    job.AddLine(Translate("Type      Doc Tabl Emp  Hour       Value"));
    job.AddRule(0);

    std::vector<DocHeaderRecord> headers;
    for (int i = 0; i < list.Count(); ++i) {
        const int process = list.CodeFromIndex(i) - kRegisterCodeBase;
        // An entry whose process has no header in the day's table is left out of the report.
        if (const auto header =
                day.fdocheader ? day.fdocheader->Get<DocHeaderRecord>({process}) : std::nullopt)
            headers.push_back(*header);
    }
    std::vector<bool> printed(headers.size(), false);
    // Runs parallel to headers. The series are read once beforehand because the grouping below
    // compares them over and over.
    std::vector<String> series(headers.size());
    for (size_t i = 0; i < headers.size(); ++i) series[i] = SeriesOf(day, headers[i].process);

    int count = 0;
    double total = 0;
    bool any_cancelled = false;
    // Each round takes the first document not yet printed and prints all of its series with it.
    // Series A, B, A give A with rows one and three, then B with row two: groups stand in order of
    // first appearance, and rows keep the list's order.
    for (size_t first = 0; first < headers.size(); ++first) {
        if (printed[first]) continue;
        if (!series[first].IsEmpty()) job.AddLine(series[first].View());
        for (size_t i = first; i < headers.size(); ++i) {
            if (printed[i] || series[i] != series[first]) continue;
            // Set before the type is tested, so a document passed over there does not start a
            // round of its own.
            printed[i] = true;
            const DocHeaderRecord& header = headers[i];
            if (!IsListedDocumentType(header.doc_type)) continue;
            const bool cancelled = header.canceled != 0;
            String value = FormatMoney(header.total);
            if (cancelled) {
                // A cancelled value is bracketed and starred and kept out of the total, yet the
                // document is counted: one of 10 and a cancelled one of 5 make two records with a
                // total of 10.
                value = String::Format("[%s*]", value.CStr());
                any_cancelled = true;
            } else {
                total += header.total;
            }
            // Five columns hold a four-character label and its star. The blank flag in the
            // number's format keeps a space before a positive number even when it fills all eight
            // columns.
            job.AddLine(String::Format("%5s% 8d %4d %3d %5s %11s",
                                       RegisterTypeLabel(header.doc_type, cancelled).CStr(),
                                       header.doc_number, header.table_id, header.closing_emp,
                                       header.closing_hour, value.CStr())
                            .View());
            ++count;
            if (mode != kListingNoDetails) PrintDetails(job, day, header, mode);
        }
    }
    job.AddRule(0);
    job.AddLine(String::Format("%5d Records       %20s", count, FormatMoney(total).CStr()).View());
    if (any_cancelled) job.AddLine(Translate("* Canceled documents"));
    job.AddControl(PrintCode::EndDocument);
    return job;
}

void PrintRegisterListing(int printer, const DayDocuments& day, const ListBox& list,
                          const RegisterFilters& filters, std::string_view employee_name,
                          std::string_view local_name, int mode) {
    RegisterListingJob(day, list, filters, employee_name, local_name, mode).Send(printer);
}
