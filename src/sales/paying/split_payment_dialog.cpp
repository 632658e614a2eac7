/*
 * Runs the window in which one total is paid with several payment methods and writes the outcome
 * into the caller's PaymentSet. SplitPaymentDialog checks the employee's right and runs a
 * SplitPaymentWindow that lives just for that call. Run then loops: it shows the figures, waits
 * for a press and acts on it by adding a line, removing one or trying to finish. The vector lines_
 * is the working state, from which the list box and figures_ are rebuilt. FillSet alone fills the
 * set, after an accepted OK, so cancelling or asking for a partial payment leaves it as it was.
 */
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "data/access/access_checks.h"
#include "data/catalogue/client_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/params/parameters.h"
#include "data/site/payment_methods.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"
#include "sales/paying/payment_dialogs.h"
#include "sales/paying/payment_method_buttons.h"
#include "sales/payment/payment_rules.h"
#include "sales/tables/mesa.h"
#include "ui/components/bevel.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/label.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/input/key_ring.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr double kEpsilon = 1e-6;
constexpr int kMethodSlots = 9;
// The low four bits of a press code tell its kind and the rest an index. The method at tree
// position 2 gets (2 + 1) * 16 + 15 = 63; on the way back 63 % 16 is 15 and 63 / 16 - 1 is 2.
constexpr int kMethodCodeKind = 15;
constexpr int kLineCodeKind = 14;
constexpr int kRemoveGlyph = 0x23;
constexpr int kRemoveKey = 183;
constexpr int kSplitPaymentHelp = 5014;
constexpr int kLineTextLength = 19;

// None of these may leave remainder 15 when divided by 16, or Run would take the press for a
// method button.
enum SplitCode : int {
    kOk = 1,
    kCancel = 2,
    kHelp = 3,
    kPrint = 4,
    kPartial = 7,
    kRemove = 8,
    kNoDetail = 9,
};

enum SplitOperation : int {
    kPrintDocument = 317,
    kPrintWithoutDetail = 327,
    kSplitPartial = 329,
};

enum KeyFunction : int {
    kKeyPrint = 18,
    kKeyNoDetail = 28,
    kKeyClients = 22,
};

enum PrintKind : int { kNoPrint = 0, kPrinted = 1, kPrintedWithoutDetail = 6 };

// A missing table or local record gives 0, so every Flag test then answers no and the dialog runs
// without the local's extra rules.
int32_t LocalFlags(int local) {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    const std::optional<LocalRecord> record = locals ? locals->GetByCode<LocalRecord>(local) : std::nullopt;
    return record ? record->mloc_autf : 0;
}

struct WorkingLine {
    SplitLine line;
    String text;
};

class SplitPaymentWindow {
  public:
    SplitPaymentWindow(Mesa& table, const EmployeeRecord& employee, PaymentSet& set,
                       const std::vector<CelupayTransaction>* wallet, bool part_of_table)
        : table_(table),
          employee_(employee),
          set_(set),
          part_of_table_(part_of_table),
          level_(GetEmployeeAccessLevel(employee.code)),
          flags_(LocalFlags(table.state.local_code)),
          line_text_(String::Format(Translate("Payment Table %d\aLEN 18"), table.state.table_number)),
          window_(1, 3, 61, 49, Translate("Payment")),
          value_(&window_, 1, 1, 16, "0", static_cast<int>(EditType::Money), true, 0, Translate("Value"), 0,
                 16, false, 0),
          payments_(&window_, 33, 6, 27, 17, Translate("Payments"), 0),
          remove_(&window_, 54, 24, 6, 6, "", kRemove, ButtonGlyphWord(kRemoveGlyph), kRemoveKey),
          help_(&window_, 53, 40, 6, 7, Translate("Help"), kHelp, kHelpButtonColour, kKeyF1),
          table_total_(&window_, 33, 28, 20, "0.00", static_cast<int>(EditType::Money), false, 0,
                       Translate("Table Total"), 0, 0, false, 0),
          total_paid_(&window_, 33, 24, 20, "0.00", static_cast<int>(EditType::Money), false, 0,
                      Translate("Total paid"), 0, 0, false, 0),
          clients_(&window_, 18, 1, 13, "", static_cast<int>(EditType::WholeNumber), true, 0,
                   Translate("Clients\aperson"), KeyForFunction(kKeyClients), 4, false, 0),
          description_(&window_, 33, 1, 27, "", static_cast<int>(EditType::Text), true, 0,
                       Translate("Description"), 0, 30, false, 0),
          division_(&window_, 1, 37, Translate("Division"), 1, -1, 0, 0),
          division_frame_(&window_, 1, 39, 24, 9, 1, 1),
          partial_(&window_, 2, 40, 10, 7, Translate("Partial"), kPartial, -1, 0),
          close_(&window_, 26, 37, Translate("Close"), 1, -1, 0, 0),
          close_frame_(&window_, 26, 39, 34, 9, 1, 1),
          print_(&window_, 27, 40, 8, 7, Translate("Print"), kPrint, -1, KeyForFunction(kKeyPrint)),
          no_detail_(&window_, 36, 40, 8, 7, Translate("No det."), kNoDetail, -1,
                     KeyForFunction(kKeyNoDetail)),
          ok_(&window_, 45, 40, 7, 7, Translate("OK"), kOk, kOkButtonColour, kKeyEnter),
          change_(&window_, 33, 32, 20, "0.00", static_cast<int>(EditType::Money), false, 0,
                  Translate("Change"), 0, 0, false, 0) {
        // Wallet payments start as ordinary lines, so they count towards the total at once and can
        // be removed like the others. The pointer may be null.
        if (wallet) {
            for (const CelupayTransaction& payment : *wallet)
                lines_.push_back({{RoundMoney(payment.amount), WalletPaymentMethod(payment)}, line_text_});
        }
    }

