/*
 * Asks for what is needed to close a cashier or pass on its shift, and provides the windows that
 * count the money, confirm a safe bag withdrawal and cancel one. CloseCashierDialog and
 * TransferShiftDialog get a cashier and a transport amount from CloseCashierWindow, check that the
 * cashier is open and hand both to CountAndCloseCashier; reports follow only if that returns
 * Closed. The count and withdrawal windows are registered as callbacks by
 * ConnectCashierCloseDialogs. Transport amounts are remembered, so what one run stores is proposed
 * by a later one.
 */
#include "closing/screens/cashier_close_dialogs.h"

#include <array>
#include <cmath>
#include <vector>

#include "cashday/common/cashday_links.h"
#include "cashday/employees/employee_chooser.h"
#include "cashday/employees/login_password.h"
#include "cashday/movements/cash_movements.h"
#include "cashday/sessions/clock_in.h"
#include "closing/screens/close_problems.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/journal/journal.h"
#include "data/memory/remembered_values.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/translation/translate.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/edit_values.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/components/pickers/face_value_dialog.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/input/card_data.h"
#include "ui/window/window.h"

namespace {

// kHelp and kBagCode share the value 3, so they must not meet in one window: kHelp belongs to
// CloseCashierWindow and kBagCode to WithdrawalWindow. kOk is also compared with the result of
// FaceValueDialog.
enum DialogCode : int {
    kOk = 1,
    kCancel = 2,
    kHelp = 3,
    kBagCode = 3,
    kCancelWithdrawal = 4,
    kCountingAid = 5,
    kMethodList = 10,
    kValueField = 11,
    kTransportField = 12,
    kCashierList = 13,
};
// Access operations tested with EmployeeMayDo; kApproveWithdrawal also tells the employee chooser
// whom to offer as supervisor.
enum CloseRight : int {
    kApproveWithdrawal = 527,
    kTypeTransport = 533,
    kCancelCount = 534,
};
constexpr int kCloseCashierHelp = 5047;
constexpr int kTransferShiftHelp = 5045;
constexpr double kMoneyEpsilon = 1e-6;

// Sums of doubles may miss 0 by a trace: 0.1 + 0.2 - 0.3 leaves about 5.6e-17. The limit of 1e-6
// takes that as zero, while a single cent, 0.01, still counts as an amount.
bool IsZero(double amount) { return std::fabs(amount) <= kMoneyEpsilon; }

// Gives nullopt for a missing table as well as for an unknown number, so callers need a single
// test.
std::optional<EmployeeRecord> FindEmployee(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
}

// The methods offered for payment, in table order, with their names.
std::vector<std::pair<int, String>> PaymentMethods(const SafeBagMethodSet* only) {
    std::vector<std::pair<int, String>> methods;
    const Table* table = Table::Lookup(PaymentMethodRecord::kTableName);
    if (!table) return methods;
    for (int i = 0; i < table->Count(); ++i) {
        const auto method = table->GetAt<PaymentMethodRecord>(i);
        // Codes outside 0 to 99 are dropped because the code later serves as an index into in_bag
        // and into MethodAmounts.
        if (!method || !method->forpay || method->deleted || method->code < 0 || method->code > 99) continue;
        // A null set means no restriction, as CountWindow asks for; WithdrawalWindow passes the
        // methods that go into the bag.
        if (only && !only->in_bag[static_cast<size_t>(method->code)]) continue;
        methods.emplace_back(method->code, String(method->name));
    }
    return methods;
}

// The two tabs make three columns, so a list showing these rows needs SetColumns with 3.
String MethodRow(int code, const String& name, double value) {
    return String::Format("%d\t%s\t%s", code, name.CStr(), FormatMoney(value).CStr());
}

// Takes two lookups: the employee's record gives the category number, and the parameter record of
// type "NACS" with that number gives the name. If anything is missing on the way the result is an
// empty text and the field stays blank.
String CategoryName(int employee) {
    const auto person = FindEmployee(employee);
    const Table* params = ParamTable();
    if (!person || !params) return String();
    const auto record =
        params->GetWhere<ParamRecord>({{"codigo", static_cast<int>(person->category)}, {"tipo", "NACS"}});
    return record ? String(record->dscr) : String();
}

// The caption of a list of methods: code, name and value columns.
String MethodListCaption() { return String::Format("%s\t\t%s", Translate("Pay Method"), Translate("Value")); }

// Column stops (eighths of a cell) for a list of the given width in cells: the first column at the
// left edge, the second three cells in (none when there are two), the last right-aligned before
// the scroll bar.
constexpr int kRightAligned = 0x20000;
void SetColumns(ListBox& list, int width, int columns) {
    // For a width of 41 cells the last stop lies at 41 x 8 - 30 = 298 eighths. The alignment flag
    // is a far higher bit, so it can be combined with the position without changing it.
    const int last = (width * 8 - 30) | kRightAligned;
    if (columns == 3) {
        const std::array<int, 3> stops = {0, 24, last};
        list.SetTabs(3, stops.data());
    } else {
        const std::array<int, 2> stops = {0, last};
        list.SetTabs(2, stops.data());
    }
}

// The list codes carry the cashier number times 16 plus a remainder that the division drops; 0
// stands for no selection.
int SelectedCashier(const ListBox& list) { return list.SelectedIndex() >= 0 ? list.SelectedCode() / 16 : 0; }

// Collects a counted amount for each payment method and the transport amount. methods_, values_
// and the list rows share one index, so sorting or removing rows while the window is open would
// book amounts under the wrong method.
class CountWindow {
  public:
    CountWindow(int employee, int cashier, const char* title, double transport)
        : employee_(employee),
          cashier_(cashier),
          methods_(PaymentMethods(nullptr)),
          values_(methods_.size(), 0.0),
          window_(15, 6, 43, 45, title),
          list_(&window_, 1, 1, 41, 22, MethodListCaption().CStr(), kMethodList),
          value_(&window_, 1, 24, 20, "0.00", static_cast<int>(EditType::Money), true, kValueField,
                 Translate("Value"), 0, 12, false, 0),
          transport_(&window_, 22, 24, 20, "", static_cast<int>(EditType::Money), true, kTransportField,
                     Translate("Transport/Handling Fund"), 0, 12, false, 0),
          category_(&window_, 1, 29, 41, "", static_cast<int>(EditType::Text), false, 0, "", 0, 40, false, 0),
          ok_(&window_, 1, 39, 13, 5, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 15, 39, 13, 5, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          aid_(&window_, 29, 39, 13, 5, "...", kCountingAid, 0xFF, 0) {
        SetColumns(list_, 41, 3);
        transport_.SetDouble(transport);
        category_.SetText(CategoryName(employee).CStr());
    }

    // Returns true only after a confirmed OK. After Cancel it returns false, with counted all zero
    // and transport as the caller passed it. kNoDialogCode does not end the wait.
    bool Run(MethodAmounts& counted, double& transport) {
        OpenCashierDrawer(cashier_, -1, employee_, true);
        counted.fill(0.0);
        for (size_t i = 0; i < methods_.size(); ++i)
            list_.AddItem(MethodRow(methods_[i].first, methods_[i].second, 0.0).CStr(), static_cast<int>(i),
                          0);
        list_.SelectFirst();
        // An employee without this right can leave the count only through OK, which needs a total
        // other than zero.
        cancel_.SetEnableState(EmployeeMayDo(employee_, kCancelCount));
        // The aid needs configured face values to count with and a cash row to write its result
        // to.
        if (ConfiguredFaceValues().empty() || CashRow() < 0) aid_.Hide();
        int shown = -1;
        for (;;) {
            const int row = list_.SelectedIndex();
            // The field is loaded only when the selection has moved; loading it on every pass
            // would overwrite an entry still being typed.
            if (row != shown && row >= 0) value_.SetDouble(values_[static_cast<size_t>(row)]);
            shown = row;
            ok_.SetEnableState(!IsZero(Total()));
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            // Here row is still the selection from before the wait, the one whose value the field
            // was showing. A click on another row may have moved the selection since, and the
            // typed amount must go to the old row.
            if (code == kValueField && row >= 0) SetValue(row, value_.GetDouble());
            if (code == kCountingAid) CountNotesAndCoins();
            if (code == kCancel) {
                window_.hide();
                NoteDrawerOpened();
                return false;
            }
            // A refused confirmation goes back to the wait with all amounts kept.
            if (code == kOk && CashLinks().confirm(Translate("Are you sure about entered values?"))) break;
        }
        window_.hide();
        // Moves the amounts from row order to method code order: row 2 with method code 7 ends up
        // in counted[7]. Methods that were not listed keep the 0 from the fill at the start.
        for (size_t i = 0; i < methods_.size(); ++i)
            counted[static_cast<size_t>(methods_[i].first)] = values_[i];
        transport = transport_.GetDouble();
        return true;
    }

  private:
    double Total() const {
        double total = 0.0;
        for (const double value : values_) total += value;
        return total;
    }
    int CashRow() const {
        for (size_t i = 0; i < methods_.size(); ++i)
            if (methods_[i].first == kCashMethod) return static_cast<int>(i);
        return -1;
    }
    // SetTextSelected changes the selected row, so the selection is moved to the row and then put
    // back. The two differ when the user has already moved on or when the counting aid writes to
    // the cash row.
    void SetValue(int row, double value) {
        values_[static_cast<size_t>(row)] = value;
        const int keep = list_.SelectedIndex();
        list_.SetSelectedIndex(row);
        const auto& [code, name] = methods_[static_cast<size_t>(row)];
        list_.SetTextSelected(MethodRow(code, name, value).CStr());
        list_.SetSelectedIndex(keep);
    }
    void CountNotesAndCoins() {
        const int row = CashRow();
        if (row < 0) return;
        // The dialog starts from the cash amount entered so far, and anything but its OK leaves
        // that amount as it was.
        double amount = values_[static_cast<size_t>(row)];
        if (FaceValueDialog(amount, true, Translate("Value")) != kOk) return;
        // Printing and reading back rounds to cents, so 12.004 is stored as 12.00.
        SetValue(row, std::stod(String::Format("%.2lf", amount).CStr()));
        // Run reloads the field only on a change of row, so a new amount for the row already shown
        // has to be put there here.
        if (list_.SelectedIndex() == row) value_.SetDouble(values_[static_cast<size_t>(row)]);
    }
    // A count left with the drawer open is logged as a drawer opening of the employee's session.
    void NoteDrawerOpened() {
        const auto cashier = FindCashier(cashier_);
        // Nothing is logged without an employee, for an unknown cashier or for one whose gaveta is
        // 0.
        if (employee_ == 0 || !cashier || cashier->gaveta == 0) return;
        const Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
        const auto session = sessions ? sessions->GetByCode<CurSessionRecord>(employee_) : std::nullopt;
        SessionRecord operation;
        operation.cashier_code = cashier_;
        // An employee without a current session is logged with shift number 0.
        operation.shift_number = session ? session->numero : 0;
        operation.operation_type = kDrawerOpened;
        operation.employee_code = employee_;
        BeginTransaction();
        (void)RegisterSessionOperation(operation);
        EndTransaction();
    }

    int employee_;
    int cashier_;
    // Must stay ahead of values_, which takes its size from this vector during construction.
    std::vector<std::pair<int, String>> methods_;
    std::vector<double> values_;
    Window window_;
    ListBox list_;
    Edit value_;
    Edit transport_;
    Edit category_;
    Button ok_;
    Button cancel_;
    Button aid_;
};

// Shows the amounts to be withdrawn and asks for the code of the safe bag. The amounts cannot be
// edited here; values_ only feeds the total and the test for negative amounts.
class WithdrawalWindow {
  public:
    WithdrawalWindow(int employee, const MethodAmounts& amounts, const SafeBagMethodSet& methods)
        : employee_(employee),
          window_(4, 5, 54, 47, Translate("Withdrawal")),
          list_(&window_, 1, 1, 52, 26, MethodListCaption().CStr(), kMethodList),
          total_(&window_, 1, 28, 25, "", static_cast<int>(EditType::Money), false, 0, Translate("Total"), 0,
                 12, false, 0),
          code_(&window_, 27, 28, 26, "", static_cast<int>(EditType::Text), true, kBagCode,
                Translate("Safebag code"), 0, 20, false, 0),
          ok_(&window_, 1, 41, 17, 5, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 19, 41, 16, 5, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          cancel_withdrawal_(&window_, 36, 41, 17, 5, Translate("Cancel\\Withdrawal"), kCancelWithdrawal,
                             0xFF, 0) {
        SetColumns(list_, 52, 3);
        for (const auto& [code, name] : PaymentMethods(&methods)) {
            const double value = amounts[static_cast<size_t>(code)];
            list_.AddItem(MethodRow(code, name, value).CStr(), code, 0);
            values_.push_back(value);
        }
    }

    // Returns the bag with its approver. The result is nullopt when no supervisor was accepted,
    // after Cancel, and when the user turned to cancelling an earlier withdrawal instead.
    std::optional<SafeBagWithdrawal> Run() {
        SafeBagWithdrawal bag;
        // An employee with the right approves for himself. For anyone else a supervisor must be
        // chosen and give his password before the wait begins.
        bag.approved_at_start =
            EmployeeMayDo(employee_, kApproveWithdrawal) ? employee_ : SelectWithdrawalSupervisor();
        if (bag.approved_at_start < 0) return std::nullopt;
        // Only those who may approve withdrawals may take one back.
        if (!EmployeeMayDo(employee_, kApproveWithdrawal)) cancel_withdrawal_.Hide();
        double total = 0.0;
        bool negative = false;
        for (const double value : values_) {
            total += value;
            negative = negative || value < -kMoneyEpsilon;
        }
        total_.SetDouble(total);
        bool code_valid = false;
        for (;;) {
            // A total of zero needs no bag code. Otherwise OK requires a code found valid and no
            // amount below zero: 50.00 and -10.00 add up to 40.00 and still keep OK disabled.
            ok_.SetEnableState(IsZero(total) || (!negative && code_valid));
            int code = Window::DoEvents(&window_, 1, 0, 0);
            // A scanned bar code is handled like a typed one: it goes into the field, and the
            // changed code sends it through the check below. Clearing the card data keeps the next
            // pass from taking it a second time.
            if (CardDataPending() && CardDataIs(kCardBarCode)) {
                code_.SetText(CardDataText().CStr());
                ClearCardData();
                code = kBagCode;
            }
            if (code == kBagCode) {
                // Each entry is checked anew, so replacing a valid code with a refused one
                // disables OK again.
                const SafeBagCodeCheck check = CheckSafeBagCode(code_.GetText().View());
                code_valid = check == SafeBagCodeCheck::Valid;
                if (!code_valid) CashLinks().warning_box(SafeBagRefusalText(check));
            }
            if (code == kCancel) break;
            if (code == kCancelWithdrawal) {
                // Hidden first, so that the window for cancelling replaces this one. The
                // withdrawal in progress is given up whatever is done there.
                window_.hide();
                CancelWithdrawal();
                return std::nullopt;
            }
            if (code != kOk) continue;
            if (bag.approved_at_ok < 0) bag.approved_at_ok = bag.approved_at_start;
            if (bag.approved_at_ok < 0) {
                bag.approved_at_ok = SelectWithdrawalSupervisor();
                if (bag.approved_at_ok < 0) continue;
            }
            window_.hide();
            // With a total of zero OK is possible without a valid code; bag.code then keeps its
            // initial value, and a refused text in the field is not passed on.
            if (code_valid) bag.code = code_.GetText();
            return bag;
        }
        window_.hide();
        return std::nullopt;
    }

  private:
    int employee_;
    std::vector<double> values_;
    Window window_;
    ListBox list_;
    Edit total_;
    Edit code_;
    Button ok_;
    Button cancel_;
    Button cancel_withdrawal_;
};

class CancelWithdrawalWindow {
  public:
    CancelWithdrawalWindow()
        : window_(11, 9, 45, 22, Translate("Cancel withdrawal")),
          list_(&window_, 1, 1, 43, 14, Translate("Withdrawals\ttotal"), kMethodList),
          delete_(&window_, 1, 16, 21, 5, Translate("Delete"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 23, 16, 21, 5, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {
        SetColumns(list_, 43, 2);
    }

    // Offers the deposited bags of the fixed cashier and cancels the chosen one. Without any bag
    // it reports that and returns before waiting.
    void Run() {
        const auto bags = DepositedSafeBags(FixedCashier());
        if (bags.empty()) {
            ReportCashError(ErrorType::Database, Translate("There are no withdrawals to cancel today."));
            return;
        }
        for (const auto& [code, total] : bags)
            list_.AddItem(String::Format("%s\t%s", code.c_str(), FormatMoney(total).CStr()).CStr(), 0, 0);
        list_.SelectFirst();
        int code;
        do {
            code = Window::DoEvents(&window_, 1, 0, 0);
        } while (code != kOk && code != kCancel);
        window_.hide();
        if (code != kOk || list_.SelectedIndex() < 0) return;
        // The items all carry code 0, so the bag is found by position. That holds because the list
        // was filled in the iteration order of bags, which does not change meanwhile: row 2 is its
        // third entry.
        auto chosen = bags.begin();
        std::advance(chosen, list_.SelectedIndex());
        CancelSafeBag(chosen->first);
    }

  private:
    Window window_;
    ListBox list_;
    Button delete_;
    Button cancel_;
};

// The transport amount proposed for a cashier: none when the opener of its shift brought his own
// fund, else what was last left in it, else what was last left in any cashier.
std::optional<double> ProposedTransport(int cashier) {
    // The nullopt for an opener with a fund of his own is not the same as an amount of 0: it also
    // makes ShowProposal disable the field.
    const auto opener = FindEmployee(ShiftOpener(cashier));
    if (opener && !IsZero(opener->cashierfund)) return std::nullopt;
    // A remembered 0 counts as nothing remembered: with 0 for cashier 3 and 150 under "FCaixa",
    // the proposal is 150.
    const double own = RecallDouble("FCaixa_%d", cashier);
    return IsZero(own) ? RecallDouble("FCaixa") : own;
}

// Serves two tasks, chosen by transfer_. A transfer shows the next shift and starts from the
// general amount; a close hides the shift and proposes an amount for each cashier. An unattended
// close uses only the filled list and never calls Run.
class CloseCashierWindow {
  public:
    CloseCashierWindow(int employee, bool transfer)
        : employee_(employee),
          transfer_(transfer),
          window_(10, 8, 44, 22, transfer ? Translate("Transfer of Shift") : Translate("Closing of Cashier")),
          cashiers_(&window_, 1, 1, 24, 14, Translate("Cashier"), kCashierList),
          transport_(&window_, 26, 2, 17, "", static_cast<int>(EditType::Money),
                     transfer || EmployeeMayDo(employee, kTypeTransport), kTransportField,
                     Translate("To transport"), 0, 12, false, 0),
          shift_(&window_, 26, 7, 17, "", static_cast<int>(EditType::WholeNumber), false, 0,
                 Translate("For the shift"), 0, 2, false, 0),
          ok_(&window_, 1, 16, 13, 5, Translate("OK"), kOk, kOkButtonColour, 0),
          cancel_(&window_, 15, 16, 13, 5, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          help_(&window_, 29, 16, 14, 5, Translate("Help"), kHelp, kHelpButtonColour, 0) {
        if (!transfer_) shift_.Hide();
    }

    // Has to come before Run and FirstCashier, which read the list. On false the caller must stop,
    // as there is no list to choose from.
    bool Fill(bool unattended) {
        if (!FillCashierList(cashiers_, false, unattended)) return false;
        cashiers_.SelectFirst();
        return true;
    }
    int FirstCashier() const { return cashiers_.Count() > 0 ? cashiers_.CodeFromIndex(0) / 16 : 0; }

    // The chosen cashier and amount; nullopt when left.
    std::optional<std::pair<int, double>> Run() {
        // Set once for a transfer, so a typed amount survives a change of cashier. In a close
        // ShowProposal replaces the amount each time another cashier is selected.
        if (transfer_) transport_.SetDouble(RecallDouble("FCaixa"));
        int shown = -1;
        int code;
        for (;;) {
            const int cashier = SelectedCashier(cashiers_);
            if (cashier != shown) ShowProposal(cashier);
            shown = cashier;
            code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kHelp) ShowHelpPage(transfer_ ? kTransferShiftHelp : kCloseCashierHelp);
            if (code == kCancel) break;
            if (code != kOk) continue;
            // Only a close asks for confirmation, and a refusal is turned into Cancel: it leaves
            // the window and does not return to it.
            if (transfer_ || CashLinks().confirm(Translate("Are you sure you want to close till?"))) break;
            code = kCancel;
            break;
        }
        window_.hide();
        const int cashier = SelectedCashier(cashiers_);
        if (code != kOk || cashier == 0) return std::nullopt;
        return std::pair{cashier, transport_.GetDouble()};
    }
    // Meant to be read after Run: the hidden window still holds the shift worked out for the
    // cashier last shown.
    int ShownShift() const { return shift_.GetInt(); }

  private:
    void ShowProposal(int cashier) {
        if (transfer_) {
            shift_.SetInt(NextCashierShift(cashier));
            return;
        }
        // Without a proposal the field is disabled and set to 0.
        const auto proposal = ProposedTransport(cashier);
        transport_.SetEnableState(proposal.has_value());
        transport_.SetDouble(proposal.value_or(0.0));
    }

    int employee_;
    bool transfer_;
    Window window_;
    ListBox cashiers_;
    Edit transport_;
    Edit shift_;
    Button ok_;
    Button cancel_;
    Button help_;
};

// A session counts when its numero is not 0 and its caixa is this cashier. A missing session table
// counts as nobody clocked in.
bool EmployeesClockedInOn(int cashier) {
    const Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
    if (!sessions) return false;
    for (int i = 0; i < sessions->Count(); ++i) {
        const auto session = sessions->GetAt<CurSessionRecord>(i);
        if (session && session->numero != 0 && session->caixa == cashier) return true;
    }
    return false;
}

}  // namespace

void ConnectCashierCloseDialogs() {
    CashierCloseDialogs dialogs;
    dialogs.count = &CountEntryDialog;
    // The second argument stays unnamed because WithdrawalWindow has no use for it. Each call
    // builds a new window, so no state passes from one withdrawal to the next.
    dialogs.withdrawal = [](int employee, int, const MethodAmounts& amounts,
                            const SafeBagMethodSet& methods) {
        return WithdrawalWindow(employee, amounts, methods).Run();
    };
    SetCashierCloseDialogs(std::move(dialogs));
}

// transport works both ways: it comes in as the amount first shown and, on true, goes out as the
// amount entered.
bool CountEntryDialog(int employee, int cashier, const char* title, MethodAmounts& counted,
                      double& transport) {
    return CountWindow(employee, cashier, title, transport).Run(counted, transport);
}

int SelectWithdrawalSupervisor() {
    const int supervisor = ChooseEmployee(kApproveWithdrawal, Translate("Select withdrawal supervisor"));
    // A negative number from the chooser and a refused password both end as -1, so callers need
    // only test for a negative result.
    if (supervisor < 0) return -1;
    // The chooser does not tell how the supervisor was identified: his password is always asked.
    return CheckLoginPassword(supervisor, false) == LoginResult::Accepted ? supervisor : -1;
}

void CancelWithdrawal() { CancelWithdrawalWindow().Run(); }

CashierCloseResult CloseCashierDialog(int employee, bool unattended, CashierCloseMode mode) {
    // Unattended, nothing may wait for a user, not even the box of an empty list.
    if (unattended && NoCashierOpen()) return CashierCloseResult::Stopped;
    CloseCashierWindow dialog(employee, false);
    if (!dialog.Fill(unattended)) return CashierCloseResult::Stopped;
    std::optional<std::pair<int, double>> chosen;
    if (unattended) {
        const int cashier = dialog.FirstCashier();
        // A missing proposal becomes 0.0, the same amount the disabled field shows a user.
        chosen = std::pair{cashier, ProposedTransport(cashier).value_or(0.0)};
    } else {
        chosen = dialog.Run();
    }
    if (!chosen) return CashierCloseResult::Stopped;
    const auto [cashier, amount] = *chosen;
    // ProposedTransport reads both keys, the cashier's own first and the general one as a
    // fallback, so both are written.
    RememberDouble(true, amount, "FCaixa_%d", cashier);
    RememberDouble(true, amount, "FCaixa");
    // Read ahead of the close because PrintCloseReports is given the cashier's record as it stood
    // before closing.
    const auto before = FindCashier(cashier);
    if (!before || before->aberta != 1) {
        ReportCloseProblem(ErrorType::Internal, Translate("Closed cashier."), mode);
        return CashierCloseResult::Stopped;
    }
    // Problems here go through ReportCloseProblem with the mode, since this function also runs
    // unattended.
    if (EmployeesClockedInOn(cashier)) {
        ReportCloseProblem(ErrorType::Database, Translate("There are employees clocked-in for this cashier."),
                           mode);
        return CashierCloseResult::Stopped;
    }
    // The 0 stands where TransferShiftDialog passes the new shift.
    const CashierCloseResult result = CountAndCloseCashier(cashier, amount, 0, employee, mode);
    if (result == CashierCloseResult::Closed) PrintCloseReports(*before);
    return result;
}

// Always runs with a user present, so it reports through ReportCashError and passes the
// interactive mode.
void TransferShiftDialog(int employee) {
    CloseCashierWindow dialog(employee, true);
    if (!dialog.Fill(false)) return;
    const auto chosen = dialog.Run();
    if (!chosen) return;
    const auto [cashier, amount] = *chosen;
    const auto before = FindCashier(cashier);
    if (!before || before->aberta != 1) {
        ReportCashError(ErrorType::Internal, Translate("Closed cashier."));
        return;
    }
    // Written only under the general key, from which the next transfer takes its starting amount.
    RememberDouble(true, amount, "FCaixa");
    // The shift is taken from the window, so the one used is the one the user saw and not a newly
    // computed number.
    if (CountAndCloseCashier(cashier, amount, dialog.ShownShift(), employee, CashierCloseMode::Interactive) ==
        CashierCloseResult::Closed)
        PrintCloseReports(*before);
}
