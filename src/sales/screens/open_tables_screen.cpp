// The table map mode, and its list of open tables, all together or grouped by employee or by area.
#include "sales/screens/open_tables_screen.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/local_records.h"
#include "data/memory/remembered_values.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/regex/range_set.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/maps/table_map.h"
#include "sales/screens/sales_screen.h"
#include "sales/tablemap/map_rules.h"
#include "sales/tablemap/table_map_areas.h"
#include "sales/tables/table_list.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// The two grouping toggles must keep codes within 1 to 3, the range Run tests before it works out
// the grouping again.
enum OpenTablesCode : int {
    kPerEmployee = 2,
    kPerArea = 3,
    kPrint = 4,
    kTableMap = 5,
    kSearch = 6,
};

// Run adds these values up from the toggles and remembers the result per terminal, so renumbering
// them would change the meaning of remembered choices.
enum Grouping : int { kNoGrouping = 0, kByEmployee = 1, kByArea = 2 };

// Indexed by the numeric TableState, so the order of the letters must follow that enum.
constexpr char kStateLetters[] = "NLAC";
constexpr int kSearchPicture = 0x0CFF;  // the list glyph
// The right to print the list.
constexpr int kPrintListRight = 101;

// The static inside the function is built on first use, so a printer can be connected whatever the
// order in which source files are initialised.
std::function<void(int employee)>& ListPrinter() {
    static std::function<void(int employee)> print;
    return print;
}

// What the list shown now is filled from; the table-changed hook refills it.
struct ShownList {
    ListBox* list = nullptr;
    std::optional<RangeSet> range;  // nullopt: every table
    int grouping = kNoGrouping;
};
// Kept at file level because the table-changed hook captures nothing and has to find the list from
// here. A null list means that no open-tables window is running.
ShownList shown;

bool InRange(const Mesa& table) { return !shown.range || shown.range->Contains(table.state.table_number); }

// wanted is a plain function pointer, so its lambdas cannot capture; the employee or area to match
// travels in key instead.
void AddRows(ListBox& list, bool (*wanted)(const Mesa&, int), int key) {
    for (int i = 0; i < TableCount(); ++i) {
        const Mesa* table = TableAt(i);
        if (InRange(*table) && wanted(*table, key)) AddOpenTableRow(list, *table);
    }
}

void FillByEmployee(ListBox& list) {
    const Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
    if (!sessions) return;
    for (int i = 0; i < sessions->Count(); ++i) {
        const auto session = sessions->GetAt<CurSessionRecord>(i);
        // Numero 0 means not clocked in, as in FindSaleTarget. Tables opened by someone without a
        // current session therefore do not appear in this grouping.
        if (!session || session->numero == 0) continue;
        const auto person = FindEmployee(session->codigo);
        const String name = person ? TrimmedText(person->internal_name) : String(Translate("Invalid"));
        // Headings and the blank lines between groups carry code 0, where table rows carry their
        // table number. A heading is added even when no table follows it.
        list.AddItem(String::Format("%s:", name.CStr()).CStr(), 0, 0);
        AddRows(
            list, [](const Mesa& table, int employee) { return table.header.opening_emp == employee; },
            session->codigo);
        list.AddItem("", 0, 0);
    }
}

void FillByArea(ListBox& list) {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    if (!locals) return;
    for (int i = 0; i < locals->Count(); ++i) {
        const auto local = locals->GetAt<LocalRecord>(i);
        if (!local) continue;
        list.AddItem(String::Format("%s:", TrimmedText(local->description).CStr()).CStr(), 0, 0);
        // Tables are matched by the area's code, so a table whose local_code has no area record is
        // missing from this grouping.
        AddRows(
            list, [](const Mesa& table, int code) { return table.state.local_code == code; }, local->code);
        list.AddItem("", 0, 0);
    }
}

// Owns the window and lends its list to shown while Run is active. The hook and shown must be
// cleared before the list goes, or a table change would refill a destroyed list box.
class OpenTablesWindow {
  public:
    explicit OpenTablesWindow(int employee)
        : employee_(employee),
          window_(4, 6, 56, 42, Translate("Tables\achair")),
          per_employee_(&window_, 1, 1, 10, 6, Translate("Per\\Employee"), kPerEmployee, 0xFF, 0),
          per_area_(&window_, 12, 1, 10, 6, Translate("Per\\Area"), kPerArea, 0xFF, 0),
          print_(&window_, 23, 1, 10, 6, Translate("Print"), kPrint, 0xFF, 0),
          table_map_(&window_, 45, 1, 10, 6, Translate("Table\\Map"), kTableMap, 0xFF, 0),
          search_(&window_, 34, 1, 10, 6, "", kSearch, kSearchPicture, 0),
          list_(&window_, 1, 8, 54, 33, Translate("State\t\tN\tEmp\tTotal\tPer\tOpen\tTime"), 0) {
        per_employee_.SetType(kButtonToggle);
        per_area_.SetType(kButtonToggle);
        // Stops in eighths of a cell: each column has room for its widest value, the total is
        // right-aligned, and the time ends well inside the list's 54 cells.
        static constexpr std::array<int, 8> kStops = {0, 14, 40, 140, 250 | 0x20000, 266, 300, 340};
        list_.SetTabs(static_cast<int>(kStops.size()), kStops.data());
        // Print needs a connected printer function, a current employee, and the right for the
        // employee the screen was opened for.
        if (!ListPrinter() || CurrentEmployee() < 1 || !EmployeeMayDo(employee, kPrintListRight))
            print_.Hide();
    }

