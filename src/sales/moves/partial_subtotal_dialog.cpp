// The partial bill: the employee chooses lines of the table, their subtotal is printed and they
// are marked, so that the next partial bill offers only the rest.
#include "data/site/site_lookups.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "sales/moves/line_move_panel.h"
#include "sales/moves/partial_subtotal.h"
#include "sales/tables/merge_all_lines.h"
#include "sales/tables/mesa.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Works on two copies of the table: the left starts with its lines, the right collects the chosen
// ones. The table itself changes only in PrintAndMark, so a cancel has nothing to undo.
class PartialSubtotalWindow {
  public:
    PartialSubtotalWindow(Mesa& table, const EmployeeRecord& employee)
        : table_(table),
          employee_(employee),
          left_copy_(table.state.table_number, table.state.local_code, true),
          right_copy_(table.state.table_number, table.state.local_code, true),
          window_(4, 4, 72, 46, Translate("Cancelation")),
          panel_(window_, Translate("Consumption"), Translate("Delete"), 36, 40, 39),
          cancel_(&window_, 55, 39, 7, 6, Translate("Cancel"), kPanelCancel, kCancelButtonColour, 0),
          ok_(&window_, 63, 39, 7, 6, Translate("OK"), kPanelOk, kOkButtonColour, 0) {
        left_copy_.CopyFrom(table);
        // Only the header and state are copied here, not the lines: the right copy's list fills as
        // lines are moved over.
        right_copy_.header = table.header;
        right_copy_.state = table.state;
    }

    // True when a partial bill was printed and the table's lines were marked.
    bool Run() {
        panel_.Show(left_copy_, right_copy_, true);
        // This counts the lines shown, not those in the copy: with none on offer the dialog ends
        // before waiting for input.
        if (panel_.LeftList().Count() == 0) return false;
        LineMoveOptions options;
        options.one_by_one = true;
        int code = kPanelCancel;
        for (;;) {
            code = Window::DoEvents(&window_, 0, 0, 0);
            // A pending toolbar command closes the dialog as a cancel. Escape is used up here,
            // while another command stays pending after the dialog has closed.
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                code = kPanelCancel;
            }
            if (code == kPanelOk || code == kPanelCancel) break;
            (void)panel_.Handle(code, left_copy_, right_copy_, options);
        }
        window_.hide();
        // OK with nothing moved to the right counts as a cancel: nothing is printed and the table
        // keeps its lines.
        if (code != kPanelOk || right_copy_.lines.IsEmpty()) return false;
        PrintAndMark();
        return true;
    }

  private:
    void PrintAndMark() {
        right_copy_.RecalcTotal();
        // Printing must come before the marking, which empties the right copy's list.
        right_copy_.PrintSubtotal(employee_.code, false,
                                  FindOrigin(OriginKind::Terminal, ThisTerminal.number));
        MarkPartialSubtotal(table_, right_copy_.lines, left_copy_.lines);
    }

    Mesa& table_;
    const EmployeeRecord& employee_;
    Mesa left_copy_;
    Mesa right_copy_;

    // Declared before the panel and the buttons, which are constructed with it: members are
    // initialised in declaration order.
    Window window_;
    LineMovePanel panel_;
    Button cancel_;
    Button ok_;
};

}  // namespace

void MarkPartialSubtotal(Mesa& table, OrderLineList& billed, OrderLineList& rest) {
    billed.ForEachLine([](OrderLine& line) { line.subtotal_mark = 1; });
    OrderLineList& lines = table.lines;
    const int32_t flags = lines.flags, flags_fixed = lines.flags_fixed;
    lines.Clear();
    lines.flags = flags;
    lines.flags_fixed = flags_fixed;
    lines.TakeAll(billed);
    lines.TakeAll(rest);
    // A marked line never merges with an unmarked one.
    if (MergeLinesForLocal(table.state.local_code)) lines.MergeEqualLines(0);
    table.NumberPendingLines();
    table.RecalcTotal();
}

void Mesa::PartialSubtotalDialog(const EmployeeRecord& employee) {
    // The lock is taken before the window copies the table, because marking replaces the table's
    // lines with those copies: a change made elsewhere in between would be lost.
    DialogTableLock lock(*this);
    if (!lock) {
        (void)ErrorBox(ErrorType::Share, Translate("Table being used by another terminal."));
        return;
    }
    const bool marked = PartialSubtotalWindow(*this, employee).Run();
    lock.Finish(marked);
}
