/*
 * Moves one table's lines into another and then merges equal ones, the destination's local
 * deciding.
 */
#include "sales/tables/merge_all_lines.h"

#include "data/catalogue/local_options.h"
#include "data/tables/table.h"
#include "foundation/settings/program_settings.h"
#include "sales/tables/mesa.h"

bool MergeLinesForLocal(int local_code) {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    const auto local = locals ? locals->GetByCode<LocalRecord>(local_code) : std::nullopt;
    return !local || !HasLocalOption(*local, kLocalNoLineMerge);
}

void MergeAllLines(Mesa& destination, OrderLineList& source) {
    destination.lines.TakeAll(source);
    // By now the lines have moved, so a local that keeps lines apart still receives them, only
    // unmerged.
    if (!MergeLinesForLocal(destination.state.local_code)) return;
    destination.lines.MergeEqualLines(ProgramSettings.GetInt("MERGE_TRANSFER"));
}
