// The sales screen's cancellation: the employee moves the lines to cancel to the right, says
// whether they go to waste and why, and confirms.
#include "data/site/site_lookups.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "sales/auxdocs/aux_documents.h"
#include "sales/moves/line_move_panel.h"
#include "sales/tables/mesa.h"
#include "ui/components/check_box.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kReasonNeededArea = 54;  // a cancellation needs a coded reason or a typed one
constexpr int kReasonTextLength = 143;

enum CancelCode : int { kWaste = 11, kServiceTax = 12, kReasonText = 13, kReasonList = 14 };

bool IsBlank(const String& text) {
    for (int i = 0; i < text.Length(); ++i)
        if (static_cast<unsigned char>(text[i]) > ' ') return false;
    return true;
}

class CancelWindow {
  public:
    CancelWindow(Mesa& table, const EmployeeRecord& employee)
        : table_(table),
          employee_(employee),
          reason_needed_(GetAreaParam(table.state.local_code, kReasonNeededArea, 0) != 0),
          left_copy_(table.state.table_number, table.state.local_code, true),
          right_copy_(table.state.table_number, table.state.local_code, true),
          window_(4, 2, 72, 56, Translate("Cancelation")),
          panel_(window_, Translate("Consumption"), Translate("Delete"), 36, 57, 38),
          waste_(&window_, 1, 38, 24, Translate("with waste"), kWaste, 0),
          service_tax_(&window_, 1, 42, 24, Translate("Remove service tax"), kServiceTax, 0),
          text_(&window_, 1, 47, 30, "", static_cast<int>(EditType::Text), true, kReasonText, "", 0,
                kReasonTextLength, false, 0),
          reasons_(&window_, 32, 38, 24, 15, Translate("Reason"), kReasonList),
          cancel_(&window_, 57, 46, 7, 7, Translate("Cancel"), kPanelCancel, kCancelButtonColour, 0),
          ok_(&window_, 64, 46, 7, 7, Translate("OK"), kPanelOk, kOkButtonColour, 0) {
        left_copy_.CopyFrom(table);
        right_copy_.header = table.header;
        right_copy_.state = table.state;
        service_tax_.SetState((table.lines.flags & kServiceChargeRemoved) ? 1 : 0);
        for (const ReasonEntry& reason : ListReasons(ReasonKind::Cancellation))
            reasons_.AddItem(reason.description.CStr(), reason.code, 0);
        reasons_.AddItem(Translate("Other"), kOtherReason, 0);
        // Nothing is chosen for the employee: where a reason is required it must be given.
        reasons_.SelectLast();
    }

    void Run() {
        panel_.Show(left_copy_, right_copy_, false);
        int code = kPanelCancel;
        for (;;) {
            ShowReasonState();
            code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                code = kPanelCancel;
            }
            if (code == kPanelOk && !ok_.IsEnabled()) continue;  // OK from a key while it is off
            if (code == kPanelOk || code == kPanelCancel) break;
            (void)panel_.Handle(code, left_copy_, right_copy_, {});
        }
        window_.hide();
        if (code == kPanelOk) Confirm();
    }

  private:
    bool OtherChosen() const { return reasons_.SelectedCode() == kOtherReason; }

    void ShowReasonState() {
        text_.SetEnableState(OtherChosen());
        ok_.SetEnableState(!reason_needed_ || !OtherChosen() || !IsBlank(text_.GetText()));
    }

    void Confirm() {
        if (service_tax_.GetState())
            table_.lines.flags |= kServiceChargeRemoved;
        else
            table_.lines.flags &= ~kServiceChargeRemoved;
        // Nothing chosen is no cancellation: no document is written for it.
        if (right_copy_.lines.IsEmpty()) {
            table_.RecalcTotal();
            return;
        }
        const String text = OtherChosen() ? text_.GetText() : String();
        const int reason = reasons_.SelectedCode() < 0 ? kOtherReason : reasons_.SelectedCode();
        (void)table_.CancelLines(right_copy_.lines, employee_.code,
                                 FindOrigin(OriginKind::Terminal, ThisTerminal.number),
                                 waste_.GetState() != 0, false, text.View(), reason);
    }

    Mesa& table_;
    const EmployeeRecord& employee_;
    bool reason_needed_;
    Mesa left_copy_;
    Mesa right_copy_;

    Window window_;
    LineMovePanel panel_;
    CheckBox waste_;
    CheckBox service_tax_;
    Edit text_;
    ListBox reasons_;
    Button cancel_;
    Button ok_;
};

}  // namespace

void Mesa::CancelDialog(const EmployeeRecord& employee) {
    DialogTableLock lock(*this);
    if (!lock) {
        (void)ErrorBox(ErrorType::Share, Translate("Table being used by another terminal."));
        return;
    }
    CancelWindow(*this, employee).Run();
    // A table that the cancellation closed is written by the master's registration.
    lock.Finish(state.is_open != 0);
}
