/*
 * Three nested windows manage printed lists of a table's records. The first picks a master file,
 * the second lists the configurations of that table and prints, creates or deletes them, and the
 * third edits one configuration. A configuration is one list record plus one column record for
 * each printed field, found by the pair of configuration code and field index; a field without a
 * column record is not printed. The editor changes only the working copies of both tables, begun
 * together and then committed or rolled back together, while creating and deleting in the second
 * window take no such detour.
 */
#include "closing/screens/list_report_dialogs.h"

#include <algorithm>
#include <array>
#include <optional>

#include "data/catalogue/client_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/memory/remembered_values.h"
#include "devices/configuration/device_tree.h"
#include "documents/reports/list_report.h"
#include "foundation/text/fixed_text.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

enum ListsCode : int {
    kPrint = 1,
    kDelete = 3,
    kNew = 4,
    kEdit = 5,
};

// The check boxes use kCheck to kCheck + 3, in the order Print, Limits, Order, Totalize. Only
// Print's own code, 20, is told apart later, in Store.
enum ConfigurationCode : int {
    kOk = 1,
    kCancel = 2,
    kFieldList = 10,
    kAlignmentList = 11,
    kCheck = 20,  // the check boxes report 20 and above
};

constexpr int kNewColumns = 40;
constexpr int kNameLength = 20;
constexpr int kLimitLength = 15;
constexpr int kMaxListedFields = 100;
// The factors are stored with 5 integer digits and 3 decimals.
constexpr double kMaxFactor = 99999.999;

// List items carry 16 x code + 15, so that no item code is 0.
int ItemCode(int code) { return 16 * code + 15; }
// Undoes ItemCode: code 3 becomes item 63, and (63 - 15) / 16 is 3 again. An item of 0 would also
// give code 0, because the division truncates towards zero, so callers first make sure that
// something is selected.
int CodeOfItem(int item) { return (item - 15) / 16; }

char Flag(int value) { return value != 0 ? 'S' : 'N'; }
// A value other than 1 or 2 shows as 'E', the letter of left alignment, which is stored as 0.
char AlignmentLetter(int alignment) { return alignment == 1 ? 'C' : alignment == 2 ? 'D' : 'E'; }

// Null when the table is not found; callers check before use.
Table* Configurations() { return Table::Lookup(ListReportRecord::kTableName); }
Table* Columns() { return Table::Lookup(ListReportColumnRecord::kTableName); }

// Keeps the configurations of one table. Printing happens after the window has closed, while
// editing and deleting return to it with a refilled list.
class ListReportsWindow {
  public:
    explicit ListReportsWindow(Table& table)
        : table_(table),
          window_(5, 5, 40, 22, TranslateFormat("Report of %s", table.Name().CStr()).CStr()),
          configurations_(&window_, 1, 1, 24, 13, Translate("Configurations"), 0),
          printer_(&window_, 1, 15, 24, 6, Translate("Printer"), 0),
          print_(&window_, 26, 1, 13, 4, Translate("Print"), kPrint, kOkButtonColour, 0),
          delete_(&window_, 26, 6, 13, 4, Translate("Delete"), kDelete, 0xFF, 0),
          new_(&window_, 26, 11, 13, 4, Translate("New"), kNew, 0xFF, 0),
          edit_(&window_, 26, 16, 13, 4, Translate("Edit"), kEdit, 0xFF, 0) {}

