/*
 * Shows the tables an employee may see as pages of 48 buttons and opens the information window of
 * the one chosen by press, number or key. PagedTableMap works out the visible tables, the page
 * count and the starting page, and the window's Run then turns dialog codes into page changes,
 * other windows or a table. Buttons are bound to the tables of the current page, so the bindings
 * in bound_ must be undone before another page is shown or the window goes away. Leaving is
 * signalled by the pending toolbar command or, for the open-tables list, by the result.
 */
#include "sales/maps/table_map.h"

#include <algorithm>
#include <array>
#include <vector>

#include "data/access/access_checks.h"
#include "data/memory/remembered_values.h"
#include "foundation/regex/range_set.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/maps/table_info_window.h"
#include "sales/maps/table_totals_window.h"
#include "sales/tablemap/graphical_map.h"
#include "sales/tablemap/map_rules.h"
#include "sales/tables/table_list.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/input/key_ring.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// The 48 table buttons take the codes 10 to 57, so a new control code has to stay below
// kFirstTableButton or it would be read as a table.
enum MapCode : int {
    kPrevious = 1,
    kNext = 2,
    kTotals = 3,
    kOpenTables = 4,
    kEditAreas = 5,
    kFirstTableButton = 10,
};
constexpr int kSeeTotals = 101;
constexpr int kMapColumns = 6;
constexpr int kMapRows = 8;
constexpr int kMapButtons = kMapColumns * kMapRows;
constexpr int kMapButtonWidth = 10;
constexpr int kMapButtonHeight = 6;
// Eight rows of height 6 end at 48, which puts the controls at 49.
constexpr int kControlsTop = kMapRows * kMapButtonHeight + 1;

// The tables a map shows, in list order.
std::vector<int> ShownTables(const RangeSet* set) {
    std::vector<int> shown;
    for (int i = 0; i < TableCount(); ++i) {
        const Mesa* table = TableAt(i);
        if (table->employee_consumption) continue;
        if (set && !set->Contains(table->state.table_number)) continue;
        shown.push_back(table->state.table_number);
    }
    return shown;
}

// Keeps table numbers and not pointers: each use looks the table up again, so one that has gone is
// noticed as null.
class PagedMapWindow {
  public:
    PagedMapWindow(int employee, std::vector<int> tables, int pages)
        : employee_(employee),
          tables_(std::move(tables)),
          pages_(pages),
          window_(1, 0, kMapColumns * kMapButtonWidth, 56, Translate("Tables\achair")),
          previous_(&window_, 0, kControlsTop, 10, 6, Translate("Previous"), kPrevious, 0xFF, 0),
          next_(&window_, 10, kControlsTop, 10, 6, Translate("Next"), kNext, 0xFF, 0),
          page_(&window_, 21, kControlsTop, 8, "", static_cast<int>(EditType::Text), false, 0,
                Translate("Actual Page"), 0, 12, false, 0),
          edit_areas_(&window_, 30, kControlsTop, 10, 6, Translate("Edit\\Areas"), kEditAreas, 0xFF, 0),
          totals_(&window_, 40, kControlsTop, 10, 6, Translate("Totals"), kTotals, 0xFF, 0),
          open_tables_(&window_, 50, kControlsTop, 10, 6, Translate("Open\\Tables"), kOpenTables, 0xFF, 0) {
        totals_.SetEnableState(EmployeeMayDo(employee, kSeeTotals));
        // Buttons run row by row: j = 7 is column 1 of row 1, at x 10 and y 6.
        for (int j = 0; j < kMapButtons; ++j)
            buttons_[static_cast<size_t>(j)].Init(&window_, j % kMapColumns * kMapButtonWidth,
                                                  j / kMapColumns * kMapButtonHeight, kMapButtonWidth,
                                                  kMapButtonHeight, "", kFirstTableButton + j, 0, 0);
        // The skin's table faces tell free, open and billed tables apart.
        for (Button& button : buttons_) button.SetType(kButtonTwoPart);
    }

    // Covers an exit from Run by exception; after a normal exit bound_ is already empty and this
    // does nothing.
    ~PagedMapWindow() { UnbindPage(); }