    SplitPaymentResult Run() {
        SetUp();
        // Asking for fiscal data works on the table, so the header's client is remembered here and
        // put back on every way out.
        const int kept_client = table_.header.client_code;
        int code = kCancel;
        bool changed = true;
        for (;;) {
            if (changed) ShowFigures();
            changed = false;
            ShowDescription();
            code = WaitForPress();
            TakeDescription();
            // OK turns into Print when the total exceeds the minimum for an invoice or the local's
            // flag demands a document. This comes before the checks below, so that the print kind
            // is set and fiscal data is asked for.
            if (code == kOk && (ExceedsMinimumInvoice(total_, table_.state.local_code) ||
                                Flag(kLocalEveryPaymentPrintsDocument)))
                code = kPrint;
            if ((code == kOk || code == kPrint || code == kNoDetail) && Flag(kLocalPayNeedsGuests) &&
                clients_.GetInt() == 0) {
                WarningBox(Translate("Must set the number of persons"));
                continue;
            }
            if (code == kPrint) {
                print_kind_ = kPrinted;
                code = kOk;
            } else if (code == kNoDetail) {
                print_kind_ = kPrintedWithoutDetail;
                // A head count of 0 or 1 leads to a question for the number of meals. An answer
                // below 1 goes back to the window; a good one lands in the clients field, from
                // which FillSet takes the persons.
                if (clients_.GetInt() <= 1) {
                    const int meals = InputNumberDialog(Translate("Meals"), 3);
                    if (meals < 1) continue;
                    clients_.SetInt(meals);
                }
                code = kOk;
            }
            if (code >= 0 && code % 16 == kMethodCodeKind) changed = PressMethod(code);
            if (code == kRemove) changed = RemoveSelected();
            if (code == kHelp) ShowHelpPage(kSplitPaymentHelp);
            if (code == kOk) {
                // The figures may not settle when OK came from a key while the buttons were off.
                if (!SplitSettles(figures_)) continue;
                // Fiscal data is asked for when a document is to be printed. If it is not given,
                // the print kind is cleared so that a later plain OK does not inherit it.
                if (print_kind_ != kNoPrint && !FiscalDataGiven(kept_client)) {
                    print_kind_ = kNoPrint;
                    continue;
                }
                break;
            }
            if (code == kCancel || code == kPartial) break;
        }
        window_.hide();
        table_.header.client_code = kept_client;
        if (code == kCancel) return SplitPaymentResult::Cancelled;
        if (code == kPartial) return SplitPaymentResult::PartialAsked;
        FillSet();
        return SplitPaymentResult::Paid;
    }

  private:
    bool Flag(int32_t mask) const { return (flags_ & mask) != 0; }
    bool Allows(int operation) const { return AccessLevelAllows(level_, operation); }
    bool HasLines() const { return !table_.lines.IsEmpty(); }

    void SetUp() {
        // The condition groups as (part of table or open) before the question mark: a table that
        // is neither has a total of 0.
        total_ = part_of_table_ || table_.state.is_open ? table_.header.total : 0.0;
        for (Button* button : {&partial_, &print_, &no_detail_, &ok_}) button->SetType(kButtonGlyphAbove);
        if (!Allows(kSplitPartial) || part_of_table_ || !PartialPaymentAvailable()) partial_.Disable();
        if ((CountryFlags & kNoPartialDetails) != 0) {
            no_detail_.Hide();
            ok_.Hide();
        }
        if (!HasLines() || !Allows(kPrintDocument)) {
            print_.Disable();
            no_detail_.Disable();
        }
        clients_.SetInt(table_.header.persons);
        BuildPaymentMethodTree(methods_);
        int slot = 0;
        for (int k = 0; k < methods_.ChildCount() && slot < kMethodSlots; ++k) {
            const XmlNode& method = *methods_.Child(k);
            // A method with code 0 uses up no slot, while k goes on counting tree positions. If
            // child 0 is skipped, child 1 sits in slot 0 with code 2 * 16 + 15 = 47, which
            // PressMethod turns back into 1. Methods left over when the slots are full get no
            // button.
            if (method.GetInt("code", 0) == 0) continue;
            PlaceMethodButton(slot++, &method, k);
        }
        for (; slot < kMethodSlots; ++slot) PlaceMethodButton(slot, nullptr, 0);
    }

