/*
 * Shows a list of locals beside a colour box and edits the colour stored for the selected one.
 * Run() opens an edit on the parameters table, and every choice of colour goes through
 * StoreColour() into the table's working copy. Each way out of the loop ends that edit with either
 * Commit() or Rollback().
 */
#include "drivers/monitors/local_colours_dialog.h"

#include <cstdio>
#include <cstdlib>

#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/color_box.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr const char* kLocalColour = "LCLCLR";

class LocalColoursDialog {
  public:
    explicit LocalColoursDialog(Table& parameters) : parameters_(parameters) {
        // The record size is compared first, because GetAt() reads the rows as LocalRecord; with a
        // missing table or another size the list stays empty.
        if (const Table* locals = Table::Lookup(LocalRecord::kTableName);
            locals && locals->RecordSize() == static_cast<int>(sizeof(LocalRecord)))
            for (int i = 0; i < locals->Count(); ++i)
                if (auto local = locals->GetAt<LocalRecord>(i))
                    locals_.AddItem(String(local->description).TrimRight().CStr(), local->code, 0);
        locals_.SelectFirst();
        window_.Center(false);
    }

    void Run() {
        parameters_.BeginEdit();
        // The first selection was made in the constructor, before the loop could report it, so its
        // colour is shown here.
        ShowColour();
        for (;;) {
            int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
                // Escape is used up here, while another toolbar command stays pending after the
                // dialog has treated it as Cancel.
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                code = kCancel;
            }
            if (code == kLocals) ShowColour();
            if (code == kColour) StoreColour();
            if (code == kOk) {
                parameters_.Commit();
                break;
            }
            if (code == kCancel) {
                // An unmodified table closes without a question; refusing the question returns to
                // the dialog with the edits intact.
                if (parameters_.IsModified() &&
                    !Confirm(Translate("Changes have been made. Do you want to clear changes?"), ""))
                    continue;
                parameters_.Rollback();
                break;
            }
        }
        window_.hide();
    }

  private:
    static constexpr int kOk = 1, kCancel = 2, kLocals = 3, kColour = 4;

    // Looks in the working copy, so a colour chosen earlier in the same session is shown when its
    // local is selected again.
    std::optional<ParamRecord> Record(int local) {
        return parameters_.Working().Get<ParamRecord>({local, kLocalColour});
    }

    void ShowColour() {
        const std::optional<ParamRecord> record = Record(locals_.SelectedCode());
        // The colour is kept as decimal text; a local with no record shows colour 0.
        colour_.SetColor(record ? std::atoi(record->dscr) : 0);
        colour_.Invalidate();
    }

    void StoreColour() {
        const int local = locals_.SelectedCode();
        // Local numbers start at 1, so a code of 0 or less has no record to write.
        if (local <= 0) return;
        // Starts from the existing record, so that fields not set below keep their values; a new
        // one starts zeroed.
        ParamRecord record = Record(local).value_or(ParamRecord{});
        record.codigo = local;
        std::snprintf(record.tipo, sizeof record.tipo, "%s", kLocalColour);
        std::snprintf(record.dscr, sizeof record.dscr, "%d", colour_.GetColor());
        (void)parameters_.Working().Put(&record, true);
    }

    Table& parameters_;
    // Must stay declared before the controls: members are built in declaration order, and the
    // controls take this window's address.
    Window window_{0, 0, 40, 40, Translate("Configure Colors For Locals")};
    ListBox locals_{&window_, 1, 1, 30, 31, Translate("Locals"), kLocals};
    ColorBox colour_{&window_, 33, 3, 0, kColour, 6, 1};
    Button cancel_{&window_, 17, 33, 11, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0};
    Button ok_{&window_, 28, 33, 11, 6, Translate("OK"), kOk, kOkButtonColour, 0};
};

}  // namespace

void ConfigureLocalColours() {
    // Without a parameters table no dialog opens.
    if (Table* parameters = ParamTable()) LocalColoursDialog(*parameters).Run();
}