    void Run() {
        // The printers must be in the list before the one remembered for this table can be
        // selected.
        AddPrintersToList(printer_, true, false);
        (void)printer_.SetSelected(RecallInt("%s", ListPrinterKey(table_).CStr()));
        Refill();
        window_.show(false);
        bool print = false;
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) break;
            // A press without a selected configuration is ignored, so print can only become true
            // when Selected() has a value; the dereference after the loop relies on that.
            if (code == kPrint && Selected()) {
                print = true;
                break;
            }
            if (code == kNew) New();
            if (code == kEdit && Selected()) {
                // The editor runs its own event loop and returns when it closes; its name may have
                // changed by then, so the list is built again.
                EditListReport(table_, *Selected());
                Refill();
            }
            if (code == kDelete && Selected() &&
                Confirm(Translate("Are you sure you want to delete the configuration?"), nullptr)) {
                DeleteListReport(*Selected());
                Refill();
            }
        }
        // Whichever command ended the loop is used up here, so a window underneath does not see it
        // and close as well.
        PendingToolbarCommand = kToolbarNone;
        window_.hide();
        if (!print) return;
        const int printer = printer_.SelectedCode();
        // The printer is remembered only when a list is really printed, not when the user just
        // leaves.
        RememberInt(false, printer, "%s", ListPrinterKey(table_).CStr());
        PrintListReport(table_, *Selected(), printer);
    }

  private:
    std::optional<int> Selected() const {
        if (configurations_.Count() == 0 || configurations_.SelectedIndex() < 0) return std::nullopt;
        return CodeOfItem(configurations_.SelectedCode());
    }

    void Refill() {
        // Read before Clear empties the list, so that the same configuration can be selected again
        // afterwards.
        const int selected = configurations_.SelectedCode();
        configurations_.Clear();
        if (const Table* lists = Configurations())
            for (int i = 0; i < lists->Count(); ++i) {
                const std::optional<ListReportRecord> list = lists->GetAt<ListReportRecord>(i);
                if (list && table_.Name().CompareNoCase(list->lst_tabl) == 0)
                    configurations_.AddItem(list->lst_nome, ItemCode(list->lst_codg), 0);
            }
        // A configuration that was just deleted is no longer found, and the first one takes its
        // place.
        if (configurations_.SetSelected(selected) != 0) configurations_.SelectFirst();
        const bool any = configurations_.Count() > 0;
        // New is left out because it must stay usable while the list is empty.
        for (Button* button : {&print_, &delete_, &edit_}) button->SetEnableState(any);
        configurations_.Repaint();
        window_.ShowOrInvalidate();
    }

    void New() {
        if (!Confirm(Translate("Are you sure you want to create a new configuration?"), nullptr)) return;
        Table* lists = Configurations();
        if (!lists) return;
        // The code is drawn before the record is built; without one, nothing is created.
        const std::optional<int32_t> code = lists->NextCounter();
        if (!code) return;
        ListReportRecord list;
        list.lst_codg = *code;
        // The translated name can be longer than the field, so it is cut to 20 characters.
        SetFixedText(list.lst_nome, String(Translate("New Configuration")).View().substr(0, kNameLength));
        SetFixedText(list.lst_tabl, table_.Name().View());
        list.lst_lpp = 0;
        list.lst_cols = kNewColumns;
        (void)lists->Insert(&list);
        (void)lists->Save();
        // Refill restores the earlier selection, so the new configuration can only be selected
        // after it, and the list is then painted again to show that.
        Refill();
        (void)configurations_.SetSelected(ItemCode(*code));
        configurations_.Repaint();
    }

    Table& table_;
    Window window_;
    ListBox configurations_;
    ListBox printer_;
    Button print_;
    Button delete_;
    Button new_;
    Button edit_;
};

