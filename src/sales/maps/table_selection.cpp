/*
 * Lets an employee choose a table, from the buttons or by number, key, card, picture map or
 * self-consumption. TableSelectionDialog loads the employee, has the window gather the eligible
 * tables into blocks, and answers at once where no choice is needed. Otherwise Run shows one block
 * at a time, TableOf turns each input into a table number and Acceptable decides whether it ends
 * the loop. A result of 0 means no table, and PendingToolbarCommand carries the reason for leaving
 * to the caller. Buttons bound to tables are released before another block is shown and before the
 * window closes.
 */
#include "sales/maps/table_selection.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "data/access/access_checks.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/memory/remembered_values.h"
#include "data/params/parameters.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/regex/range_set.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "sales/tablemap/graphical_map.h"
#include "sales/tablemap/map_rules.h"
#include "sales/tablemap/table_map_areas.h"
#include "sales/tables/table_list.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/card_data.h"
#include "ui/input/key_ring.h"
#include "ui/input/keyboard_layout.h"
#include "ui/screen/screen_geometry.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// None of these may have 14 in the low four bits, because TableOf takes such codes for table
// buttons.
enum SelectionCode : int {
    kSelfConsumption = 1,
    kKeyboard = 3,
    kBlockList = 5,
    kMap = 6,
};

// Separate bits, since Options combines them in one number and BuildComponents counts and places
// buttons by them.
enum OptionBit : int {
    kOptionSelfConsumption = 1,
    kOptionKeyboard = 4,
    kOptionMap = 8,  // the areas' pictures, where the table map has any
};

enum SelectionRight : int {
    kConsumptionOfOthers = 307,
    kOwnConsumption = 319,
};

// Areas whose tables a credit note keeps open; no lines move there.
constexpr int kCreditNoteAreaParam = 46;
constexpr int kRecoveredDocumentsAreaParam = 55;
// Cards that choose a table: magnetic cards and bar codes.
constexpr int kTableCardTypes = kCardMagnetic | kCardBarCode;
constexpr int kColumns = 4;
constexpr int kButtonWidth = 10;
constexpr int kButtonHeight = 6;
// The list of blocks is 19 cells wide, narrower on a portrait screen, so that the window with its
// four columns of tables fits the screen.
int ListWidth() { return std::clamp(WorkColumns - 6 - kColumns * kButtonWidth, 13, 19); }
// With WorkColumns at 65 the list is 19 wide and the tables start at 21; at 60 it is 14 wide and
// they start at 16.
int ButtonsLeft() { return ListWidth() + 2; }
// As high as seven rows of table buttons, which with four columns makes the 28 tables of a block.
constexpr int kListHeight = 7 * kButtonHeight;
constexpr int kOptionRowHeight = 7;

// One row of the list: up to 28 tables of one local.
struct TableBlock {
    int local = 0;
    bool first_of_local = false;
    std::vector<int> tables;
    // Needs a table in the block, which holds because CollectBlocks adds one right after creating
    // it. Table 12 of local 3 gives 12003, so blocks of one local differ by their first table.
    int ItemCode() const { return tables.front() * 1000 + local; }
};

// One of the three marks is enough to rule the local out. This is asked only when the selection is
// for a destination.
bool ExcludedFromDestination(const LocalRecord& local) {
    return GetAreaParam(local.code, kCreditNoteAreaParam, 0) != 0 ||
           GetAreaParam(local.code, kRecoveredDocumentsAreaParam, 0) != 0 ||
           HasLocalOption2(local, kLocal2Refund);
}

// Consumption tables are numbered from a common base plus the employee's code. A missing table, or
// an ordinary one that happens to have the number, gives 0.
int OwnConsumptionTable(const EmployeeRecord& employee) {
    const int number = Mesa::consumption_base + employee.code;
    const Mesa* table = FindMesa(number);
    return table && table->employee_consumption ? number : 0;
}

class TableSelectionWindow {
  public:
    TableSelectionWindow(int employee, std::optional<EmployeeRecord> record, bool destination,
                         bool captions_only)
        : employee_(employee),
          record_(std::move(record)),
          destination_(destination),
          captions_only_(captions_only),
          window_(1, 2, ButtonsLeft() + kColumns * kButtonWidth, kListHeight + 1,
                  Translate(destination ? "Destination table selection" : "Table selection")) {}

    ~TableSelectionWindow() { UnbindButtons(); }

