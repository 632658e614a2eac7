/*
 * Turns a document type into the numbers and codes that other records use for it, and finds or
 * builds what identifies a single document. Types go through fixed tables and switches: the class
 * selects the till movement, and the kind decides whether the type is fiscal. The look-ups by
 * process prefer stored records and fall back to values made from the header or to a default
 * movement. The last two functions only format text from a signature record that the caller
 * already has.
 */
#include "sales/documents/document_lookups.h"

#include <cstring>

#include "data/params/doc_series.h"
#include "data/tables/table.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/day_documents.h"
#include "foundation/text/fixed_text.h"

namespace {

// Classes of the types 2 to 24, in order.
constexpr int kClassOfType[] = {18, 17, 17, 18, 17, 17, 20, 21, 22, 23, 24, 25,
                                23, 24, 25, 21, 26, 27, 28, 17, 29, 21, 26};

Table* DayTable(const char* name) { return Table::Lookup(name); }

}  // namespace

int DocumentClass(int type) {
    // The table starts at type 2, hence the offset below: type 9 reads index 7 and gives 21. Its
    // 23 entries cover exactly the range this guard lets through, so a new type needs both an
    // entry and a higher limit.
    if (type < 2 || type > 24) return 17;
    return kClassOfType[type - 2];
}

int DocumentKind(int document_type) {
    static constexpr int kKinds[] = {1,  4,  1, 3, 0, 0,  0,  10, 11, 14, 4,
                                     15, 15, 0, 0, 0, 16, 16, 17, 18, 0,  20};
    // Indexing starts at type 1: type 13 reads index 12 and gives 15. The limit follows the
    // table's size, 22 entries, so types 23 and 24 give 0.
    if (document_type < 1 || document_type > static_cast<int>(std::size(kKinds))) return 0;
    return kKinds[document_type - 1];
}

bool IsFiscalKind(int kind) {
    switch (kind) {
        case 1:
        case 4:
        case 11:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 20:
            return true;
        default:
            return false;
    }
}

// Type 2 has kind 4 and is fiscal; type 8 has kind 10 and is not.
bool IsFiscalDocumentType(int type) { return IsFiscalKind(DocumentKind(type)); }

bool IsClientAccountClass(int document_class) {
    // A correction form is the plain class plus 100, so 118 is tested as 18. Plain classes end at
    // 29 and cannot be taken for one.
    const int base = document_class >= 100 ? document_class - 100 : document_class;
    return base == 18 || base == 24 || base == 26;
}

const char* DocumentCode(int type) {
    switch (type) {
        case 0:
            return "CM";
        case 1:
        case 3:
        case 6:
            return "VD";
        case 2:
        case 5:
        case 11:
        case 14:
            return "FT";
        case 4:
            return "CS";
        case 7:
            return "PT";
        case 8:
            return "EX";
        case 9:
            return "TD";
        case 10:
            return "FM";
        case 12:
        case 13:
        case 15:
        case 16:
            return "FS";
        case 17:
        case 18:
        case 23:
        case 24:
            return "NC";
        case 19:
            return "FD";
        case 20:
            return "ND";
        case 22:
            return "NM";
        default:
            return "?";
    }
}

String DocumentIdText(const DayDocuments& day, int process, bool manual) {
    DocHeaderRecord header;
    const bool has_header = day.fdocheader && day.fdocheader->Exists({process});
    // Get is dereferenced without a test because Exists has just found the same key.
    if (has_header) header = *day.fdocheader->Get<DocHeaderRecord>({process});
    DocSignRecord record;
    const bool has_record = day.fdochash && day.fdochash->Exists({int{kSignSalesDocument}, process});
    if (has_record) {
        record = *day.fdochash->Get<DocSignRecord>({int{kSignSalesDocument}, process});
        // A stored number of "0" gives way to the header's document number, in this local copy
        // only. Without a header the "0" stays.
        if (has_header && std::string_view(record.invoice_number) == "0")
            SetFixedText(record.invoice_number, String::Format("%d", header.doc_number).View());
    } else {
        if (!has_header) return {};
        // This record exists only in memory to feed the formatter; nothing is written to fdochash.
        record.doc_type = kSignSalesDocument;
        record.number = process;
        SetFixedText(record.invoice_type, DocumentCode(header.doc_type));
        SetFixedText(record.invoice_series, DefaultDocSeries().View());
        SetFixedText(record.invoice_number, String::Format("%d", header.doc_number).View());
    }
    return FormatSaftDocumentId(record, header.doc_type, manual);
}

CashMovement FindDocumentMovement(int process) {
    const Table* headers = DayTable(DocHeaderRecord::kTableName);
    const Table* movements = DayTable(CashMovement::kTableName);
    if (headers && movements) {
        if (const auto header = headers->Get<DocHeaderRecord>({process})) {
            const int document_class = DocumentClass(header->doc_type);
            // The two forms are numbered differently, so number and type change together. For type
            // 2, class 18, the first search is for 118 under the process, the second for 18 under
            // the header's document number.
            if (auto found = movements->GetWhere<CashMovement>(
                    {{"doc_type", document_class + 100}, {"doc_number", process}}))
                return *found;
            if (auto found = movements->GetWhere<CashMovement>(
                    {{"doc_type", document_class}, {"doc_number", header->doc_number}}))
                return *found;
        }
    }
    // Reached when a table, the header or both movements are missing. The credit entity number
    // stays 0 when no cashier is open.
    CashMovement fallback;
    fallback.doc_type = 34;
    fallback.debt_entity_type = 4;
    fallback.debt_entity_number = 0;
    fallback.credit_entity_type = 0;
    fallback.credit_entity_number = 0;
    fallback.pay_method = 1;
    // Cashiers are kept in code order, so the first open one is the lowest.
    if (const Table* cashiers = DayTable(CashierDefRecord::kTableName))
        if (auto open = cashiers->GetWhere<CashierDefRecord>({{"aberta", 1}}))
            fallback.credit_entity_number = open->codigo;
    return fallback;
}

String ManualDocumentText(const DocSignRecord& record) {
    if (record.manual_series[0] == 0 || record.manual_number != 0)
        return String::Format("%s/%d", record.manual_series, record.manual_number);
    return String::Format("%s/%d", record.original_series, record.original_number);
}

String ReferenceDocumentText(const DocSignRecord& record) {
    if (record.manual_series[0] == 0 && record.reference_series[0] == 0 && record.reference_number != 0)
        return String::Format("%s/%s%d", record.reference_series, record.manual_series,
                              record.reference_number);
    // Series and number are chosen separately: reference series "A", manual number 7 and reference
    // number 3 give "A/7".
    const char* series = record.reference_series[0] ? record.reference_series : record.manual_series;
    const int number = record.manual_number != 0 ? record.manual_number : record.reference_number;
    return String::Format("%s/%d", series, number);
}
