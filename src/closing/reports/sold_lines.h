#pragma once
// One pass over a business day's document lines, each with its document. The document is found by
// a binary search on its key, and kept while consecutive lines share their process.
#include <optional>

#include "data/catalogue/document_records.h"
#include "sales/lines/line_item.h"

class DayDocuments;
class Table;

inline constexpr int kSoldOperation = 1;         // `operation_type` of a sold line
inline constexpr int kExternalDocumentType = 8;  // documents of areas handled by external software

// Documents of type 8 for externals, else documents of every other type.
bool PassesExternalsTest(const DocHeaderRecord& header, bool externals);

struct SoldLine {
    LineItem line;                  // the stored line, with no menu or campaign figures
    const DocHeaderRecord* header;  // valid until the reader moves on
};

class SoldLineReader {
  public:
    SoldLineReader(const Table* headers, const Table* details) : headers_(headers), details_(details) {}
    explicit SoldLineReader(const DayDocuments& docs);

    // The next line, in table order, that has its document; nullopt at the end.
    std::optional<SoldLine> Next();

  private:
    const Table* headers_;
    const Table* details_;
    int next_ = 0;
    std::optional<DocHeaderRecord> header_;
};
