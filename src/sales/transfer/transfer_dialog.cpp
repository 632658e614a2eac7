// The sales screen's transfer: the employee picks a destination table, moves lines in either
// direction between the two, names the reason where one is asked, and confirms.
#include "data/site/site_lookups.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "sales/auxdocs/aux_documents.h"
#include "sales/maps/table_selection.h"
#include "sales/moves/line_move_panel.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "sales/transfer/table_transfer.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr int kReasonNeededArea = 54;  // OK waits for a coded reason or a typed one
constexpr int kReasonTextLength = 143;
constexpr int kWindowRows = 56;
constexpr int kReasonRows = 8;  // the window is this much shorter without the reason

enum TransferCode : int { kReasonText = 13, kReasonList = 14 };

bool IsBlank(const String& text) {
    for (int i = 0; i < text.Length(); ++i)
        if (static_cast<unsigned char>(text[i]) > ' ') return false;
    return true;
}

class TransferWindow {
  public:
    TransferWindow(Mesa& table, Mesa& destination, TableTransfer& transfer, bool reason_mode)
        : transfer_(transfer),
          reason_mode_(reason_mode),
          reason_needed_(GetAreaParam(table.state.local_code, kReasonNeededArea, 0) != 0),
          left_caption_(table.DisplayName()),
          right_caption_(destination.DisplayName()),
          window_(4, 2, 72, reason_mode ? kWindowRows : kWindowRows - kReasonRows, Translate("Transfer")),
          panel_(window_, left_caption_.CStr(), right_caption_.CStr(), 36, 48, ButtonRow()),
          text_(&window_, 1, 47, 30, "", static_cast<int>(EditType::Text), true, kReasonText, "", 0,
                kReasonTextLength, false, 0),
          reasons_(&window_, 1, 38, 30, 8, Translate("Reason"), kReasonList),
          cancel_(&window_, 57, ButtonRow(), 7, 7, Translate("Cancel"), kPanelCancel, kCancelButtonColour, 0),
          ok_(&window_, 64, ButtonRow(), 7, 7, Translate("OK"), kPanelOk, kOkButtonColour, 0) {
        for (const ReasonEntry& reason : ListReasons(ReasonKind::Transfer))
            reasons_.AddItem(reason.description.CStr(), reason.code, 0);
        reasons_.AddItem(Translate("Other"), kOtherReason, 0);
        // Nothing is chosen for the employee: where a reason is required it must be given.
        reasons_.SelectLast();
        if (!reason_mode_) {
            text_.Hide();
            reasons_.Hide();
        }
    }

    // True when the transfer was confirmed and written.
    bool Run(const EmployeeRecord& employee) {
        panel_.Show(transfer_.Left(), transfer_.Right(), false);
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
            (void)panel_.Handle(code, transfer_.Left(), transfer_.Right(), {});
        }
        window_.hide();
        if (code != kPanelOk || !transfer_.Changed()) return false;
        const String text = reason_mode_ && OtherChosen() ? text_.GetText() : String();
        const int reason =
            reason_mode_ && reasons_.SelectedCode() > 0 ? reasons_.SelectedCode() : kOtherReason;
        transfer_.Confirm(employee, text.View(), reason);
        return true;
    }

  private:
    int ButtonRow() const { return reason_mode_ ? 46 : 38; }
    bool OtherChosen() const { return reasons_.SelectedCode() <= kOtherReason; }

    void ShowReasonState() {
        if (!reason_mode_) return;
        text_.SetEnableState(OtherChosen());
        ok_.SetEnableState(!reason_needed_ || !OtherChosen() || !IsBlank(text_.GetText()));
    }

    TableTransfer& transfer_;
    bool reason_mode_;
    bool reason_needed_;
    String left_caption_;
    String right_caption_;

    Window window_;
    LineMovePanel panel_;
    Edit text_;
    ListBox reasons_;
    Button cancel_;
    Button ok_;
};

}  // namespace

void Mesa::TransferDialog(const EmployeeRecord& employee) {
    if (!MayStartTransfer(*this, employee)) {
        (void)ErrorBox(ErrorType::Access, Translate("Transfer denied."));
        return;
    }
    const bool reason_mode = TransferNeedsReason(*this);
    bool single = false;
    int client = kNoClient;
    const int number = TableSelection(employee.code, true, single, client);
    if (number <= 0) return;  // nothing chosen
    Mesa* destination = FindMesa(number);
    const DestinationCheck check = CheckTransferDestination(*this, destination, employee);
    if (check != DestinationCheck::Ready) {
        ShowDestinationRefusal(check);
        return;
    }
    TableTransfer transfer(*this, *destination, reason_mode);
    if (!transfer.Lock()) {
        (void)ErrorBox(ErrorType::Share, Translate("Table being used by another terminal."));
        return;
    }
    (void)TransferWindow(*this, *destination, transfer, reason_mode).Run(employee);
}
