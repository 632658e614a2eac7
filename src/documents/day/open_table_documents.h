#pragma once
// The tables still open, as the day's documents see them: each open table that is no employee's
// consumption account, with the records its document would have if it were registered now. The
// sales tables provide them (connected at start-up); without a source no table is open.
#include <functional>
#include <vector>

#include "data/catalogue/document_records.h"

// One item of a table's document: a main item or a component.
struct OpenTableItem {
    DocDetailRecord detail;
    DocDetailInfoRecord info;
};

struct OpenTableDocument {
    // The table's header, its pending lines numbered and its total recalculated.
    DocHeaderRecord header;
    int table_number = 0;
    int local_code = 0;
    // Every item, each line's main item before its components, the ordered lines before those
    // still to order.
    std::vector<OpenTableItem> items;
    // One record per line extra, under the line's main item.
    std::vector<DocDetailExtraRecord> extras;
};

using OpenTableDocumentSource = std::function<std::vector<OpenTableDocument>()>;
// Replaces the source; an empty one means that no table is open.
void SetOpenTableDocumentSource(OpenTableDocumentSource source);
// The documents of the open tables, in table-list order.
std::vector<OpenTableDocument> OpenTableDocuments();