    // The eligible tables of every local, in blocks.
    void CollectBlocks() {
        RangeSet allowed;
        // Text that fails to parse leaves the set empty; then the only tables that pass Eligible
        // are open ones that the employee opened.
        if (!allowed.Parse(GetTerminalParamText("LIMMES", "1:999999").CStr())) allowed.Clear();
        RangeSet group;
        // Without a record the group stays empty, which does no harm: the employee is then -1 and
        // Eligible doesn't ask for the group.
        if (record_ && !group.Parse(TrimmedText(record_->table_group).CStr())) group.Clear();
        const Table* locals = Table::Lookup(LocalRecord::kTableName);
        if (!locals) return;
        for (int i = 0; i < locals->Count(); ++i) {
            const auto local = locals->GetAt<LocalRecord>(i);
            // Tables of employee consumption don't appear among the buttons; they are reached
            // through the self-consumption option.
            if (!local || HasLocalOption(*local, kLocalEmployeeConsumption)) continue;
            if (destination_ && ExcludedFromDestination(*local)) continue;
            RangeSet tables;
            if (!tables.Parse(TrimmedText(local->tables).CStr())) continue;
            bool first = true;
            // A negative number ends the walk through the set.
            for (int n = tables.First(); n >= 0; n = tables.Next()) {
                if (!Eligible(n, allowed, group)) continue;
                // A new row starts with each local and again when the last one is full: 60
                // eligible tables of one local make rows of 28, 28 and 4. Only the first of them
                // gets first_of_local, and a local without eligible tables gets no row.
                if (blocks_.empty() || blocks_.back().local != local->code ||
                    static_cast<int>(blocks_.back().tables.size()) == kSelectionButtons || first) {
                    blocks_.push_back({local->code, first, {}});
                    first = false;
                }
                blocks_.back().tables.push_back(n);
                ++eligible_;
            }
        }
        // Orders the rows by local code. The sort must be stable, so that the rows of one local
        // keep their order and the one with first_of_local stays on top.
        std::stable_sort(blocks_.begin(), blocks_.end(),
                         [](const TableBlock& a, const TableBlock& b) { return a.local < b.local; });
    }

    int EligibleCount() const { return eligible_; }
    // Call only when EligibleCount is above zero, as there is no block to read otherwise.
    int OnlyTable() const { return blocks_.front().tables.front(); }

    // Needs no components, so the dialog can ask for the options before it decides whether to show
    // the window at all.
    int Options() const {
        int options = 0;
        // Self-consumption needs a known employee with right 319 and an existing table of his own,
        // and is not offered as a destination.
        if (!destination_ && record_ && AccessLevelAllows(record_->category, kOwnConsumption) &&
            FindMesa(Mesa::consumption_base + record_->code) != nullptr)
            options |= kOptionSelfConsumption;
        if (OnScreenKeyboard) options |= kOptionKeyboard;
        if (!destination_ && TableMapHasPictures()) options |= kOptionMap;
        return options;
    }

