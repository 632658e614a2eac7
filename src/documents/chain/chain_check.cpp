#include "documents/chain/chain_check.h"

#include <cstring>
#include <optional>

#include "data/catalogue/document_records.h"
#include "data/tables/table.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/day_documents.h"
#include "foundation/settings/program_settings.h"

namespace {

constexpr int kEqual = 1;

bool SameText(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The signature record of the same code and series whose document has the highest number below
// doc_number; nullopt when there is none in the set.
std::optional<DocSignRecord> Predecessor(const DayDocuments& set, const DocSignRecord& record,
                                         int doc_number) {
    std::optional<DocSignRecord> best;
    int best_number = 0;
    for (const RecordRef& ref : set.fdochash->Records()) {
        const std::optional<DocSignRecord> other = Table::CopyAs<DocSignRecord>(ref.Bytes());
        if (other->doc_type != kSignSalesDocument || other->number == record.number) continue;
        if (!SameText(other->invoice_type, record.invoice_type) ||
            !SameText(other->invoice_series, record.invoice_series)) {
            continue;
        }
        const std::optional<DocHeaderRecord> header =
            set.fdocheader->GetByCode<DocHeaderRecord>(other->number);
        if (!header || header->doc_number >= doc_number) continue;
        if (!best || header->doc_number > best_number) {
            best = other;
            best_number = header->doc_number;
        }
    }
    return best;
}

}  // namespace

bool CheckDocumentSignature(int process, const DayDocuments& set) {
    if (!(CountryFlags & kChainWithLinesDigest)) return true;
    if (!set.fdochash || !set.fdocheader) return false;
    const std::optional<DocSignRecord> record =
        set.fdochash->Get<DocSignRecord>({static_cast<int>(kSignSalesDocument), process});
    const std::optional<DocHeaderRecord> header = set.fdocheader->GetByCode<DocHeaderRecord>(process);
    if (!record || !header) return false;

    const Table details = set.fdocdetail
                              ? set.fdocdetail->FilterInt("process", kEqual, process)
                              : Table(TableDef(DocDetailRecord::kTableName, FieldsOf<DocDetailRecord>()));
    const std::optional<DocSignRecord> previous = Predecessor(set, *record, header->doc_number);
    if (!previous) return VerifyDocSignRecord(*record, header->doc_type, "", details, true);
    return VerifyDocSignRecord(*record, header->doc_type, previous->hash, details);
}
