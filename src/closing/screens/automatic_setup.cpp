/*
 * Shows two modal forms that edit the parameters of the unattended work and writes them back once
 * the user leaves with OK. Check boxes, numbers and texts come from constant row tables: ParamRows
 * builds components from a table and later turns their contents back into parameter values. The
 * opening form adds two check lists and a field whose value belongs to the selected employee, so
 * it keeps a map of those values while the user moves through the list. Edits stay in the
 * components and that map until Run has seen OK; any other way out drops them with the window
 * object.
 */
#include "closing/screens/automatic_setup.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "closing/automatic/automatic_settings.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/window.h"

namespace {

// Codes that Window::DoEvents returns for the components. One enum serves both forms, and their
// loops end only on kOk, kCancel or kNoDialogCode.
enum DialogCode : int {
    kOk = 1,
    kCancel = 2,
    kCashierList = 10,
    kEmployeeList = 11,
    kMarkCashier = 12,
    kMarkEmployee = 13,
    kClockInCashier = 14,
};

enum class RowKind : uint8_t { Check, Number, Text };

// One parameter of a form: a check box (integer 0 or 1), a number (integer) or a text.
struct ParamRow {
    // Decides both the component that is built and the field filled on storing: a Text row fills
    // text, the other two kinds fill value.
    RowKind kind;
    const char* code;
    const char* caption;
    int left;
    int top;
};

// An edit takes its caption above it and five rows in all; a check box three.
constexpr ParamRow kReportRows[] = {
    {RowKind::Check, "CXAUTO", "Automatic day close", 1, 1},
    {RowKind::Text, "CXTIME", "Day close time (hh:mm:ss)", 1, 5},
    {RowKind::Number, "CXAEMP", "Employee of the day close", 1, 10},
    {RowKind::Check, "CXFOR", "Forced day close", 1, 15},
    {RowKind::Check, "COUTAU", "Time clock out at day close", 1, 18},
    {RowKind::Check, "GAP42", "Close without dialogs", 1, 21},
    {RowKind::Check, "CKAUTO", "Automatic clock out", 1, 24},
    {RowKind::Text, "CKTIME", "Clock out time (hh:mm:ss)", 1, 28},
    {RowKind::Check, "GAPUR4", "Daily report at day close", 31, 1},
    {RowKind::Number, "GAP41", "Family level (-1 none)", 31, 5},
    {RowKind::Number, "GAP43", "Area level", 31, 10},
    {RowKind::Check, "GAP45", "Detailed discounts", 31, 15},
    {RowKind::Check, "PRTHOR", "Sales per hour", 31, 18},
    {RowKind::Check, "GAP23", "Sessions report at day close", 31, 21},
    {RowKind::Check, "GAP11", "Cancelation details", 31, 24},
    {RowKind::Check, "GAP12", "Offer details", 31, 27},
    {RowKind::Check, "GAP13", "Consumption details", 31, 30},
    {RowKind::Check, "GAP14", "Converted values", 31, 33},
};

constexpr ParamRow kOpeningRows[] = {
    {RowKind::Check, "AUTFOR", "Open without countdown", 1, 33},
    {RowKind::Check, "GBOLSA", "Clock-in with purse", 31, 33},
    {RowKind::Text, "GFMBOL", "Purse amount", 31, 37},
};

// A parameter's integer, else its text read as a number ("CXAEMP" keeps either).
int ParamNumber(const char* code) {
    // A stored 0 cannot be told from an absent integer, so 0 sends the lookup on to the text; an
    // integer of 7 is returned without reading the text.
    const int value = PendingParamInt(0, code, 0);
    return value != 0 ? value : TextAsNumber(PendingParamText(code).View());
}

// The components of the rows, in row order, and what they hold when the form is stored.
class ParamRows {
  public:
    // The span refers to the caller's table without copying it, so the table must outlive this
    // object; both tables here are namespace constants. Check boxes and edits go into separate
    // vectors, each in row order, and Values relies on that.
    ParamRows(Window* window, std::span<const ParamRow> rows) : rows_(rows) {
        for (const ParamRow& row : rows) {
            if (row.kind == RowKind::Check) {
                auto box =
                    std::make_unique<CheckBox>(window, row.left, row.top, 28, Translate(row.caption), 0, 0);
                // Any nonzero integer shows as checked: a parameter holding 5 goes back as 1 after
                // OK.
                box->SetState(PendingParamInt(0, row.code, 0) != 0 ? 1 : 0);
                checks_.push_back(std::move(box));
                continue;
            }
            const String text = row.kind == RowKind::Text ? PendingParamText(row.code)
                                                          : String::Format("%d", ParamNumber(row.code));
            edits_.push_back(std::make_unique<Edit>(window, row.left, row.top, 20, text.CStr(),
                                                    static_cast<int>(EditType::Text), true, 0,
                                                    Translate(row.caption), 0, 20, false, 0));
        }
    }