    // Slots fill column by column: slot 4 is column 1, row 1, at 11 * 1 + 1 = 12 across and 8 * 1
    // + 6 = 14 down. A null method makes a blank, disabled button with code -1, which keeps the
    // grid complete.
    void PlaceMethodButton(int slot, const XmlNode* method, int k) {
        const int column = slot / 3, row = slot % 3;
        Button& button = method_buttons_[slot];
        int colour = 0xFF;
        bool lettered = false;
        if (method) {
            const String symbol = method->GetText("psymbol", "");
            const char letter = symbol.Length() > 0 ? symbol.CStr()[0] : ' ';
            if (letter >= 'A' && letter <= 'L') {
                colour = MethodLetterColour(letter);
                lettered = true;
            }
        }
        button.Init(&window_, 11 * column + 1, 8 * row + 6, column == 2 ? 9 : 10, 7,
                    method ? MethodCaption(*method).CStr() : "", method ? (k + 1) * 16 + kMethodCodeKind : -1,
                    colour, method ? PaymentMethodHotkey(method) : 0);
        if (lettered) button.SetType(kButtonGlyphAbove);
        if (!method) button.Disable();
        has_method_[slot] = method != nullptr;
    }

    std::vector<SplitLine> Lines() const {
        std::vector<SplitLine> lines;
        for (const WorkingLine& line : lines_) lines.push_back(line.line);
        return lines;
    }

    // Must run after each change to lines_: row i of the list stands for lines_[i], and
    // PressMethod takes the remaining amount from figures_ as computed here.
    void ShowFigures() {
        const int selected = payments_.SelectedIndex();
        payments_.Clear();
        for (size_t i = 0; i < lines_.size(); ++i)
            payments_.Add(PaymentMethodName(lines_[i].line.method).CStr(), lines_[i].line.value,
                          kLineCodeKind + 16 * static_cast<int>(i), 0);
        // Keeps the same position if it still exists. With three rows and the last one removed,
        // index 2 is not below the new count of 2, so the new last row is chosen.
        if (selected >= 0 && selected < payments_.Count())
            payments_.SetSelectedIndex(selected);
        else if (payments_.Count() > 0)
            payments_.SelectLast();

        const std::vector<SplitLine> lines = Lines();
        figures_ = ComputeSplitFigures(lines, total_);
        table_total_.SetDouble(total_);
        total_paid_.SetDouble(figures_.paid);
        change_.SetDouble(figures_.change);
        // Once the lines settle the total, the paying buttons come on and the method buttons and
        // value field go off; removing a line can turn this round.
        const bool settled = SplitSettles(figures_);
        ok_.SetEnableState(settled);
        // The right to print and the presence of lines are tested again, because setting the state
        // would otherwise undo what SetUp disabled.
        print_.SetEnableState(settled && Allows(kPrintDocument) && HasLines());
        no_detail_.SetEnableState(settled && Allows(kPrintDocument) && HasLines());
        for (int slot = 0; slot < kMethodSlots; ++slot)
            method_buttons_[slot].SetEnableState(!settled && has_method_[slot]);
        value_.SetEnableState(!settled);
        if (!Allows(kPrintWithoutDetail)) no_detail_.Disable();
    }

    int SelectedLine() const {
        const int index = payments_.SelectedIndex();
        return index >= 0 && index < static_cast<int>(lines_.size()) ? index : -1;
    }

    void ShowDescription() {
        const int line = SelectedLine();
        const String text = line >= 0 ? lines_[line].text : String();
        if (!(description_.GetText() == text)) description_.SetText(text.CStr());
    }

    void TakeDescription() {
        const int line = SelectedLine();
        if (line < 0) return;
        String text = description_.GetText();
        if (text.Length() > kLineTextLength) text = String(text.View().substr(0, kLineTextLength));
        lines_[line].text = text;
    }

