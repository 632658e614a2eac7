#include "sales/screens/search_table_dialog.h"

#include <cstdio>
#include <cstring>

#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "sales/lines/order_line_list.h"
#include "sales/screens/sales_screen.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kAll = -1;
constexpr int kRefreshPicture = 0x43FF;
constexpr int kRightAligned = 0x20000;  // a tab stop whose text ends there

// Whether the wait ended by escape or by another toolbar command; escape is consumed.
bool DialogCancelled(int code) {
    if (code >= 0 || PendingToolbarCommand == kToolbarNone) return false;
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
    return true;
}

// "HH:MM" or "HH:MM:SS" as seconds of the day; nullopt for anything else.
std::optional<int> SecondsOfDay(const char* text) {
    int h = 0, m = 0, s = 0;
    const int read = std::sscanf(text, "%d:%d:%d", &h, &m, &s);
    if (read < 2 || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59) return std::nullopt;
    return h * 3600 + m * 60 + s;
}

template <class Record>
void FillWithAll(ListBox& list, const char* table_name, const char* name_field, int selected) {
    list.Clear();
    list.AddItem(Translate("(All)"), kAll, 0);
    if (const Table* table = Table::Lookup(table_name)) {
        const Table sorted = table->Sort(name_field, true);
        for (const RecordRef& ref : sorted.Records()) {
            const std::optional<Record> record = Table::CopyAs<Record>(ref.Bytes());
            if (!record) continue;
            if constexpr (requires { record->deleted; })
                if (record->deleted) continue;
            const String name = sorted.GetStringByName(ref.Bytes(), name_field);
            list.AddItem(name.CStr(), record->code, 0);
        }
    }
    if (list.SetSelected(selected) != 0) list.SelectFirst();
}

class SearchTableWindow {
  public:
    SearchTableWindow(const OrderLineList& wanted, int local, int employee)
        : wanted_(wanted),
          window_(1, 5, 61, 44, Translate("Search Table")),
          tables_(&window_, 1, 1, 36, 27, "", kTablesList),
          lines_(&window_, 39, 1, 21, 35, "", -1),
          frame_(&window_, 1, 29, 36, 14, 0, 1),
          start_(&window_, 2, 30, 8, "00:00:00", static_cast<int>(EditType::Time), true, -1,
                 Translate("Start"), 0, 8, false, 0),
          end_(&window_, 11, 30, 8, "23:59:59", static_cast<int>(EditType::Time), true, -1, Translate("End"),
               0, 8, false, 0),
          locals_(&window_, 20, 30, 16, 6, Translate("Local"), -1),
          employees_(&window_, 2, 36, 27, 6, Translate("Employees"), -1),
          refresh_(&window_, 30, 36, 6, 6, "", kRefresh, kRefreshPicture, 0),
          cancel_(&window_, 39, 37, 10, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          ok_(&window_, 50, 37, 10, 6, Translate("OK"), kOk, kOkButtonColour, 13) {
        static constexpr int kStops[] = {0, 260 | kRightAligned};
        tables_.SetTabs(2, kStops);
        tables_.SetCodeOnNoChange(1);
        FillWithAll<LocalRecord>(locals_, LocalRecord::kTableName, "description", local);
        FillWithAll<EmployeeRecord>(employees_, EmployeeRecord::kTableName, "name", employee);
    }

    void Run() {
        Refresh();
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kRefresh) {
                Refresh();
            } else if (code == kTablesList) {
                ShowChosenLines();
            } else if (code == kOk && tables_.SelectedIndex() >= 0) {
                const int number = tables_.SelectedCode();
                window_.hide();
                (void)OpenSalesScreen(number, CurrentEmployee(), kNoClient, nullptr, false, false);
                return;
            } else if (DialogCancelled(code) || code == kCancel) {
                return;
            }
        }
    }

  private:
    enum Code : int { kOk = 1, kCancel = 2, kTablesList = 3, kRefresh = 4 };

    TableSearch Filters() const {
        TableSearch search;
        search.employee = employees_.SelectedIndex() >= 0 ? employees_.SelectedCode() : kAll;
        search.local = locals_.SelectedIndex() >= 0 ? locals_.SelectedCode() : kAll;
        search.start = SecondsOfDay(start_.GetText().CStr()).value_or(0);
        search.end = SecondsOfDay(end_.GetText().CStr()).value_or(24 * 3600 - 1);
        return search;
    }

    void Refresh() {
        const TableSearch search = Filters();
        tables_.Clear();
        lines_.Clear();
        for (int i = 0; i < TableCount(); ++i) {
            const Mesa* table = TableAt(i);
            if (!table || !TableMatchesSearch(*table, search, wanted_)) continue;
            const String row = String::Format("%s\t%s", table->DisplayName().CStr(),
                                              FormatMoney(table->header.total).CStr());
            tables_.AddItem(row.CStr(), table->state.table_number, 0);
        }
        ShowChosenLines();
    }

    void ShowChosenLines() {
        lines_.Clear();
        if (tables_.SelectedIndex() < 0) return;
        if (const Mesa* table = FindMesa(tables_.SelectedCode())) table->ShowLines(lines_, false);
    }

    const OrderLineList& wanted_;
    Window window_;
    ListBox tables_;
    ListBox lines_;
    Bevel frame_;
    Edit start_, end_;
    ListBox locals_;
    ListBox employees_;
    Button refresh_, cancel_, ok_;
};

}  // namespace

bool TableMatchesSearch(const Mesa& table, const TableSearch& search, const OrderLineList& wanted) {
    if (!table.state.is_open) return false;
    if (search.employee != kAll && table.header.opening_emp != search.employee) return false;
    if (search.local != kAll && table.state.local_code != search.local) return false;
    char hour[sizeof table.header.opening_hour + 1] = {};
    std::memcpy(hour, table.header.opening_hour, sizeof table.header.opening_hour);
    const std::optional<int> opened = SecondsOfDay(hour);
    if (!opened || *opened < search.start || *opened > search.end) return false;
    if (wanted.IsEmpty()) return true;
    OrderLineList lines = table.lines;
    OrderLineList take = wanted;
    return lines.Subtract(take, 0, false, false) == 0;
}

void SearchTableDialog(const OrderLineList& wanted, int local, int employee) {
    SearchTableWindow(wanted, local, employee).Run();
}
