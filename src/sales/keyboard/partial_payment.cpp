// The partial payment: the lines being paid move to a part of their own, which is paid and
// registered while the rest stays open on the table.
#include "sales/keyboard/partial_payment.h"

#include <algorithm>
#include <memory>

#include "data/catalogue/local_options.h"
#include "data/params/parameters.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "sales/moves/line_move_panel.h"
#include "sales/tables/mesa.h"
#include "ui/components/edit.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/key_ring.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Tolerance for totals in floating point, so that a rounding residue just below zero is not taken
// for a negative total.
constexpr double kEpsilon = 1e-6;

// The key-table functions whose keys the move buttons and the quantity take.
enum KeyFunction : int {
    kAddProductFunction = 3,
    kQuantityFunction = 5,
    kRemoveFunction = 6,
};

enum PanelCode : int {
    kLeftTotal = 11,
    kRightTotal = 12,
};

int ThisOrigin() { return FindOrigin(OriginKind::Terminal, ThisTerminal.number); }

// A pointer alone is not enough: the code must still be found in the employee table, and a missing
// table counts as unknown.
bool KnownEmployee(const EmployeeRecord* employee) {
    if (employee == nullptr) return false;
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees && employees->GetByCode<EmployeeRecord>(employee->code);
}

// Prints the part's bill when the local asks a partial payment for one.
void PrintPartBill(Mesa& part, const EmployeeRecord& employee) {
    const int32_t flags = part.LocalAutoFlags();
    const int32_t flags2 = part.LocalAutoFlags2();
    if ((flags & kLocalPartialPaymentPrintsBill) == 0) return;
    // The refund flag suppresses the bill only where the external software flag is off; with both
    // set the bill is printed.
    if ((flags & kLocalExternalSoftware) == 0 && (flags2 & kLocal2Refund) != 0) return;
    part.PrintSubtotal(employee.code, false, ThisOrigin());
}

// The dialog in which lines move between two working copies: remaining_ starts with everything and
// part_ with no lines. The real table is not changed while lines are moved; only PayTablePart
// writes to it, after OK. The table and employee are held by reference and must outlive the
// window, as must the table's lock.
class PartialPaymentWindow {
  public:
    PartialPaymentWindow(Mesa& table, const EmployeeRecord& employee)
        : table_(table),
          employee_(employee),
          remaining_(table.state.table_number, table.state.local_code, true),
          part_(table.state.table_number, table.state.local_code, true),
          window_(4, 4, 72, 48, Translate("Partial Payment")),
          panel_(window_, Translate("Consumption"), Translate("Partial Payment"), 36, 32, 39),
          left_total_(&window_, 1, 40, 14, "", static_cast<int>(EditType::Money), false, kLeftTotal,
                      Translate("Total"), 0, 12, false, 0),
          right_total_(&window_, 40, 40, 14, "", static_cast<int>(EditType::Money), false, kRightTotal,
                       Translate("Total"), 0, 12, false, 0),
          cancel_(&window_, 55, 39, 7, 6, Translate("Cancel"), kPanelCancel, kCancelButtonColour, 0),
          ok_(&window_, 63, 39, 7, 6, Translate("OK"), kPanelOk, kOkButtonColour, kKeyEnter) {
        remaining_.CopyFrom(table);
        // Only header and state are taken over, not the lines, so the part begins empty but
        // belongs to the same table.
        part_.header = table.header;
        part_.state = table.state;
        panel_.SetKeys(KeyForFunction(kAddProductFunction), KeyForFunction(kRemoveFunction),
                       KeyForFunction(kQuantityFunction));
    }

    // True when a part was paid.
    bool Run() {
        panel_.Show(remaining_, part_, false);
        ShowTotals();
        int code = kPanelCancel;
        for (;;) {
            code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) {
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                // A toolbar command leaves the dialog as Cancel would, and nothing is paid. Escape
                // is cleared, other commands stay pending for the caller.
                code = kPanelCancel;
            }
            if (code == kPanelCancel) break;
            if (code == kPanelOk) {
                if (MayConfirm()) break;
                // A refused confirmation keeps the dialog open, so the employee can move lines
                // again.
                continue;
            }
            if (panel_.Handle(code, remaining_, part_, LineMoveOptions{})) ShowTotals();
        }
        window_.hide();
        // OK with no line moved over counts as nothing paid.
        if (code != kPanelOk || part_.lines.IsEmpty()) return false;
        return PayTablePart(table_, remaining_, part_, employee_, [this](Mesa& part, PaymentSet& set) {
                   return AskPartPayment(part, employee_, set);
               }) == PartPaymentResult::Paid;
    }

  private:
    void ShowTotals() {
        // Both totals are worked out again after each handled move, because the edits show the
        // header's stored total.
        remaining_.RecalcTotal();
        part_.RecalcTotal();
        left_total_.SetDouble(remaining_.header.total);
        right_total_.SetDouble(part_.header.total);
    }

    bool MayConfirm() {
        // The check applies only where the certified documents flag is set. There a total of -0.01
        // is refused, while -0.0000001 lies within the tolerance and passes.
        if ((CountryFlags & kCertifiedDocuments) != 0 && part_.header.total < -kEpsilon) {
            WarningBox(Translate("Document total cannot be negative"));
            return false;
        }
        return true;
    }

    Mesa& table_;
    const EmployeeRecord& employee_;
    Mesa remaining_;
    Mesa part_;

    // Members are built in declaration order, and the panel, edits and buttons receive this window
    // in their constructors, so it must stay declared before them.
    Window window_;
    LineMovePanel panel_;
    Edit left_total_;
    Edit right_total_;
    Button cancel_;
    Button ok_;
};

}  // namespace

