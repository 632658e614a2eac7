/*
 * Checks a stored sales document against the signatures of its day. CheckDocumentSignature fetches
 * the signature record and the header of the process, has Predecessor find the document before it
 * in the series, and passes that one's hash with the detail lines to VerifyDocSignRecord.
 * Predecessor uses both tables without a test, so they have to be checked first.
 */
#include "documents/chain/chain_check.h"

#include <cstddef>
#include <cstring>
#include <optional>

#include "data/catalogue/document_records.h"
#include "data/tables/table.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/day_documents.h"
#include "foundation/settings/program_settings.h"

namespace {

constexpr int kEqual = 1;

// Fields of a stored record, read in place.
int32_t IntAt(const uint8_t* bytes, size_t offset) {
    // The copy avoids an unaligned read, as a field may start at any byte of the record.
    int32_t value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

bool SameText(const uint8_t* stored, const char* text, size_t size) {
    // Comparison ends at the terminator, or at the field size when the text fills the field.
    return std::strncmp(reinterpret_cast<const char*>(stored), text, size) == 0;
}

// The signature record of the same code and series whose document has the highest number below
// doc_number; nullopt when there is none in the set. Records are compared in place: a register
// list checks every document of the day against all the others.
std::optional<DocSignRecord> Predecessor(const DayDocuments& set, const DocSignRecord& record,
                                         int doc_number) {
    const uint8_t* best = nullptr;
    int best_number = 0;
    for (const RecordRef& ref : set.fdochash->Records()) {
        const uint8_t* other = ref.Bytes();
        const int32_t process = IntAt(other, offsetof(DocSignRecord, number));
        if (IntAt(other, offsetof(DocSignRecord, doc_type)) != kSignSalesDocument || process == record.number)
            continue;
        if (!SameText(other + offsetof(DocSignRecord, invoice_type), record.invoice_type,
                      sizeof record.invoice_type) ||
            !SameText(other + offsetof(DocSignRecord, invoice_series), record.invoice_series,
                      sizeof record.invoice_series)) {
            continue;
        }
        const uint8_t* header = set.fdocheader->FindByCode(process);
        // Without a header there is no number to rank the document by, so it cannot be the
        // predecessor.
        if (!header) continue;
        const int number = IntAt(header, offsetof(DocHeaderRecord, doc_number));
        if (number >= doc_number) continue;
        // Gaps in the numbering are allowed: for document 12 among 7, 10 and 15, the result is 10.
        if (!best || number > best_number) {
            best = ref.Bytes();
            best_number = number;
        }
    }
    return Table::CopyAs<DocSignRecord>(best);
}

}  // namespace

bool CheckDocumentSignature(int process, const DayDocuments& set) {
    if (!(CountryFlags & kChainWithLinesDigest)) return true;
    if (!set.fdochash || !set.fdocheader) return false;
    const std::optional<DocSignRecord> record =
        set.fdochash->Get<DocSignRecord>({static_cast<int>(kSignSalesDocument), process});
    const std::optional<DocHeaderRecord> header = set.fdocheader->GetByCode<DocHeaderRecord>(process);
    if (!record || !header) return false;

    // Without a detail table the document is checked as one with no lines, against an empty table
    // of the same fields.
    const Table details = set.fdocdetail
                              ? set.fdocdetail->FilterInt("process", kEqual, process)
                              : Table(TableDef(DocDetailRecord::kTableName, FieldsOf<DocDetailRecord>()));
    const std::optional<DocSignRecord> previous = Predecessor(set, *record, header->doc_number);
    if (!previous) return VerifyDocSignRecord(*record, header->doc_type, "", details, true);
    return VerifyDocSignRecord(*record, header->doc_type, previous->hash, details);
}