    // Repeats the clean-up at the end of Run, so leaving Run early by an exception also detaches
    // the list. The body runs before the members are destroyed, so list_ still exists here.
    ~OpenTablesWindow() {
        Mesa::SetTableChangedHook(nullptr);
        shown = {};
    }

    bool Run(std::optional<RangeSet> range) {
        // shown is filled before the hook is set and the first refill runs, because
        // FillOpenTablesList does nothing while the list is null.
        shown.list = &list_;
        shown.range = std::move(range);
        shown.grouping = RecallInt("MMBOTAO%02d", ThisTerminalNumber());
        per_employee_.SetState(shown.grouping == kByEmployee);
        per_area_.SetState(shown.grouping == kByArea);
        Mesa::SetTableChangedHook([](int) { FillOpenTablesList(); });
        FillOpenTablesList();
        bool map_asked = false;
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            // A requested main mode is tested before the button code, so it ends the screen with
            // map_asked still false and the list stays the remembered view.
            if (PendingToolbarCommand != kToolbarNone) break;
            if (code == kTableMap) {
                map_asked = true;
                break;
            }
            if (code == kPrint && ListPrinter()) {
                ListPrinter()(employee_);
                continue;
            }
            if (code == kSearch) {
                // The sales screen in search mode finds the open table that holds what is entered there.
                Mesa::SetTableChangedHook(nullptr);
                (void)OpenSalesScreen(0, CurrentEmployee(), kNoClient, nullptr, false, true);
                // The hook was off while the sales screen ran, so changes made meanwhile did not
                // reach the list; the refill after reconnecting catches up.
                Mesa::SetTableChangedHook([](int) { FillOpenTablesList(); });
                FillOpenTablesList();
                continue;
            }
            // Switching one toggle on releases the other, so at most one is on. Switching the
            // active one off leaves both off, which is the ungrouped list.
            if (code == kPerEmployee && per_employee_.GetState()) per_area_.SetState(0);
            if (code == kPerArea && per_area_.GetState()) per_employee_.SetState(0);
            if (code >= 1 && code <= 3) {
                // With just the area toggle on this gives 2 + 0 = 2, kByArea; with both off it
                // gives 0, kNoGrouping.
                shown.grouping = (per_area_.GetState() ? 2 : 0) + (per_employee_.GetState() ? 1 : 0);
                FillOpenTablesList();
            }
        }
        Mesa::SetTableChangedHook(nullptr);
        // Must come before shown is reset, which puts grouping back to 0.
        RememberInt(true, shown.grouping, "MMBOTAO%02d", ThisTerminalNumber());
        shown = {};
        window_.hide();
        return map_asked;
    }

  private:
    static int ThisTerminalNumber() { return ThisTerminal.number; }

    int employee_;
    // Declared before the buttons and the list because their constructors take its address;
    // members are built in declaration order and destroyed in reverse.
    Window window_;
    Button per_employee_;
    Button per_area_;
    Button print_;
    Button table_map_;
    Button search_;
    ListBox list_;
};

}  // namespace

bool OpenTablesScreen(int employee) {
    RangeSet set;
    bool all = false;
    if (!TablesShownTo(employee, set, all)) return false;
    std::optional<RangeSet> range;
    // Left empty when the employee may see every table, which InRange reads as no restriction.
    if (!all) range = set;
    return OpenTablesWindow(employee).Run(std::move(range));
}

void SetOpenTablesPrinter(std::function<void(int employee)> print) { ListPrinter() = std::move(print); }

void FillOpenTablesList() {
    if (!shown.list) return;
    ListBox& list = *shown.list;
    // Refills also come from table changes while someone is reading the list, so the position is
    // saved before clearing and restored once the rows are back.
    const ListBoxPosition position = list.SavePosition();
    list.Clear();
    if (shown.grouping == kByEmployee) {
        FillByEmployee(list);
    } else if (shown.grouping == kByArea) {
        FillByArea(list);
    } else {
        AddRows(
            list, [](const Mesa&, int) { return true; }, 0);
        // Only the ungrouped list is sorted; sorting a grouped one would separate the headings
        // from their tables.
        list.Order();
    }
    list.RestorePosition(position);
    list.Repaint();
}

void AddOpenTableRow(ListBox& list, const Mesa& table) {
    const TableState state = table.State();
    if ((state != TableState::Open && state != TableState::SubtotalPrinted) || table.employee_consumption)
        return;
    // An opening time later than the present clock gives 0 instead of a negative duration.
    const int elapsed = std::max(0, static_cast<int>(ProgramLocalSeconds()) - table.state.open_time);
    // 3725 seconds show as 01:02. Hours are not wrapped at a day, so 90000 seconds show as 25:00.
    const String row = String::Format(
        "\t%c\t%s\t%d\t%s\t%d\t%d\t%02d:%02d", kStateLetters[static_cast<int>(state)],
        table.DisplayName().CStr(), table.header.opening_emp, FormatMoney(table.header.total).CStr(),
        table.header.persons, table.state.openings_today, elapsed / 3600, elapsed / 60 % 60);
    list.AddItem(row.CStr(), table.state.table_number, MapColour(state));  // the table map's colours
}

void TableMapScreen(int employee) {
    int view = RecallInt("MMA%03d", ThisTerminal.number);
    do {
        // View 0 is the map and 1 the list. Each screen returns true to ask for the other one; a
        // false result keeps the view, so the one that was left by a mode request is remembered.
        view = view == 0 ? (PagedTableMap(employee) ? 1 : 0) : (OpenTablesScreen(employee) ? 0 : 1);
    } while (PendingToolbarCommand == kToolbarNone);
    RememberInt(true, view, "MMA%03d", ThisTerminal.number);
}