    // Returns codes of 0 and above and waits through negative ones. A toolbar command cancels the
    // dialog: Escape is used up here, while any other stays pending for the code that runs after
    // the window closes.
    int WaitForPress() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (PendingToolbarCommand != kToolbarNone) {
                if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
                return kCancel;
            }
            if (code >= 0) return code;
        }
    }

    // Returns true if a line was added. ChoosePaymentMethod may answer -1, in which case the typed
    // value stays in its field.
    bool PressMethod(int code) {
        const int method = ChoosePaymentMethod(methods_, code / 16 - 1, 0);
        if (method == -1) return false;
        double amount = value_.GetDouble();
        // An empty value means the whole remainder: with 50 due and 20 paid, a press adds 30. With
        // kLocalAmountMustBeTyped set, a positive remainder is not filled in, so nothing is added
        // until an amount is typed.
        if (std::fabs(amount) <= kEpsilon) {
            amount = figures_.remaining;
            if (Flag(kLocalAmountMustBeTyped) && figures_.remaining > 0) amount = 0;
        }
        amount = RoundMoney(amount);
        value_.SetDouble(0);
        if (std::fabs(amount) <= kEpsilon) return false;
        lines_.push_back({{amount, method}, line_text_});
        payments_.SelectLast();
        return true;
    }

    bool RemoveSelected() {
        const int line = SelectedLine();
        if (line < 0) return false;
        lines_.erase(lines_.begin() + line);
        return true;
    }

    // A client code that is not in the client table is passed on as 0. Any one of tax number, name
    // or address already on the table counts as data given.
    bool FiscalDataGiven(int client) {
        const Table* clients = Table::Lookup(ClientRecord::kTableName);
        const int known = client != kNoClient && clients && clients->FindByCode(client) ? client : 0;
        const std::string_view tax(table_.state.client_tax_number), name(table_.state.client_name),
            address(table_.state.client_address);
        const bool given = !tax.empty() || !name.empty() || !address.empty();
        return table_.AskFiscalData(reference_, known, tax, name, address, true, given);
    }

    void FillSet() {
        const std::vector<SplitLine> lines = Lines();
        const PaymentLines settled = SettleSplitLines(lines, total_);
        set_.employee = employee_.code;
        set_.origin = FindOrigin(OriginKind::Terminal, ThisTerminal.number);
        set_.own_cashier = 0;
        set_.print_kind = print_kind_;
        set_.document_type = print_kind_ != kNoPrint ? 1 : 3;
        set_.change = settled.change;
        table_.header.persons = clients_.GetInt();
        // The settled lines keep the entry order of the lines they come from.
        std::vector<PaymentLine> made;
        // Pairs each settled line with the entered one it came from, to recover its text. If
        // method 1 for 10 and method 3 for 20 settle to method 3 alone, the first is passed over
        // and the second matches.
        size_t next = 0;
        for (const WorkingLine& line : lines_) {
            if (std::fabs(line.line.value) <= kEpsilon) continue;
            if (next >= settled.lines.size()) break;
            const PaymentLine& value = settled.lines[next];
            if (value.method != line.line.method) continue;  // a cash line wholly given back as change
            PaymentLine out = value;
            out.account = kNoClientAccount;
            out.SetText(line.text.View());
            out.SetReference(reference_.View());
            made.push_back(out);
            ++next;
        }
        set_.SetLines(std::move(made));
    }

    Mesa& table_;
    const EmployeeRecord& employee_;
    PaymentSet& set_;
    bool part_of_table_;
    int level_;
    int32_t flags_;
    String line_text_;
    std::vector<WorkingLine> lines_;
    SplitFigures figures_;
    double total_ = 0;
    int print_kind_ = kNoPrint;
    String reference_;
    XmlNode methods_;
    // Lets ShowFigures leave the blank slots disabled when it switches the method buttons back on.
    bool has_method_[kMethodSlots] = {};

    // Stands before the controls because they are given its address: members are built in this
    // order and destroyed in reverse.
    Window window_;
    Edit value_;
    ListBox payments_;
    Button remove_;
    Button help_;
    Edit table_total_;
    Edit total_paid_;
    Edit clients_;
    Edit description_;
    Label division_;
    Bevel division_frame_;
    Button partial_;
    Label close_;
    Bevel close_frame_;
    Button print_;
    Button no_detail_;
    Button ok_;
    Edit change_;
    Button method_buttons_[kMethodSlots];
};

}  // namespace

// A refused employee gets the same Cancelled result as an operator who backs out, with the set
// untouched.
SplitPaymentResult SplitPaymentDialog(Mesa& table, const EmployeeRecord& employee, PaymentSet& set,
                                      const std::vector<CelupayTransaction>* wallet, bool part_of_table) {
    if (!table.EmployeeMayPay(employee.code)) {
        (void)ErrorBox(ErrorType::Access, Translate("Access to this option is not allowed."));
        return SplitPaymentResult::Cancelled;
    }
    return SplitPaymentWindow(table, employee, set, wallet, part_of_table).Run();
}
