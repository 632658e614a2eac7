/*
 * Shows one table's lines, its current document and its day in a window that refreshes while it
 * stays open. The figures come by two paths: the line list and the total are bound to the table
 * itself, while Fill copies the other values from the table's state and header. Run fills and
 * binds before the first wait for events, refills after each wait, and undoes the bindings once a
 * toolbar command is pending.
 */
#include "sales/maps/table_info_window.h"

#include <array>

#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/tablemap/map_rules.h"
#include "sales/tables/mesa.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Hours are not wrapped at a day: 3725 seconds give 01:02 and 90000 give 25:00. A negative
// duration counts as zero.
String HoursAndMinutes(int seconds) {
    if (seconds < 0) seconds = 0;
    return String::Format("%02d:%02d", seconds / 3600, seconds / 60 % 60);
}

class TableInformationWindow {
  public:
    explicit TableInformationWindow(Mesa& table)
        : table_(table),
          window_(3, 3, 56, 46, table.DisplayName().CStr()),
          lines_(&window_, 1, 1, 54, 20, Translate("Code\tProduct\tQt\tUnit Price\tHour\tEmployee"), 0),
          actual_(&window_, 1, 22, Translate("Actual"), 2, -1, 0, 0),
          time_(&window_, 1, 24, 12, "", static_cast<int>(EditType::Text), false, 0, Translate("Time"), 0, 8,
                false, 0),
          clients_(&window_, 14, 24, 10, "", static_cast<int>(EditType::WholeNumber), false, 0,
                   Translate("Clients"), 0, 6, false, 0),
          employee_(&window_, 25, 24, 16, "", static_cast<int>(EditType::Text), false, 0,
                    Translate("Employee"), 0, 16, false, 0),
          total_(&window_, 42, 24, 13, "", static_cast<int>(EditType::Money), false, 0, Translate("Total"), 0,
                 12, false, 0),
          accumulated_(&window_, 1, 30, Translate("Accumulated"), 2, -1, 0, 0),
          day_time_(&window_, 1, 32, 12, "", static_cast<int>(EditType::Text), false, 0, Translate("Time"), 0,
                    8, false, 0),
          day_clients_(&window_, 14, 32, 10, "", static_cast<int>(EditType::WholeNumber), false, 0,
                       Translate("Clients"), 0, 6, false, 0),
          openings_(&window_, 25, 32, 16, "", static_cast<int>(EditType::WholeNumber), false, 0,
                    Translate("Opening count"), 0, 6, false, 0),
          day_takings_(&window_, 42, 32, 13, "", static_cast<int>(EditType::Money), false, 0,
                       Translate("Total Value"), 0, 12, false, 0),
          reservation_(&window_, 1, 38, 54, "", static_cast<int>(EditType::Text), false, 0,
                       Translate("Reservation"), 0, 40, false, 0) {
        static constexpr std::array<int, 6> kStops = {0, 46, 238 | 0x20000, 310 | 0x20000, 326, 374};
        lines_.SetTabs(static_cast<int>(kStops.size()), kStops.data());
    }

    void Run() {
        Fill();
        table_.BindLinesList(&lines_);
        table_.BindTotalField(&total_);
        for (;;) {
            (void)Window::DoEvents(&window_, 1, 0, 0);
            if (PendingToolbarCommand != kToolbarNone) break;
            Fill();
        }
        // Escape is used up here, so the map that opened this window stays open. Another command
        // remains pending, and the caller's own loop ends on it.
        if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
        // The table was handed the addresses of components that die with this object, so it must
        // let go of them before Run returns.
        table_.UnbindLinesList();
        table_.UnbindTotalField();
        window_.hide();
    }

  private:
    // Leaves the list and the total alone, since these are bound to the table.
    void Fill() {
        const bool open = table_.state.is_open != 0;
        // A closed table has no opening time, persons or opener to show, so these fields are
        // hidden instead of keeping old values.
        time_.SetVisibleState(open);
        clients_.SetVisibleState(open);
        employee_.SetVisibleState(open);
        if (open) {
            // The time shown is how long the table has been open: a difference of 3800 seconds
            // reads 01:03, and a clock behind the opening time reads 00:00.
            time_.SetText(
                HoursAndMinutes(static_cast<int>(ProgramLocalSeconds()) - table_.state.open_time).CStr());
            clients_.SetInt(table_.header.persons);
            // An opener without an employee record blanks the field.
            const auto opener = FindEmployee(table_.header.opening_emp);
            employee_.SetText(opener ? TrimmedText(opener->internal_name).CStr() : "");
        }
        day_time_.SetText(HoursAndMinutes(table_.state.day_seconds).CStr());
        day_clients_.SetInt(table_.state.day_persons);
        openings_.SetInt(table_.state.openings_today);
        day_takings_.SetDouble(table_.state.day_takings);
    }

    Mesa& table_;
    // Declared before the components, which take its address when built; members are built in this
    // order and destroyed in reverse.
    Window window_;
    ListBox lines_;
    Label actual_;
    Edit time_;
    Edit clients_;
    Edit employee_;
    Edit total_;
    Label accumulated_;
    Edit day_time_;
    Edit day_clients_;
    Edit openings_;
    Edit day_takings_;
    Edit reservation_;
};

}  // namespace

void ShowTableInformation(Mesa& table) { TableInformationWindow(table).Run(); }
