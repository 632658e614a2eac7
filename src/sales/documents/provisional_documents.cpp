/*
 * Turns each qualifying open table into a document by working on a private copy of it. The copy is
 * numbered and totalled first, then its lines are flattened into item and extra records that all
 * carry the table's process.
 */
#include "sales/documents/provisional_documents.h"

#include "sales/tables/table_list.h"

namespace {

void AddLine(const OrderLine& line, int32_t process, OpenTableDocument& document) {
    line.ForEachItem([&](const LineItem& item) {
        LineItem stored = item;
        stored.process = process;
        // The process has to be set before this call, and the call made before the item is split
        // into its detail and info records.
        stored.SyncInfoKey();
        document.items.push_back({stored.Detail(), stored.Info()});
    });
    for (DocDetailExtraRecord extra : line.extras) {
        extra.process = process;
        // Extras are tied to the line's main item, not to one of its components.
        extra.seq_number = line.main.seq_number;
        document.extras.push_back(extra);
    }
}

OpenTableDocument DocumentOf(const Mesa& table) {
    Mesa copy(table.state.table_number, table.state.local_code, true);
    copy.CopyFrom(table);
    copy.employee_consumption = table.employee_consumption;
    copy.NumberPendingLines();
    copy.RecalcTotal();

    OpenTableDocument document;
    // The header is taken after RecalcTotal, so it carries the total with the pending lines.
    document.header = copy.header;
    document.table_number = copy.state.table_number;
    document.local_code = copy.state.local_code;
    const int32_t process = copy.header.process;
    copy.lines.ForEachLine([&](const OrderLine& line) { AddLine(line, process, document); });
    copy.pending_lines.ForEachLine([&](const OrderLine& line) { AddLine(line, process, document); });
    return document;
}

}  // namespace

std::vector<OpenTableDocument> ProvisionalTableDocuments() {
    std::vector<OpenTableDocument> documents;
    for (int i = 0; i < TableCount(); ++i) {
        const Mesa* table = TableAt(i);
        if (!table || !table->state.is_open || table->employee_consumption) continue;
        documents.push_back(DocumentOf(*table));
    }
    return documents;
}
