/*
 * Answers questions of the template codes that need stored documents rather than the context
 * alone. The functions open a business day's tables or look one up by name, check that the record
 * size matches the expected layout before reading, and return plain values. Past days' number
 * ranges are kept in a map, so searching back for a referenced document opens each day once.
 */
#include "documents/templates/document_days.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "data/catalogue/document_records.h"
#include "data/site/business_day.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/day_documents.h"

namespace {
constexpr int kReferenceDays = 90;

// The default range is empty: no number is both at least 0 and at most -1, so a day without
// documents never matches.
struct NumberRange {
    int first = 0;
    int last = -1;
};

bool IsHeaderTable(const Table* table) {
    return table && table->RecordSize() == static_cast<int>(sizeof(DocHeaderRecord));
}

NumberRange RangeOf(const Table* headers) {
    NumberRange range;
    if (!IsHeaderTable(headers) || headers->IsEmpty()) return range;
    // Starting from the opposite extremes lets the records come in any order. If none can be read,
    // the range stays inverted and encloses nothing.
    range.first = INT32_MAX;
    range.last = INT32_MIN;
    for (int i = 0; i < headers->Count(); ++i) {
        std::optional<DocHeaderRecord> header = headers->GetAt<DocHeaderRecord>(i);
        if (!header) continue;
        range.first = std::min(range.first, static_cast<int>(header->doc_number));
        range.last = std::max(range.last, static_cast<int>(header->doc_number));
    }
    return range;
}

// The ranges of past days, read once for the program's life.
const NumberRange& PastDayRange(DayNumber day) {
    // Days without documents are remembered too. Inserting into a std::map leaves references to
    // its entries valid, so the returned reference outlasts later calls.
    static std::map<DayNumber, NumberRange> ranges;
    auto found = ranges.find(day);
    if (found != ranges.end()) return found->second;
    DayDocuments documents;
    documents.OpenDay(day);
    NumberRange range = RangeOf(documents.fdocheader);
    documents.Close();
    return ranges.emplace(day, range).first->second;
}
}  // namespace

std::vector<String> OrderReferenceIds(const DocumentContext& context) {
    std::vector<String> ids;
    if (context.business_day == 0) return ids;
    DayDocuments documents;
    documents.OpenDay(context.business_day);
    const Table* lines = documents.FindTable("files.data.subdocdetail");
    const Table* hashes = documents.fdochash;
    if (lines && lines->RecordSize() == static_cast<int>(sizeof(SubDocDetailRecord))) {
        // The set removes repeats and sorts: lines from bills 12, 7 and 12 give 7, then 12. A bill
        // without a signature record is left out of the result.
        std::set<int> bills;
        for (int i = 0; i < lines->Count(); ++i) {
            std::optional<SubDocDetailRecord> line = lines->GetAt<SubDocDetailRecord>(i);
            if (line && line->process == context.process_number) bills.insert(line->subnumber);
        }
        for (int bill : bills) {
            std::optional<DocSignRecord> record;
            if (hashes && hashes->RecordSize() == static_cast<int>(sizeof(DocSignRecord)))
                record = hashes->Get<DocSignRecord>({static_cast<int>(kSignBill), bill});
            if (record) ids.push_back(FormatSaftDocumentId(*record, 0, false));
        }
    }
    documents.Close();
    return ids;
}

// Scans backwards, first over trailing blanks and then over digits. "FT A/123 " gives 123, while
// "123B" gives 0 because the text does not end in a digit.
int ReferencedNumberOf(const String& reference) {
    int end = reference.Length();
    while (end > 0 && std::isspace(static_cast<unsigned char>(reference[end - 1]))) --end;
    int start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(reference[start - 1]))) --start;
    return start < end ? std::atoi(reference.Mid(start, end - start).CStr()) : 0;
}

DayNumber ReferencedDocumentDay(DayNumber date, int number) {
    DayNumber today = CurrentBusinessDay();
    DayDocuments documents;
    documents.OpenDay(today);
    // Only today's first record is compared: if it is number 480, then 480 and anything higher
    // count as today's, without a look at the last number.
    bool today_has_it = IsHeaderTable(documents.fdocheader) && !documents.fdocheader->IsEmpty() && [&] {
        std::optional<DocHeaderRecord> first = documents.fdocheader->GetAt<DocHeaderRecord>(0);
        return first && number >= first->doc_number;
    }();
    documents.Close();
    if (today_has_it) return today;
    // Covers date down to date - 89. The date returned after the loop is a fallback whose
    // documents are not searched.
    for (int back = 0; back < kReferenceDays; ++back) {
        const NumberRange& range = PastDayRange(date - back);
        if (range.first <= number && number <= range.last) return date - back;
    }
    return date - kReferenceDays;
}

String SignedDocumentCode(const DocumentContext& context) {
    if (context.header_record.Length() != static_cast<int>(sizeof(DocHeaderRecord))) return String();
    DocHeaderRecord header;
    // Copied into a real record because the string's bytes need not be aligned for one. The length
    // check above keeps the copy within bounds, and the local header must live until the signature
    // record is built.
    std::memcpy(static_cast<void*>(&header), context.header_record.Data(), sizeof header);
    DocSignSource source;
    source.header = &header;
    DocSignRecord record = BuildDocSignRecord(source);
    return String(record.invoice_type).TrimRight();
}

std::vector<String> ExtraTemplateTexts(const DocumentContext& context) {
    constexpr int kTemplateTextCode = 304;
    std::vector<String> texts;
    const Table* table =
        context.extra_texts_table.IsEmpty() ? nullptr : Table::Lookup(context.extra_texts_table.View());
    // An empty name, an unregistered table and a table of another layout all give an empty list.
    if (!table || table->RecordSize() != static_cast<int>(sizeof(DocHeaderExtraRecord))) return texts;
    for (int i = 0; i < table->Count(); ++i) {
        std::optional<DocHeaderExtraRecord> record = table->GetAt<DocHeaderExtraRecord>(i);
        if (record && record->docextra_code == kTemplateTextCode)
            texts.push_back(String(record->value).TrimRight());
    }
    return texts;
}