    bool Run(int page) {
        page_number_ = page;
        ShowPage();
        bool list_asked = false;
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, static_cast<int>(DialogMode::UnusedBack), 0);
            // Looked at before the code, so a pending toolbar command wins over a button press
            // from the same wait.
            if (PendingToolbarCommand != kToolbarNone) break;
            if (code == kOpenTables) {
                list_asked = true;
                break;
            }
            if (code == kTotals) TotalsWindow();
            if (code == kEditAreas) GraphicalMapEditor();
            if ((code == kPrevious || code == kNext) && pages_ > 1) {
                // Going back adds pages_ - 1 to avoid a negative remainder: with 3 pages, Previous
                // on page 0 gives 2 % 3 = 2, and Next on page 2 gives 3 % 3 = 0.
                page_number_ = (page_number_ + (code == kNext ? 1 : pages_ - 1)) % pages_;
                ShowPage();
            }
            if (code >= kFirstTableButton && code < kFirstTableButton + kMapButtons) {
                // On page 1 code 15 gives 48 + 15 - 10 = 53. The bound check below covers the
                // empty places of the last page.
                const size_t at = static_cast<size_t>(page_number_ * kMapButtons + code - kFirstTableButton);
                if (at < tables_.size()) ShowTable(tables_[at]);
            }
            if (code == kNoDialogCode && KeyAvailable()) OnKey();
        }
        // PagedTableMap reads the page back under the same key, so the two formats must stay
        // equal.
        RememberInt(true, page_number_, "MMP%03d", ThisTerminal.number);
        UnbindPage();
        window_.hide();
        return list_asked;
    }

  private:
    void ShowPage() {
        // Has to come before the new bindings, since the same buttons serve every page and would
        // otherwise stay tied to the tables of the page before.
        UnbindPage();
        page_.SetText(String::Format("%d / %d", page_number_ + 1, pages_).CStr());
        for (int j = 0; j < kMapButtons; ++j) {
            Button& button = buttons_[static_cast<size_t>(j)];
            const size_t at = static_cast<size_t>(page_number_ * kMapButtons + j);
            Mesa* table = at < tables_.size() ? FindMesa(tables_[at]) : nullptr;
            if (table) {
                table->BindMapButton(&button, -1);
                bound_.push_back(table->state.table_number);
                continue;
            }
            // A place past the last table, or whose table no longer exists, is reset so that it
            // doesn't keep the look of the previous page.
            button.SetColor(0);
            button.SetCaption("\\");
            button.Disable();
        }
    }

    void UnbindPage() {
        for (int number : bound_)
            if (Mesa* table = FindMesa(number)) table->UnbindMapButton();
        bound_.clear();
    }

    // A digit asks for a table number; a table key opens its table; other keys are dropped.
    void OnKey() {
        const KeyEvent key = GetKey();
        if (key.character >= '0' && key.character <= '9') {
            // The digit goes back into the key queue so that the number dialog receives it as its
            // first digit.
            UngetKey(key.code, key.character);
            const int number = InputNumberDialog(Translate("Table\achair"), 5);
            if (FindMesa(number)) ShowTable(number);
            return;
        }
        if (const std::optional<int> table = TableOfKey(key.code); table && FindMesa(*table))
            ShowTable(*table);
    }

    void ShowTable(int number) {
        if (Mesa* table = FindMesa(number)) ShowTableInformation(*table);
    }

    int employee_;
    std::vector<int> tables_;
    int pages_;
    int page_number_ = 0;
    std::vector<int> bound_;
    Window window_;
    Button previous_;
    Button next_;
    Edit page_;
    Button edit_areas_;
    Button totals_;
    Button open_tables_;
    std::array<Button, kMapButtons> buttons_;
};

}  // namespace

bool PagedTableMap(int employee) {
    RangeSet set;
    bool all = false;
    if (!TablesShownTo(employee, set, all)) return false;
    // A null set stands for no restriction, so the contents of set play no part when all is true.
    const RangeSet* shown = all ? nullptr : &set;
    const int count = CountTables(shown);
    // Rounds up and keeps one page for an empty map: 0 tables give 1 page, 48 give 1 and 49 give
    // 2.
    const int pages = std::max(1, (count + kMapButtons - 1) / kMapButtons);
    // The remembered page may lie past the end when fewer tables are visible now; the map then
    // starts at the first.
    int page = RecallInt("MMP%03d", ThisTerminal.number);
    if (page < 0 || page >= pages) page = 0;
    return PagedMapWindow(employee, ShownTables(shown), pages).Run(page);
}

int CountTables(const RangeSet* set) { return static_cast<int>(ShownTables(set).size()); }
