#include "app/line_views_startup.h"

#include "data/catalogue/local_records.h"
#include "data/tables/table.h"
#include "documents/templates/field_codes.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"

void ConnectLineViews() {
    Mesa::SetLinesPresenter([](const Mesa& mesa, ListBox& list, bool skip_subtotalled) {
        const Table* locals = Table::Lookup(LocalRecord::kTableName);
        const auto local = locals ? locals->GetByCode<LocalRecord>(mesa.state.local_code) : std::nullopt;
        mesa.lines.Show(list, local && local->mloc_celm, skip_subtotalled);
    });
    // Documents and order tickets name their table as the screens do; the second form leaves the
    // name given to the table out.
    FieldCodeServices services = FieldCodeServiceHooks();
    services.table_display_name = [](int number, bool second_form) {
        const Mesa* table = FindMesa(number);
        return table ? table->DisplayName(second_form) : String();
    };
    SetFieldCodeServices(services);
}