    // Walks the rows in the constructor's order with one counter per vector. For kOpeningRows,
    // "AUTFOR" takes checks_[0], "GBOLSA" checks_[1] and "GFMBOL" edits_[0]. If a row kind were
    // sorted into the vectors differently here and in the constructor, values would end up under
    // the wrong parameter.
    std::vector<GeneralParamValue> Values() const {
        std::vector<GeneralParamValue> values;
        size_t check = 0, edit = 0;
        for (const ParamRow& row : rows_) {
            GeneralParamValue value{row.code, 0, std::nullopt};
            if (row.kind == RowKind::Check) {
                value.value = checks_[check++]->GetState() != 0 ? 1 : 0;
            } else {
                // Spaces around the input are dropped first. For a Number row atoi stops at the
                // first character that is no digit, so "12a" gives 12 and an empty field gives 0.
                const String text = edits_[edit++]->GetText().Trim();
                if (row.kind == RowKind::Text)
                    value.text = std::string(text.View());
                else
                    value.value = std::atoi(text.CStr());
            }
            values.push_back(std::move(value));
        }
        return values;
    }

  private:
    std::span<const ParamRow> rows_;
    std::vector<std::unique_ptr<CheckBox>> checks_;
    std::vector<std::unique_ptr<Edit>> edits_;
};

class AutomaticReportsWindow {
  public:
    AutomaticReportsWindow()
        : window_(2, 2, 60, 45, Translate("Automatic Reports")),
          rows_(&window_, kReportRows),
          ok_(&window_, 1, 37, 12, 5, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 14, 37, 12, 5, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {}

    // Codes from the check boxes and edits need no handling, since their contents are read only
    // after OK. Hiding the window does not destroy the components, so Values can still read them.
    void Run() {
        int code;
        do {
            code = Window::DoEvents(&window_, 0, 0, 0);
        } while (code != kOk && code != kCancel && code != kNoDialogCode);
        window_.hide();
        if (code == kOk) StoreGeneralParams(rows_.Values());
    }

  private:
    // The component constructors take the address of window_, so it is declared first: it is built
    // before them and destroyed after them.
    Window window_;
    ParamRows rows_;
    Button ok_;
    Button cancel_;
};

class AutomaticOpeningWindow {
  public:
    AutomaticOpeningWindow()
        : window_(2, 2, 60, 48, Translate("Automatic Opening")),
          cashiers_(&window_, 1, 1, 28, 24, Translate("Cashiers"), kCashierList),
          mark_cashier_(&window_, 1, 26, 8, 5, "+ / -", kMarkCashier, 0x43FF, 0),
          employees_(&window_, 31, 1, 28, 24, Translate("Employees"), kEmployeeList),
          mark_employee_(&window_, 31, 26, 8, 5, "+ / -", kMarkEmployee, 0x43FF, 0),
          clock_in_cashier_(&window_, 41, 28, 18, "", static_cast<int>(EditType::WholeNumber), true,
                            kClockInCashier, Translate("Cashier"), 0, 2, false, 0),
          rows_(&window_, kOpeningRows),
          ok_(&window_, 1, 42, 12, 5, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 14, 42, 12, 5, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {
        // The lists are declared ahead of their buttons, so the two are linked here, when both
        // exist.
        cashiers_.MakeCheckList(&mark_cashier_);
        employees_.MakeCheckList(&mark_employee_);
    }

    void Run() {
        Fill();
        int code;
        do {
            code = Window::DoEvents(&window_, 0, 0, 0);
            Act(code);
        } while (code != kOk && code != kCancel && code != kNoDialogCode);
        window_.hide();
        if (code == kOk) Store();
    }

  private:
    // Items carry number x 16 + 15.
    static int NumberOf(int item_code) { return item_code < 0 ? -1 : item_code / 16; }

    // Cashiers outside 1 to 98 and deleted employees are left out. Cashier 12 gets the code 12 x
    // 16 + 15 = 207, which NumberOf turns back into 207 / 16 = 12. An item is added before its
    // mark is set, because the mark finds it by that code.
    void Fill() {
        if (const Table* tills = Table::Lookup(CashierDefRecord::kTableName))
            for (int i = 0; i < tills->Count(); ++i)
                if (const auto till = tills->GetAt<CashierDefRecord>(i);
                    till && till->codigo >= 1 && till->codigo <= 98) {
                    cashiers_.AddItem(String::Format("%2d %s", till->codigo, till->dscr).CStr(),
                                      till->codigo * 16 + 15, 0);
                    cashiers_.SetMarkByCode(till->codigo * 16 + 15,
                                            MarkedForAutomaticOpening("GCXAUT", till->codigo));
                }
        if (const Table* people = Table::Lookup(EmployeeRecord::kTableName))
            for (int i = 0; i < people->Count(); ++i)
                if (const auto person = people->GetAt<EmployeeRecord>(i); person && !person->deleted) {
                    employees_.AddItem(person->name, person->code * 16 + 15, 0);
                    employees_.SetMarkByCode(person->code * 16 + 15,
                                             MarkedForAutomaticOpening("EMPAUT", person->code));
                    // Filled for unmarked employees too, so that one who is marked later already
                    // has a cashier to show and store.
                    clock_in_cashiers_[person->code] = PendingParamInt(person->code, "CXDEMP", 1);
                }
        // The selection has to be made first, since ShowClockInCashier reads the selected
        // employee.
        cashiers_.SelectFirst();
        employees_.SelectFirst();
        cashiers_.SetButton();
        employees_.SetButton();
        ShowClockInCashier();
    }

    void Act(int code) {
        switch (code) {
            case kMarkCashier:
                (void)cashiers_.ToggleCheck();
                break;
            case kMarkEmployee:
                (void)employees_.ToggleCheck();
                break;
            case kCashierList:
                cashiers_.SetButton();
                break;
            case kEmployeeList:
                employees_.SetButton();
                ShowClockInCashier();
                break;
            case kClockInCashier:
                // The typed cashier is kept at once, because selecting another employee overwrites
                // the field. Without a selection NumberOf gives -1 and the input is ignored.
                if (const int employee = NumberOf(employees_.SelectedCode()); employee > 0)
                    clock_in_cashiers_[employee] = clock_in_cashier_.GetInt();
                break;
            default:
                break;
        }
    }

    void ShowClockInCashier() {
        const int employee = NumberOf(employees_.SelectedCode());
        // Looking up an unknown number with [] would add an entry of 0; Fill has already entered
        // each listed employee.
        clock_in_cashier_.SetInt(employee > 0 ? clock_in_cashiers_[employee] : 1);
    }

    // Returns unmarked items as well as marked ones, so that StoreOpeningMarks also learns which
    // marks were taken away.
    static std::vector<OpeningMark> Marks(const ListBox& list) {
        std::vector<OpeningMark> marks;
        for (int i = 0; i < list.Count(); ++i)
            marks.push_back({NumberOf(list.ItemAt(i)->code), list.GetMark(i)});
        return marks;
    }

    void Store() {
        StoreOpeningMarks("GCXAUT", Marks(cashiers_));
        StoreOpeningMarks("EMPAUT", Marks(employees_));
        std::vector<std::pair<int, int>> cashiers;
        // Only marked employees pass on a cashier: with employee 7 marked for cashier 3 and
        // employee 8 unmarked, the list holds just the pair 7, 3.
        for (const OpeningMark& mark : Marks(employees_))
            if (mark.marked) cashiers.emplace_back(mark.record, clock_in_cashiers_[mark.record]);
        StoreRecordValues("CXDEMP", cashiers);
        StoreGeneralParams(rows_.Values());
    }

    Window window_;
    ListBox cashiers_;
    Button mark_cashier_;
    ListBox employees_;
    Button mark_employee_;
    Edit clock_in_cashier_;
    ParamRows rows_;
    Button ok_;
    Button cancel_;
    std::map<int, int> clock_in_cashiers_;
};

}  // namespace

void AutomaticReportsSetup() { AutomaticReportsWindow().Run(); }

void AutomaticOpeningSetup() { AutomaticOpeningWindow().Run(); }