    int Run(int options) {
        // The list and buttons are made here and not in the constructor, so a selection settled
        // without the window doesn't create them. ShowBlock and SelectedBlock depend on them.
        BuildComponents(options);
        ShowBlock(SelectedBlock());
        int chosen = 0;
        while (chosen == 0) {
            const int code = Window::DoEvents(&window_, 1, static_cast<int>(DialogMode::UnusedBack), 0);
            if (PendingToolbarCommand != kToolbarNone) break;
            const std::optional<int> table = TableOf(code);
            // A refused table, or a 0 from the self-consumption dialog, leaves chosen at 0 and the
            // window goes on waiting.
            if (table && Acceptable(*table)) chosen = *table;
        }
        UnbindButtons();
        window_.hide();
        if (chosen != 0) {
            // SelectedBlock reads this under the same key to open on the same block next time.
            RememberInt(true, chosen, "UME%06d", employee_);
            return chosen;
        }
        // Giving up a destination uses the Escape, so the caller's screen doesn't close as well;
        // in a plain selection it stays pending for the caller.
        if (destination_ && PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
        return 0;
    }

  private:
    // There are two ways in. The table lies within the terminal's limits and the employee's group,
    // with the group ignored for employee -1; or it is open and this employee opened it, which
    // counts even outside both sets, so he can still get back to it.
    bool Eligible(int number, const RangeSet& allowed, const RangeSet& group) const {
        const Mesa* table = FindMesa(number);
        if (!table) return false;
        if (allowed.Contains(number) && (employee_ == -1 || group.Contains(number))) return true;
        return table->state.is_open && employee_ > 0 && table->header.opening_emp == employee_;
    }

    void BuildComponents(int options) {
        const int option_buttons = ((options & kOptionSelfConsumption) ? 1 : 0) +
                                   ((options & kOptionKeyboard) ? 1 : 0) + ((options & kOptionMap) ? 1 : 0);
        // Two option buttons a row under a full list; one a row, as wide as the list, under the
        // narrower list of a portrait screen, so that their captions fit.
        const int per_row = ListWidth() >= 19 ? 2 : 1;
        // Rounds the option rows up and takes their height from the list. Three options at two a
        // row need 2 rows, leaving 42 - 14 = 28; at one a row they need 3, leaving 21.
        const int list_height = kListHeight - (option_buttons + per_row - 1) / per_row * kOptionRowHeight;
        list_.Init(&window_, 1, 1, ListWidth(), list_height, "", kBlockList);
        const std::array<int, 2> tabs = {0, (ListWidth() * 8 - 26) | 0x20000};
        list_.SetTabs(2, tabs.data());
        for (const TableBlock& block : blocks_) {
            // The local's name stands on its first row only; further rows show just the number of
            // their first table.
            const String text = String::Format(
                "%s\t%d", block.first_of_local ? LocalName(block.local).CStr() : "", block.tables.front());
            list_.AddItem(text.CStr(), block.ItemCode(), 0);
        }
        int left = 1;
        const int top = list_height + 2;
        const int width = per_row == 2 ? (ListWidth() - 1) / 2 : ListWidth();
        if (options & kOptionSelfConsumption) {
            self_consumption_.Init(&window_, left, top, width, kOptionRowHeight - 1,
                                   Translate("Self\\Consumption"), kSelfConsumption, 0xFF, 0);
            left += width + 1;
        }
        int row = top;
        // Wraps to a new row when the button would pass the list's right edge. With a list of 19
        // the width is 9, so buttons start at 1 and 11, and a third, which would end past 20, goes
        // to the next row at 1.
        auto place = [&](Button& button, const char* caption, int code) {
            if (left + width > ListWidth() + 1) {
                left = 1;
                row += kOptionRowHeight;
            }
            button.Init(&window_, left, row, width, kOptionRowHeight - 1, caption, code, 0xFF, 0);
            left += width + 1;
        };
        if (options & kOptionKeyboard) place(keyboard_, Translate("Keyboard"), kKeyboard);
        if (options & kOptionMap) place(map_, Translate("Map"), kMap);
        // The buttons start with code 0 and no caption; ShowBlock gives them both for the block on
        // view.
        for (int i = 0; i < kSelectionButtons; ++i) {
            buttons_[static_cast<size_t>(i)].Init(&window_, ButtonsLeft() + i % kColumns * kButtonWidth,
                                                  1 + i / kColumns * kButtonHeight, kButtonWidth,
                                                  kButtonHeight, "", 0, 0xFF, 0);
            // The skin's table faces tell free, open and billed tables apart.
            buttons_[static_cast<size_t>(i)].SetType(kButtonTwoPart);
        }
    }

    static String LocalName(int code) {
        const Table* locals = Table::Lookup(LocalRecord::kTableName);
        const auto local = locals ? locals->GetByCode<LocalRecord>(code) : std::nullopt;
        return local ? TrimmedText(local->description) : String();
    }

    // The block of the table last chosen by the employee, else the first.
    int SelectedBlock() {
        // A remembered table that is no longer eligible is in no block, and the first block is
        // shown.
        const int remembered = RecallInt("UME%06d", employee_);
        for (size_t i = 0; i < blocks_.size(); ++i) {
            const auto& tables = blocks_[i].tables;
            if (std::find(tables.begin(), tables.end(), remembered) != tables.end()) {
                // List rows were added in the order of blocks_, so the row and the block share one
                // index. ShowBlock relies on the same match.
                list_.SetSelectedIndex(static_cast<int>(i));
                return static_cast<int>(i);
            }
        }
        list_.SelectFirst();
        return 0;
    }

    // An index outside the blocks, such as a list without a selection, counts as an empty block
    // and hides all the buttons.
    void ShowBlock(int index) {
        // The buttons are reused for each block, so the tables of the block before must release
        // them first.
        UnbindButtons();
        const std::vector<int> empty;
        const std::vector<int>& tables = index >= 0 && index < static_cast<int>(blocks_.size())
                                             ? blocks_[static_cast<size_t>(index)].tables
                                             : empty;
        for (int i = 0; i < kSelectionButtons; ++i) {
            Button& button = buttons_[static_cast<size_t>(i)];
            if (i >= static_cast<int>(tables.size())) {
                button.Hide();
                continue;
            }
            Mesa* table = FindMesa(tables[static_cast<size_t>(i)]);
            // TableOf recovers the table number from this code, so the two have to agree on its
            // form.
            button.code = TableButtonCode(tables[static_cast<size_t>(i)], i);
            button.SetVisibleState(true);
            // With captions only, the table is not bound to the button and nothing goes into
            // bound_, so there is nothing to release later.
            if (captions_only_) {
                button.SetCaption(table->DisplayName().CStr());
            } else {
                table->BindMapButton(&button, employee_);
                bound_.push_back(tables[static_cast<size_t>(i)]);
            }
        }
    }

    void UnbindButtons() {
        for (int number : bound_)
            if (Mesa* table = FindMesa(number)) table->UnbindMapButton();
        bound_.clear();
    }

    // The table that a press, key or card chose; nullopt when none was.
    std::optional<int> TableOf(int code) {
        if (code == kBlockList) {
            ShowBlock(list_.SelectedIndex());
            return std::nullopt;
        }
        // A number typed here may lie outside the blocks; Run passes it to Acceptable like the
        // rest.
        if (code == kKeyboard) return AskTableNumber(employee_);
        if (code == kMap) {
            // Closing the map or asking for the buttons comes back here.
            const int chosen = GraphicalTableSelection();
            return chosen > 0 ? std::optional<int>(chosen) : std::nullopt;
        }
        // A 0 from here means the self-consumption choice was given up or not possible.
        if (code == kSelfConsumption) return record_ ? ConsumptionTableFor(*record_) : 0;
        // A table button has 14 in its low four bits and its table number in the multiples of
        // 1600: 19214 is 12 * 1600 + 14 and gives table 12.
        if (code >= 0 && (code & 15) == 14) return code / 1600;
        // Keys and cards are looked at only when the wait ended without a code.
        if (code != kNoDialogCode) return std::nullopt;
        if (KeyAvailable()) {
            // Peeking leaves a digit in the queue for the number dialog to take as its first.
            // Another key is removed before the lookup, so one that belongs to no table doesn't
            // come up again on the next pass.
            const KeyEvent key = PeepKey();
            if (key.character >= '0' && key.character <= '9') return AskTableNumber(employee_);
            (void)GetKey();
            return TableOfKey(key.code);
        }
        if (CardDataPending()) {
            // A card of another type has to be cleared, or it would still be pending after the
            // next wait.
            if (!CardDataMatches(kTableCardTypes)) {
                ClearCardData();
                return std::nullopt;
            }
            // The terminal's limits apply to cards as they do to the buttons.
            RangeSet allowed;
            if (!allowed.Parse(GetTerminalParamText("LIMMES", "1:999999").CStr())) allowed.Clear();
            RangeSet group;
            const bool grouped = record_ && group.Parse(TrimmedText(record_->table_group).CStr());
            // The card number must be read before the card data is cleared below.
            const CardTable card =
                TableForCard(static_cast<int>(CardDataNumber()), &allowed, grouped ? &group : nullptr);
            ClearCardData();
            if (card.table < 0) return std::nullopt;
            // The client stays here until TableSelectionDialog copies it out together with a
            // chosen table.
            client_ = card.client;
            return card.table;
        }
        return std::nullopt;
    }

    // Final check for all the ways of choosing. Numbers from the keyboard, a key, a card or the
    // map don't come from the blocks, so existence and access are tested again, and a consumption
    // table is refused as a destination.
    bool Acceptable(int number) const {
        const Mesa* table = FindMesa(number);
        if (!table || !table->MayAccess(employee_)) return false;
        return !(destination_ && table->employee_consumption);
    }

  public:
    int client_ = kNoClient;

  private:
    int employee_;
    std::optional<EmployeeRecord> record_;
    bool destination_;
    bool captions_only_;
    std::vector<TableBlock> blocks_;
    int eligible_ = 0;
    std::vector<int> bound_;
    // Stands before the list and buttons, which are given its address, so that it is destroyed
    // after them.
    Window window_;
    ListBox list_;
    Button self_consumption_;
    Button keyboard_;
    Button map_;
    std::array<Button, kSelectionButtons> buttons_;
};

}  // namespace