// Edits one configuration. The controls show one field at a time, and Store writes them to the
// working copies after each press, so the field list can be rebuilt from the records and OK has
// nothing left to collect.
class ListConfigurationWindow {
  public:
    ListConfigurationWindow(Table& table, Table& lists, Table& columns, int configuration)
        : table_(table),
          lists_(lists),
          columns_(columns),
          configuration_(configuration),
          window_(0, 0, 66, 54, TranslateFormat("Report Configuration - %s", table.Name().CStr()).CStr()),
          name_(&window_, 1, 1, 30, "", int(EditType::Text), true, 0, Translate("Name"), 0, kNameLength,
                false, 0),
          width_(&window_, 33, 1, 12, "", int(EditType::WholeNumber), true, 0, Translate("Columns"), 0, 3,
                 false, 0),
          fields_(&window_, 1, 7, 64, 22,
                  Translate("Name\tCol\tSiz\tL\tInferior\tSuperior\tBegin\tJ\tT\tMult\tAdd"), kFieldList),
          print_(&window_, 1, 32, 14, Translate("Print"), kCheck, 0),
          column_(&window_, 16, 30, 12, "", int(EditType::WholeNumber), true, 0, Translate("Column"), 0, 3,
                  false, 0),
          size_(&window_, 29, 30, 12, "", int(EditType::WholeNumber), true, 0, Translate("Size"), 0, 2, false,
                0),
          limits_(&window_, 1, 38, 14, Translate("Limits"), kCheck + 1, 0),
          lower_(&window_, 16, 36, 19, "", int(EditType::Text), true, 0, Translate("Inferior L."), 0,
                 kLimitLength, false, 0),
          upper_(&window_, 36, 36, 19, "", int(EditType::Text), true, 0, Translate("Superior L."), 0,
                 kLimitLength, false, 0),
          order_(&window_, 1, 44, 14, Translate("Order"), kCheck + 2, 0),
          priority_(&window_, 16, 42, 12, "", int(EditType::WholeNumber), true, 0, Translate("Priority"), 0,
                    2, false, 0),
          alignment_(&window_, 45, 30, 20, 9, Translate("Alignment"), kAlignmentList),
          totalize_(&window_, 1, 50, 14, Translate("Totalize"), kCheck + 3, 0),
          multiply_(&window_, 16, 48, 12, "", int(EditType::Text), true, 0, Translate("Multiply"), 0, 10,
                    false, 0),
          add_(&window_, 29, 48, 12, "", int(EditType::Text), true, 0, Translate("Add"), 0, 10, false, 0),
          ok_(&window_, 42, 47, 11, 6, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 54, 47, 11, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {
        // One stop for each of the twelve values that FillFields puts on a line; the two must
        // change together.
        static constexpr std::array<int, 12> kStops = {0,   105 | 0x20000, 128 | 0x20000, 135,
                                                       146, 212,           278,           318 | 0x20000,
                                                       326, 338,           400 | 0x20000, 458 | 0x20000};
        fields_.SetTabs(static_cast<int>(kStops.size()), kStops.data());
        // The item codes 0 to 2 are the very values stored in lscp_just.
        alignment_.AddItem(Translate("Left"), 0, 0);
        alignment_.AddItem(Translate("Centered"), 1, 0);
        alignment_.AddItem(Translate("Right"), 2, 0);
        alignment_.SelectFirst();
        window_.Center(false);
    }

    void Run() {
        // Both edits must begin before anything is read, because List and Column look only at the
        // working copies.
        lists_.BeginEdit();
        columns_.BeginEdit();
        const std::optional<ListReportRecord> list = List();
        name_.SetText(list ? list->lst_nome : "");
        width_.SetInt(list ? list->lst_cols : kNewColumns);
        FillFields();
        fields_.SelectFirst();
        ShowField();
        window_.show(false);
        for (;;) {
            int code = Window::DoEvents(&window_, 0, 0, 0);
            // Escape is turned into Cancel, so it passes through the same question about unsaved
            // changes.
            if (code == kNoDialogCode && PendingToolbarCommand == kToolbarEscape) code = kCancel;
            // Other toolbar commands are dropped: the dialog ends only through OK or a confirmed
            // Cancel.
            PendingToolbarCommand = kToolbarNone;
            if (code == kNoDialogCode) continue;
            if (code == kFieldList) {
                ShowField();
                continue;
            }
            // Runs before the code is examined. OK thereby commits what was typed last, and the
            // check for changes on Cancel sees it too.
            Store(code);
            if (code == kOk) {
                lists_.Commit();
                columns_.Commit();
                break;
            }
            // If the user declines to drop the changes, control goes on to FillFields and the
            // dialog stays open with them.
            if (code == kCancel && MayDropChanges()) {
                lists_.Rollback();
                columns_.Rollback();
                break;
            }
            FillFields();
        }
        window_.hide();
    }

  private:
    std::optional<ListReportRecord> List() {
        return lists_.Working().GetByCode<ListReportRecord>(configuration_);
    }
    // Nullopt means that the field is not printed: the existence of the record is itself the state
    // of the Print box.
    std::optional<ListReportColumnRecord> Column(int field) {
        return columns_.Working().Get<ListReportColumnRecord>({configuration_, field});
    }
    // The field shown in the controls; nullopt while the table has no fields.
    std::optional<int> SelectedField() const {
        if (fields_.Count() == 0 || fields_.SelectedIndex() < 0) return std::nullopt;
        return CodeOfItem(fields_.SelectedCode());
    }

    bool MayDropChanges() {
        if (!lists_.IsModified() && !columns_.IsModified()) return true;
        return Confirm(Translate("Changes were made. Are you sure you want to clear all changes?"), nullptr);
    }

    void FillFields() {
        // Selection and scroll position are taken before Clear and put back once the lines are
        // rebuilt, so a press does not make the list jump.
        const int selected = fields_.SelectedCode();
        const ListBoxPosition position = fields_.SavePosition();
        fields_.Clear();
        // A column record stores its field's index in two digits.
        for (int field = 0; field < std::min(table_.FieldCount(), kMaxListedFields); ++field) {
            // Skipped fields make list positions differ from field indexes, which is why the index
            // travels in the item code. With field 3 skipped, field 4 is the item at position 3
            // but has code 79.
            if (IsSecretListField(table_, field)) continue;
            const String name = table_.Definition().FieldName(field);
            const std::optional<ListReportColumnRecord> c = Column(field);
            // A field that is not printed shows its name alone.
            const String line =
                c ? String::Format("%s\t%d\t%d\t%c\t%s\t%s\t%c\t%d\t%c\t%c\t%.2f\t%.2f", name.CStr(),
                                   c->lscp_col, c->lscp_tam, Flag(c->lscp_limi), c->lscp_inf, c->lscp_sup,
                                   Flag(c->lscp_ord), c->lscp_pri, AlignmentLetter(c->lscp_just),
                                   Flag(c->lscp_tot), c->lscp_facA, c->lscp_facB)
                  : name;
            fields_.AddItem(line.CStr(), ItemCode(field), 0);
        }
        fields_.RestorePosition(position);
        if (fields_.SetSelected(selected) != 0) fields_.SelectFirst();
        fields_.Repaint();
    }

    // The selected field's record in the controls; empty controls when it is not printed.
    void ShowField() {
        shown_field_ = SelectedField();
        const std::optional<ListReportColumnRecord> c =
            shown_field_ ? Column(*shown_field_) : std::optional<ListReportColumnRecord>();
        print_.SetState(c ? 1 : 0);
        limits_.SetState(c && c->lscp_limi ? 1 : 0);
        order_.SetState(c && c->lscp_ord ? 1 : 0);
        totalize_.SetState(c && c->lscp_tot ? 1 : 0);
        if (c) {
            column_.SetInt(c->lscp_col);
            size_.SetInt(c->lscp_tam);
            lower_.SetText(c->lscp_inf);
            upper_.SetText(c->lscp_sup);
            priority_.SetInt(c->lscp_pri);
            // The factors are edited with the three decimals they are stored with; the two
            // decimals in the field list are for display only.
            multiply_.SetText(FormatFactor(c->lscp_facA).CStr());
            add_.SetText(FormatFactor(c->lscp_facB).CStr());
            (void)alignment_.SetSelected(c->lscp_just);
        } else {
            for (Edit* edit : {&column_, &size_, &lower_, &upper_, &priority_, &multiply_, &add_})
                edit->SetText("");
            alignment_.SelectFirst();
        }
        window_.ShowOrInvalidate();
    }

    static String FormatFactor(double value) { return String::Format("%.3f", value); }
    // Limits the number to what the stored format can hold: 250000 becomes 99999.999.
    static double Factor(const Edit& edit) {
        return std::clamp(edit.GetText().ToDouble(), -kMaxFactor, kMaxFactor);
    }

    // After every press but a choice in the field list: the shown field's record follows "Print" and
    // the controls, and the configuration takes the name and width.
    void Store(int code) {
        // The record and the Print box give four cases: both present updates the record, a record
        // without the tick is erased, a tick without a record inserts one, and neither does
        // nothing. Erasing also loses the field's settings, so a later tick starts from a fresh
        // record.
        if (shown_field_) {
            std::optional<ListReportColumnRecord> c = Column(*shown_field_);
            if (c && print_.GetState()) {
                // The ranges match the digits the edits accept, three for the column and two for
                // the size, and negative input becomes 0.
                c->lscp_col = std::clamp(column_.GetInt(), 0, 999);
                c->lscp_tam = std::clamp(size_.GetInt(), 0, 99);
                // Clamping also covers a selection code outside the three alignments.
                c->lscp_just = std::clamp(alignment_.SelectedCode(), 0, 2);
                c->lscp_tot = totalize_.GetState() != 0;
                c->lscp_limi = limits_.GetState() != 0;
                SetFixedText(c->lscp_inf, lower_.GetText().View().substr(0, kLimitLength));
                SetFixedText(c->lscp_sup, upper_.GetText().View().substr(0, kLimitLength));
                c->lscp_ord = order_.GetState() != 0;
                c->lscp_pri = std::clamp(priority_.GetInt(), 0, 99);
                c->lscp_facA = Factor(multiply_);
                c->lscp_facB = Factor(add_);
                (void)columns_.Working().Update(&*c);
            } else if (c) {
                (void)columns_.Working().Erase(&*c, true);
            } else if (print_.GetState()) {
                ListReportColumnRecord fresh;
                fresh.lscp_doc = configuration_;
                fresh.lscp_codg = *shown_field_;
                // Multiplying by 1 and adding 0 leaves a value unchanged, so a new column starts
                // unscaled.
                fresh.lscp_facA = 1;
                fresh.lscp_facB = 0;
                (void)columns_.Working().Insert(&fresh);
                // The new record's values, not the empty controls, are what the user sees next.
                if (code == kCheck) ShowField();
            }
        }
        // Runs even when no field is shown, so name and width can be edited for a table without
        // listed fields.
        if (std::optional<ListReportRecord> list = List()) {
            SetFixedText(list->lst_nome, name_.GetText().View().substr(0, kNameLength));
            list->lst_cols = std::clamp(width_.GetInt(), 0, 999);
            (void)lists_.Working().Update(&*list);
        }
    }

    Table& table_;
    Table& lists_;
    Table& columns_;
    int configuration_;
    // The field whose values the controls hold. It can lag behind the list's selection until
    // ShowField runs, so Store writes to this one and not to the selected one.
    std::optional<int> shown_field_;
    Window window_;
    Edit name_;
    Edit width_;
    ListBox fields_;
    CheckBox print_;
    Edit column_;
    Edit size_;
    CheckBox limits_;
    Edit lower_;
    Edit upper_;
    CheckBox order_;
    Edit priority_;
    ListBox alignment_;
    CheckBox totalize_;
    Edit multiply_;
    Edit add_;
    Button ok_;
    Button cancel_;
};

struct MasterFile {
    const char* title;
    const char* table;
};
// The position in this array is the item code in the window's list, so entries can be added or
// moved here alone. The titles are translated when the list is filled.
constexpr MasterFile kMasterFiles[] = {
    {"Products", ProductRecord::kTableName},
    {"Families", FamilyRecord::kTableName},
    {"Clients", ClientRecord::kTableName},
    {"Employees", EmployeeRecord::kTableName},
};

class MasterFilesWindow {
  public:
    MasterFilesWindow()
        : window_(20, 8, 30, 24, Translate("List Reports")),
          files_(&window_, 1, 1, 28, 14, Translate("Table"), 0),
          open_(&window_, 17, 16, 12, 6, Translate("OK"), kOk, kOkButtonColour, 0) {
        for (size_t i = 0; i < std::size(kMasterFiles); ++i)
            files_.AddItem(Translate(kMasterFiles[i].title), static_cast<int>(i), 0);
        files_.SelectFirst();
    }

    void Run() {
        window_.show(false);
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
                // Only Escape is used up; another command closes this window and stays pending for
                // the caller.
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                break;
            }
            const int chosen = files_.SelectedCode();
            // The range test also covers the case of nothing being selected.
            if (code != kOk || chosen < 0 || chosen >= static_cast<int>(std::size(kMasterFiles))) continue;
            // The reports run on top of this window, which stays open for another choice
            // afterwards. A table that is not found makes the press do nothing.
            if (Table* table = Table::Lookup(kMasterFiles[chosen].table)) ShowListReports(*table);
        }
        window_.hide();
    }

  private:
    Window window_;
    ListBox files_;
    Button open_;
};

}  // namespace

void ShowListReports(Table& table) { ListReportsWindow(table).Run(); }

void EditListReport(Table& table, int configuration) {
    Table* lists = Configurations();
    Table* columns = Columns();
    // An edit already under way on either table belongs to someone else; starting here would mix
    // the two, and this dialog's commit or rollback would end both. The dialog then does not open.
    if (!lists || !columns || lists->IsEditing() || columns->IsEditing()) return;
    ListConfigurationWindow(table, *lists, *columns, configuration).Run();
}

void ShowMasterFileListReports() { MasterFilesWindow().Run(); }
