/*
 * Walks the detail table once and pairs each line with its document header, skipping lines whose
 * header is not found.
 */
#include "closing/reports/sold_lines.h"

#include <cstring>

#include "data/tables/table.h"
#include "documents/day/day_documents.h"

bool PassesExternalsTest(const DocHeaderRecord& header, bool externals) {
    return (header.doc_type == kExternalDocumentType) == externals;
}

SoldLineReader::SoldLineReader(const DayDocuments& docs) : SoldLineReader(docs.fdocheader, docs.fdocdetail) {}

std::optional<SoldLine> SoldLineReader::Next() {
    if (!headers_ || !details_) return std::nullopt;
    while (next_ < details_->Count()) {
        const std::optional<DocDetailRecord> detail = details_->GetAt<DocDetailRecord>(next_++);
        if (!detail) continue;
        // After a failed lookup header_ is empty, so the next line searches again even for the
        // same process.
        if (!header_ || header_->process != detail->process) {
            header_ = headers_->GetByCode<DocHeaderRecord>(detail->process);
            if (!header_) continue;
        }
        SoldLine sold;
        static_assert(sizeof(DocDetailRecord) <= sizeof(LineItem));
        // The stored record fills the first bytes of the LineItem, so LineItem must begin with the
        // same layout; the assertion checks the size only.
        std::memcpy(static_cast<void*>(&sold.line), &*detail, sizeof(DocDetailRecord));
        sold.header = &*header_;
        return sold;
    }
    return std::nullopt;
}
