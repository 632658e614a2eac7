#include "app/main_loop/consumption_card_window.h"

#include <optional>

#include "data/catalogue/document_records.h"
#include "data/tables/table.h"
#include "foundation/translation/translate.h"
#include "sales/tables/table_list.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/input/card_data.h"
#include "ui/input/user_event.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kIdleTicks = 910;

const char* StateText(CardState state) {
    switch (state) {
        case CardState::Free:
            return "Card paid.";
        case CardState::InUse:
            return "Card in use.";
        case CardState::Blacklisted:
            return "Card blacklisted!";
        case CardState::SeriesInactive:
            return "Card series inactive!";
    }
    return "";
}

// The total of the table's latest document of the day.
double LastDocumentTotal(int table) {
    const Table* headers = Table::Lookup(DocHeaderRecord::kTableName);
    if (!headers) return 0;
    std::optional<DocHeaderRecord> latest;
    for (int i = 0; i < headers->Count(); ++i) {
        const auto header = headers->GetAt<DocHeaderRecord>(i);
        if (!header || header->table_id != table) continue;
        if (!latest || header->doc_number > latest->doc_number) latest = header;
    }
    return latest ? latest->total : 0;
}

class ConsumptionCardWindow {
  public:
    ConsumptionCardWindow()
        : window_(10, 6, 44, 38, ""),
          lines_(&window_, 1, 1, 42, 24, Translate("Consumption"), 0),
          state_(&window_, 1, 26, 42, "", static_cast<int>(EditType::Text), false, 0, Translate("State"), 0,
                 40, false, 0),
          total_(&window_, 1, 31, 42, "", static_cast<int>(EditType::Money), false, 0, Translate("Total"), 0,
                 12, false, 0) {
        total_.SetBig();
    }

    void Run() {
        IdleLogoutTimer().length = kIdleTicks;
        PendingToolbarCommand = kToolbarNone;
        int64_t card = CardDataNumber();
        do {
            const CardTable found = TableForCard(static_cast<int>(card), nullptr, nullptr);
            Mesa* table = found.table >= 0 ? FindMesa(found.table) : nullptr;
            if (!table) break;
            Show(*table);
            ClearCardData();
            (void)Window::DoEvents(&window_, 1, 0, 0);
            if (CardDataPending()) card = CardDataNumber();
        } while (PendingToolbarCommand == kToolbarNone);
        IdleLogoutTimer().length = 0;
        window_.hide();
    }

  private:
    void Show(Mesa& table) {
        const int number = table.state.table_number;
        window_.SetCaption(String::Format(Translate("Card %d"), number).CStr());
        if (table.state.is_open) {
            table.ShowLines(lines_, false);
            total_.SetDouble(table.header.total);
        } else {
            lines_.Clear();
            total_.SetDouble(LastDocumentTotal(number));
        }
        state_.SetText(Translate(StateText(table.CardStatus().state)));
    }

    Window window_;
    ListBox lines_;
    Edit state_;
    Edit total_;
};

}  // namespace

void ShowConsumptionCard() { ConsumptionCardWindow().Run(); }
