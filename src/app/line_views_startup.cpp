#include "app/line_views_startup.h"

#include "data/catalogue/local_records.h"
#include "data/tables/table.h"
#include "sales/tables/mesa.h"

void ConnectLineViews() {
    Mesa::SetLinesPresenter([](const Mesa& mesa, ListBox& list, bool skip_subtotalled) {
        const Table* locals = Table::Lookup(LocalRecord::kTableName);
        const auto local = locals ? locals->GetByCode<LocalRecord>(mesa.state.local_code) : std::nullopt;
        mesa.lines.Show(list, local && local->mloc_celm, skip_subtotalled);
    });
}