int TableSelection(int employee, bool destination, bool& single, int& client) {
    // Set first, so that leaving without a table or choosing one without a card reports no client.
    client = kNoClient;
    // A card read at the selection names its client too; the sales screen opens the table for him.
    return TableSelectionDialog(employee, destination, &single, &client, false);
}

int TableSelectionDialog(int employee, bool destination, bool* single, int* client, bool captions_only) {
    std::optional<EmployeeRecord> record;
    // Employee -1 stands for no particular employee: the record stays empty, and with it the table
    // group and self-consumption drop out.
    if (employee != -1) {
        record = FindEmployee(employee);
        if (!record) {
            (void)ErrorBox(ErrorType::Internal, Translate("Unknown employee"));
            // Set so that the caller sees a request to leave and not just a missing table.
            PendingToolbarCommand = kToolbarEscape;
            return 0;
        }
    }
    TableSelectionWindow window(employee, record, destination, captions_only);
    window.CollectBlocks();
    const int options = window.Options();
    // With no table to offer, self-consumption is tried directly if available; otherwise the
    // selection is left as if by Escape.
    if (window.EligibleCount() == 0) {
        if ((options & kOptionSelfConsumption) && record) return ConsumptionTableFor(*record);
        PendingToolbarCommand = kToolbarEscape;
        return 0;
    }
    if (single) {
        // A lone table is taken without showing the window. If self-consumption is also on offer
        // this happens only while *single comes in false; a caller that passes back the true from
        // an earlier call gets the window, and with it the other option.
        if (window.EligibleCount() == 1 && (!(options & kOptionSelfConsumption) || !*single)) {
            *single = true;
            return window.OnlyTable();
        }
        *single = false;
    }
    const int chosen = window.Run(options);
    if (client && chosen != 0) *client = window.client_;
    return chosen;
}

