/*
 * Shows the tables of one local as a paged grid of buttons and returns the one picked, and hands
 * this terminal's lock from one table to another. The dialog function gathers the table numbers
 * first and returns 0 without opening a window when there are none; otherwise a window object
 * lives for a single run. While a page is up, its tables are bound to that object's buttons, so a
 * page change or an exit has to unbind them first. Picking a table takes no lock; moving the hold
 * is a separate call.
 */
#include "sales/maps/table_tabs_dialog.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "data/catalogue/local_records.h"
#include "data/tables/table.h"
#include "foundation/regex/range_set.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "sales/tablemap/map_rules.h"
#include "sales/tables/table_list.h"
#include "ui/components/button.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kColumns = 4;
constexpr int kButtonWidth = 10;
constexpr int kButtonHeight = 6;
constexpr int kRows = kTableTabsPerPage / kColumns;
// With 28 tables a page there are 7 rows, so the bottom row starts at 1 + 7 * 6 + 1 = 44 and the
// window is 44 + 6 + 1 = 51 high.
constexpr int kBottomRow = 1 + kRows * kButtonHeight + 1;
constexpr int kWindowWidth = kColumns * kButtonWidth + 2;
constexpr int kWindowHeight = kBottomRow + kButtonHeight + 1;

constexpr int kCancel = kTableTabsCancel;
constexpr int kPageBack = kTableTabsBack;
constexpr int kPageForward = kTableTabsForward;

// Empty when the local is missing or its range text does not parse. Numbers without an existing
// table are dropped, and a number that comes twice is kept once, so that no table is bound to two
// buttons.
std::vector<int> TablesOfLocal(int local_code) {
    std::vector<int> numbers;
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    const auto local = locals ? locals->GetByCode<LocalRecord>(local_code) : std::nullopt;
    RangeSet tables;
    if (!local || !tables.Parse(TrimmedText(local->tables).CStr())) return numbers;
    for (int n = tables.First(); n >= 0; n = tables.Next())
        if (FindMesa(n) && std::find(numbers.begin(), numbers.end(), n) == numbers.end())
            numbers.push_back(n);
    return numbers;
}

String LocalTitle(int local_code) {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    const auto local = locals ? locals->GetByCode<LocalRecord>(local_code) : std::nullopt;
    return local ? TrimmedText(local->description) : String();
}

class TableTabsWindow {
  public:
    TableTabsWindow(const Mesa& table, const EmployeeRecord& employee, std::vector<int> tables)
        : employee_(employee.code),
          tables_(std::move(tables)),
          window_(18, 2, kWindowWidth, kWindowHeight, LocalTitle(table.state.local_code).CStr()),
          back_(&window_, 1, kBottomRow, kButtonWidth, kButtonHeight, "<", kPageBack, 0xFF, 0),
          forward_(&window_, 1 + kButtonWidth, kBottomRow, kButtonWidth, kButtonHeight, ">", kPageForward,
                   0xFF, 0),
          cancel_(&window_, kWindowWidth - 1 - 2 * kButtonWidth, kBottomRow, 2 * kButtonWidth, kButtonHeight,
                  Translate("Cancel"), kCancel, kCancelButtonColour, 0) {
        // Fills row by row: button 5 is column 1, row 1, at x = 1 + 10 = 11 and y = 1 + 6 = 7.
        for (int i = 0; i < kTableTabsPerPage; ++i)
            buttons_[static_cast<size_t>(i)].Init(&window_, 1 + i % kColumns * kButtonWidth,
                                                  1 + i / kColumns * kButtonHeight, kButtonWidth,
                                                  kButtonHeight, "", kNoDialogCode, 0xFF, 0);
        // The page of the table being served comes first.
        const auto at = std::find(tables_.begin(), tables_.end(), table.state.table_number);
        // Integer division gives the page: index 30 lies on page 1. A table that is not in the
        // list leaves page 0.
        if (at != tables_.end()) page_ = static_cast<int>(at - tables_.begin()) / kTableTabsPerPage;
        if (Pages() <= 1) {
            back_.Hide();
            forward_.Hide();
        }
    }

