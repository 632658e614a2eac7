/*
 * Rebuilds the document archive of one day from the records in its tables. Each document is loaded
 * again, laid out into a print job instead of being printed, and added to a temporary binary
 * archive under a key made from its header. When all are in, the binary file is exported as the
 * day's text archive and deleted. If the export commits and a parameter asks for it, the text file
 * is also copied to the modem folder.
 */
#include "closing/archives/day_archive_rebuild.h"

#include <cmath>
#include <optional>
#include <vector>

#include "closing/reports/report_money.h"
#include "data/catalogue/document_records.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "documents/archive/document_archive.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/day_documents.h"
#include "documents/jobs/print_job.h"
#include "foundation/files/directory.h"
#include "foundation/files/file_replacement.h"
#include "foundation/log/log.h"
#include "foundation/scheduler/scheduler.h"
#include "foundation/settings/program_settings.h"
#include "sales/printing/document_printing.h"
#include "sales/registers/day_document_loading.h"
#include "sales/tables/mesa.h"

namespace {

// Types that registration archives; no other reaches a day's archive.
bool IsArchivedType(int type) { return type != 0 && type != 4 && type != 7 && type != 21; }

// Expects the type after ArchivedTypeOf. A reprinted invoice, type 5, arrives as 2 and gets kind
// 2; passed in unmapped it would fall to the default, 1.
int PrintKindOfType(int type) {
    switch (type) {
        case 17:
        case 18:
        case 20:
        case 22:
            return 10;
        case 10:
        case 19:
            return 11;
        case 2:
            return 2;
        default:
            return 1;
    }
}

// The sale ticket is archived as a cash sale, the reprinted invoice as the invoice.
int ArchivedTypeOf(int type) { return type == 3 ? 1 : type == 5 ? 2 : type; }

}  // namespace

void RebuildDayArchive(DayNumber day, const String& folder) {
    Log(LogCategory::Debug, 3, "Rebuild document archive for day %s", FormatDate(day).CStr());
    DayDocuments set;
    set.OpenDay(day);
    // Headers, lines and footers must all be present and hold records. Leaving here, before the
    // first deletion, keeps a text archive that already exists for the day.
    if (!set.fdocheader || !set.fdocdetail || !set.fdocfooter || set.fdocheader->IsEmpty() ||
        set.fdocdetail->IsEmpty() || set.fdocfooter->IsEmpty()) {
        Log(LogCategory::Debug, 3, "There are no records for the given day");
        return;
    }
    const int zone = GetStoreZone();
    const String day_text = FormatDateYYMMDD(day);
    // With 240305 as the day text and zone 1 the name is temp\archive2403050.001. A leftover of
    // that name is deleted first, since documents are added to the file one by one.
    const String binary = String::Format("temp\\archive%s0.%03d", day_text.CStr(), zone);
    (void)DeleteFile(binary.CStr());
    // Called after each deletion of the binary file, so that a size remembered for the old file is
    // not applied to a new one.
    ForgetArchiveSize();
    Log(LogCategory::Debug, 3, "Generating archive(bin) %s", binary.CStr());

    // The headers are copied out first because the loop below reads the same set of tables and
    // lets other tasks run. A row that cannot be read is left out.
    std::vector<DocHeaderRecord> headers;
    for (int i = 0; i < set.fdocheader->Count(); ++i)
        if (std::optional<DocHeaderRecord> header = set.fdocheader->GetAt<DocHeaderRecord>(i))
            headers.push_back(*header);

    BeginTransaction();
    for (const DocHeaderRecord& header : headers) {
        QuickScheduler();
        if (!IsArchivedType(header.doc_type)) continue;
        Mesa mesa;
        std::vector<PaymentLine> payments;
        // A document that fails to load is skipped and the rest of the day goes on.
        if (!LoadDocument(set, mesa, header.process, &payments)) continue;
        const int type = ArchivedTypeOf(header.doc_type);
        // Tests the header's own type, because type has already become 1 for a sale ticket. The
        // tax number travels as the reference of the first payment, hence the check for an empty
        // list.
        if (header.doc_type == 3 && !payments.empty()) {
            if (const std::optional<String> tax_number = CashierMovementTaxNumber(header, set))
                payments.front().SetReference(tax_number->View());
        }
        std::optional<DocSignRecord> record;
        if (set.fdochash)
            record = set.fdochash->Get<DocSignRecord>({int32_t(kSignSalesDocument), header.process});
        // Change is the sum of the payments whose sign is opposite to the total's. A total of
        // 12.50 paid with 20.00 and -7.50 gives 7.50; for a total of -5.00, payments of -10.00 and
        // 5.00 give 5.00.
        double change = 0;
        for (const PaymentLine& payment : payments)
            if ((payment.value < 0) != (header.total < 0)) change += std::fabs(payment.value);

        PrintJob job;
        DocumentPrintRequest request;
        request.print_kind = PrintKindOfType(type);
        request.document_type = type;
        request.counter.number = header.doc_number;
        request.counter.series = record ? SeriesOfSignRecord(*record) : String();
        request.closing_employee = header.closing_emp;
        request.client = header.client_code;
        request.change = change;
        request.payments = payments;
        request.flags = kPrintLayoutOnly;
        request.target = &job;
        if (record && (CountryFlags & (kCertifiedDocuments | kChainWithLinesDigest)))
            request.signature = &*record;
        PrintTableDocument(mesa, request);

        static constexpr char kLetters[] = "0VFVCFVPXRMVFVVFVRRVR";
        ArchiveKey key;
        // The table covers types 0 to 20, so type 1 gives V and type 2 gives F. Type 22 is
        // archived too but lies past the table, and gets 0.
        key.letter = type <= 20 ? kLetters[type] : 0;
        key.number = static_cast<uint32_t>(header.doc_number);
        key.process = static_cast<uint32_t>(header.process);
        key.type_index = static_cast<uint8_t>(type);
        ArchiveDocument(job, key, false, binary.CStr());
    }
    EndTransaction();

    // A given folder replaces just the directory; the file name is built the same way in both
    // cases.
    const String text = folder.IsEmpty()
                            ? String::Format("files\\export\\f%s0.%03d", day_text.CStr(), zone)
                            : String::Format("%s\\f%s0.%03d", folder.CStr(), day_text.CStr(), zone);
    (void)DeleteFile(text.CStr());
    Log(LogCategory::Debug, 3, "Generating archive(text) %s", text.CStr());
    // The parameter is read after a committed export, so a failed one leaves the modem folder as
    // it was. A failed copy is logged and does not undo the export.
    if (ExportDocumentArchive(binary.CStr(), text.CStr(), day, &set) == ExportResult::Committed &&
        GetParamInt("EXPRT8", 0) != 0) {
        const String modem = String::Format("files\\modem\\f%s0.%03d", day_text.CStr(), zone);
        if (!CopyFile(text.CStr(), modem.CStr())) Log(LogCategory::Debug, 1, "Can't copy %s", text.CStr());
    }
    (void)DeleteFile(binary.CStr());
    ForgetArchiveSize();
}
