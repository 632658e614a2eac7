#include "ui/lists/query_lists.h"

#include "data/params/parameters.h"
#include "ui/components/list_box.h"
#include "ui/lists/table_lists.h"

namespace {
constexpr int kDeletedColour = 0x81;
}  // namespace

bool QueryFillList(ListBox& list, std::string_view text, const QueryInputs& inputs) {
    const QueryResult result = ExecuteQuery(text, inputs);
    if (result.failed) return false;
    FillList(result.table, list);
    return true;
}

void FillListByName(ListBox& list, const Table& table, std::string_view name_field, bool allow_deleted) {
    Table sorted = table.Sort(name_field, true);
    const bool show_deleted = allow_deleted && GetParamInt("GSFANU", 0) != 0;
    if (!show_deleted) sorted = sorted.FilterInt("deleted", '=', 0);

    String fields("code,");
    fields += String(name_field);
    FillList(sorted.Select(fields.View()), list);
    if (!show_deleted) return;

    // Colour the deleted entries through the selection, which is put back afterwards.
    const ListBoxPosition position = list.SavePosition();
    for (const RecordRef& ref : sorted.Records()) {
        if (sorted.GetIntByName(ref.Bytes(), "deleted") == 0) continue;
        const int code = sorted.GetIntByName(ref.Bytes(), "code");
        if (list.SetSelected(code) != 0) continue;
        const String text(list.GetTextSelected());
        list.SetSelectedData(text.Data(), code, kDeletedColour);
    }
    list.RestorePosition(position);
}