    // A copy would carry bound_ along, and its destructor would unbind tables still shown by the
    // other object.
    TableTabsWindow(const TableTabsWindow&) = delete;
    TableTabsWindow& operator=(const TableTabsWindow&) = delete;
    // Covers an exit that skips the end of Run; after a normal run bound_ is already empty and
    // this does nothing.
    ~TableTabsWindow() { UnbindButtons(); }

    int Run() {
        ShowPage();
        int chosen = 0;
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
                // The escape closes this dialog only; anything else is left for the screen.
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                break;
            }
            if (code == kCancel) break;
            if (code == kPageBack || code == kPageForward) {
                // Wraps both ways without going negative: with 3 pages, back from page 0 gives (0
                // + 2) % 3 = 2, and forward from page 2 gives 0.
                page_ = (page_ + (code == kPageForward ? 1 : Pages() - 1)) % Pages();
                ShowPage();
                continue;
            }
            // Table 5 has code 94, whose low four bits are 14, and 94 / 16 gives 5 back. The sign
            // test matters, since -2 also ends in 14.
            if (code >= 0 && (code & 15) == 14) {
                const Mesa* table = FindMesa(code / 16);
                // A table the employee may not access leaves the loop running, so the dialog just
                // stays open.
                if (table && table->MayAccess(employee_)) {
                    chosen = code / 16;
                    break;
                }
            }
        }
        UnbindButtons();
        window_.hide();
        return chosen;
    }

  private:
    int Pages() const {
        // Rounds up: 28 tables make 1 page, 29 make 2. The minimum of 1 keeps the modulus in Run
        // from dividing by zero.
        return std::max(1, (static_cast<int>(tables_.size()) + kTableTabsPerPage - 1) / kTableTabsPerPage);
    }

    void ShowPage() {
        UnbindButtons();
        for (int i = 0; i < kTableTabsPerPage; ++i) {
            Button& button = buttons_[static_cast<size_t>(i)];
            const size_t index = static_cast<size_t>(page_ * kTableTabsPerPage + i);
            Mesa* table = index < tables_.size() ? FindMesa(tables_[index]) : nullptr;
            if (!table) {
                // Clears the code left by the previous page, so a hidden button no longer stands
                // for a table.
                button.code = kNoDialogCode;
                button.Hide();
                continue;
            }
            button.code = TableTabCode(tables_[index]);
            button.SetVisibleState(true);
            // Bound as on the map: name, total and colour follow the table while the dialog is open.
            table->BindMapButton(&button, employee_);
            bound_.push_back(tables_[index]);
        }
    }

    void UnbindButtons() {
        // Looks each table up again by number, so one that no longer exists is skipped.
        for (int number : bound_)
            if (Mesa* table = FindMesa(number)) table->UnbindMapButton();
        bound_.clear();
    }

    int employee_;
    std::vector<int> tables_;
    int page_ = 0;
    std::vector<int> bound_;

    // Declared before the buttons because their constructors are given its address.
    Window window_;
    std::array<Button, kTableTabsPerPage> buttons_;
    Button back_;
    Button forward_;
    Button cancel_;
};

}  // namespace

int TableTabsDialog(const Mesa& table, const EmployeeRecord& employee) {
    std::vector<int> tables = TablesOfLocal(table.state.local_code);
    if (tables.empty()) return 0;
    return TableTabsWindow(table, employee, std::move(tables)).Run();
}

bool MoveTableHold(Mesa& from, Mesa& to) {
    // Moving to the same table must not reach the release below, which would give up the very lock
    // that is wanted.
    if (&from == &to) return from.LockHeld();
    if (!to.LockHeld() && to.RetryLockWhileShort(0) != TableLockResult::Held) return false;
    // Every change of the table left was saved when it was made; releasing needs no further write.
    if (from.LockHeld()) from.Unlock(false);
    return true;
}
