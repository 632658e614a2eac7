// How a table shows itself on the table map and the sales screens.
#include <cstring>

#include "data/catalogue/employee_records.h"
#include "data/site/site_lookups.h"
#include "foundation/format/money.h"
#include "foundation/time/clocks.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/input/card_data.h"

namespace {

// Colour indexes of a map button.
constexpr int kFreeColour = 2;
constexpr int kUsedTodayColour = 1;
constexpr int kOpenColour = 4;
constexpr int kSubtotalColour = 3;
constexpr int kCaptionFontSize = 2;
constexpr int kElapsedTimeAreaParam = 56;
constexpr size_t kMaxCaption = 63;

// The function object is built on first use, so a presenter can be set however early the call
// comes. Until then it is empty, and ShowLines draws nothing.
std::function<void(const Mesa&, ListBox&, bool)>& LinesPresenter() {
    static std::function<void(const Mesa&, ListBox&, bool)> presenter;
    return presenter;
}

}  // namespace

void Mesa::SetLinesPresenter(std::function<void(const Mesa&, ListBox&, bool)> presenter) {
    LinesPresenter() = std::move(presenter);
}

// The table holds the button without owning it and keeps the employee with it, because each
// refresh asks again whether that employee may open the table. The button has to outlive the
// binding.
void Mesa::BindMapButton(Button* button, int employee) {
    map_button = button;
    map_button_employee = employee;
    RefreshViews();
}

void Mesa::BindTotalField(Edit* edit) {
    total_view = edit;
    RefreshViews();
}

void Mesa::BindLinesList(ListBox* list) {
    lines_view = list;
    RefreshViews();
}

// The field is emptied before the pointer is dropped, so it must still exist here; otherwise the
// last total would stay on the screen after the table stops updating it.
void Mesa::UnbindTotalField() {
    if (total_view) total_view->SetCaption("");
    total_view = nullptr;
}

void Mesa::UnbindLinesList() {
    if (lines_view) lines_view->Clear();
    lines_view = nullptr;
}

void Mesa::ShowLines(ListBox& list, bool skip_subtotalled) const {
    if (LinesPresenter()) LinesPresenter()(*this, list, skip_subtotalled);
}

void Mesa::RefreshViews() {
    if (!map_button && !total_view && !lines_view && !HasChangedHook()) return;
    // A closed table keeps the total of its last document in the header; it consumes nothing.
    double value = 0;
    if (state.is_open) {
        value = header.total;
        if (employee_consumption) {
            const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
            // The employee's code is the table's distance from consumption_base. With a base of
            // 500, table 503 belongs to employee 4.
            const auto owner =
                employees ? employees->GetByCode<EmployeeRecord>(state.table_number - consumption_base)
                          : std::nullopt;
            // The field is a percentage: a total of 20.00 at 30 shows as 6.00. Without an employee
            // record the full total stays.
            if (owner) value = header.total * owner->perc_consumption_price * 0.01;
        }
    }
    if (map_button) {
        const String name = DisplayName();
        String caption;
        if (state.is_open) {
            map_button->SetColor(state.subtotal_printed ? kSubtotalColour : kOpenColour);
            if (GetAreaParam(state.local_code, kElapsedTimeAreaParam, 0) != 0) {
                // The hours are not wrapped and the minutes are: 4530 seconds give 4530 / 3600 = 1
                // and 75 % 60 = 15, shown as 01:15.
                const int elapsed = static_cast<int>(ProgramLocalSeconds()) - state.open_time;
                caption = String::Format("%s\\%02d:%02d", name.CStr(), elapsed / 3600, elapsed / 60 % 60);
            } else {
                caption = String::Format("%s\\%s", name.CStr(), FormatMoney(value).CStr());
            }
        } else {
            map_button->SetColor(state.openings_today == 0 ? kFreeColour : kUsedTodayColour);
            // The backslash parts the name from the second half of the caption, which stays empty
            // for a closed table.
            caption = String::Format("%s\\", name.CStr());
        }
        map_button->SetTextSize(kCaptionFontSize);
        if (static_cast<size_t>(caption.Length()) > kMaxCaption)
            caption = String(caption.View().substr(0, kMaxCaption));
        map_button->SetCaption(caption.CStr());
        if (MayAccess(map_button_employee))
            map_button->Enable();
        else
            map_button->Disable();
    }
    if (lines_view) ShowLines(*lines_view, false);
    if (total_view) total_view->SetDouble(value);
}

// The card event is signalled once, after the last table has been redrawn, not once per table.
void RefreshAllTableViews() {
    for (int i = 0; i < TableCount(); ++i) TableAt(i)->RefreshViews();
    SignalCardEvent();
}