// Right 307 opens the list of employees with a session, while others go straight to their own
// table.
int ConsumptionTableFor(const EmployeeRecord& employee) {
    if (AccessLevelAllows(employee.category, kConsumptionOfOthers)) return EmployeeSelfRequests(employee);
    return OwnConsumptionTable(employee);
}

// Offers the employees of the current sessions and gives the consumption table of the one picked.
// Returns 0 on cancel, on an empty list, or when the employee asking has no access to that table.
int EmployeeSelfRequests(const EmployeeRecord& employee) {
    enum : int { kOk = 1, kCancel = 2 };
    Window window(16, 15, 33, 24, Translate("Employee Self-Requests"));
    ListBox list(&window, 1, 1, 31, 16, "", 0);
    Button ok(&window, 1, 18, 15, 5, Translate("OK"), kOk, kOkButtonColour, 0);
    Button cancel(&window, 17, 18, 15, 5, Translate("Cancel"), kCancel, kCancelButtonColour, 0);
    if (const Table* sessions = Table::Lookup(CurSessionRecord::kTableName)) {
        for (int i = 0; i < sessions->Count(); ++i) {
            const auto session = sessions->GetAt<CurSessionRecord>(i);
            // Sessions with numero 0 are left out, as are those whose employee has no record.
            if (!session || session->numero == 0) continue;
            const auto person = FindEmployee(session->codigo);
            // The code holds the employee in the upper part: employee 25 becomes 415, and 415 / 16
            // gives 25 again below. The 15 in the low bits keeps it apart from kOk and kCancel.
            if (person) list.AddItem(TrimmedText(person->internal_name).CStr(), person->code * 16 + 15, 0);
        }
    }
    list.Order();
    // Starts on the employee himself, or on the first row when he has no entry. This follows the
    // ordering, so the selection is made in the final list.
    if (list.SetSelected(employee.code * 16 + 15) != 0) list.SelectFirst();
    int code;
    do {
        code = Window::DoEvents(&window, 1, 0, 0);
        // A toolbar command counts as Cancel, since the loop ends only on one of the two button
        // codes.
        if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) code = kCancel;
    } while (code != kOk && code != kCancel);
    // The command ends this dialog alone; left pending, it would also close the selection window
    // underneath.
    PendingToolbarCommand = kToolbarNone;
    window.hide();
    // A negative code means nothing was selected, as with an empty list.
    if (code != kOk || list.SelectedCode() < 0) return 0;
    const int number = Mesa::consumption_base + list.SelectedCode() / 16;
    const Mesa* table = FindMesa(number);
    // Access is tested for the employee who asked and not for the one picked from the list.
    return table && table->MayAccess(employee.code) ? number : 0;
}