PaymentDialogResult AskPartPayment(Mesa& part, const EmployeeRecord& employee, PaymentSet& set) {
    // A further partial payment asked for here pays nothing: the part is then left on the table.
    const PaymentDialogResult result = PaymentDialog(part, employee, set, {}, false);
    if (result != PaymentDialogResult::SplitAsked) return result;
    // The split dialog goes on with the same payment set. Its results are mapped one by one, and
    // PartialAsked is passed up as a result other than Paid, which makes PayTablePart stop.
    switch (SplitPaymentDialog(part, employee, set, nullptr, true)) {
        case SplitPaymentResult::Paid:
            return PaymentDialogResult::Paid;
        case SplitPaymentResult::Cancelled:
            return PaymentDialogResult::Cancelled;
        case SplitPaymentResult::PartialAsked:
            return PaymentDialogResult::PartialAsked;
    }
    return PaymentDialogResult::Cancelled;
}

PartPaymentResult PayTablePart(Mesa& table, Mesa& remaining, Mesa& part, const EmployeeRecord& employee,
                               const PartPaymentAsker& ask) {
    // The part is opened before its lines are numbered and totalled, and keeps the employee who
    // opened the original table.
    part.Open(table.header.opening_emp, 0, 0);
    remaining.NumberPendingLines();
    remaining.RecalcTotal();
    part.NumberPendingLines();
    part.RecalcTotal();
    // Taken from the original after Open, so the part keeps the table's own record of a printed
    // subtotal.
    part.state.subtotal_printed = table.state.subtotal_printed;
    part.header.persons = 1;
    // A table of one person, or of none given, keeps no negative count.
    remaining.header.persons = std::max(0, remaining.header.persons - 1);

    PaymentSet set;
    const PaymentDialogResult paid = ask(part, set);
    PrintPartBill(part, employee);
    // Only a payment that was made closes the part; anything else keeps every line on the table.
    if (paid != PaymentDialogResult::Paid) return PartPaymentResult::NotPaid;

    // Up to here only the working copies have changed. The whole table is saved before being
    // overwritten, because a refused close has to put every line back.
    const auto whole = std::make_unique<Mesa>(table.state.table_number, table.state.local_code, true);
    whole->CopyFrom(table);
    // The table must already hold just the remaining lines when the part is closed, since
    // ClosePart is called on it.
    table.CopyFrom(remaining);
    if (table.ClosePart(part, set, 0) == Mesa::CloseResult::Sent) return PartPaymentResult::Paid;
    table.CopyFrom(*whole);
    // The table's contents were swapped out and back, so its views are refreshed after the
    // restore.
    table.RefreshViews();
    return PartPaymentResult::Refused;
}

bool PartialPaymentDialog(Mesa* table, const EmployeeRecord* employee, bool lock) {
    if (!KnownEmployee(employee)) {
        (void)ErrorBox(ErrorType::Access, Translate("Must specify employee."));
        return false;
    }
    if (table == nullptr) {
        (void)ErrorBox(ErrorType::Access, Translate("Must specify a table."));
        return false;
    }
    if (!table->state.is_open) return false;
    // A lock the caller already holds is neither taken again nor released here; only one acquired
    // by this call is given back below.
    const bool lock_here = lock && !table->LockHeld();
    if (lock_here && table->RetryLockWhileShort(0) != TableLockResult::Held) {
        (void)ErrorBox(ErrorType::Share, Translate("Table being used by another terminal."));
        return false;
    }
    // Taking the lock applies what other terminals did meanwhile: the table may have been paid.
    bool paid = false;
    // The window is a temporary that is destroyed at the end of this statement, before the lock is
    // released.
    if (table->state.is_open) paid = PartialPaymentWindow(*table, *employee).Run();
    if (lock_here) table->Unlock(false);
    return paid || lock_here;
}
