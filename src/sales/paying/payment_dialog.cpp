/*
 * Runs the modal window in which a cashier pays a table with one payment method, and fills the
 * caller's PaymentSet when the payment is accepted. PaymentDialog builds the window object and
 * calls Run, which prepares the controls and then repeats three steps: work out the figures, wait
 * for a press, check it. The selected method sets the rate, the rate sets the amount due, and the
 * checks, the customer display and the payment lines all read that amount or rate. Only an
 * accepted payment reaches FillSet; the other results leave the set untouched.
 */
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "data/access/access_checks.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/params/applied_parameters.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/payment_methods.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "devices/displays/customer_display.h"
#include "foundation/format/money.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"
#include "sales/paying/payment_dialogs.h"
#include "sales/paying/payment_method_buttons.h"
#include "sales/payment/payment_rules.h"
#include "sales/tables/mesa.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/dialogs/input_dialogs.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/key_ring.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// Amounts are doubles, so they are compared with this tolerance and a difference below it counts
// as none.
constexpr double kEpsilon = 1e-6;
constexpr int kMethodSlots = 6;
// A method button's code is slot * 16 + 14, so code % 16 recognises the kind and code / 16 gives
// the slot back: 46 is slot 2.
constexpr int kMethodCodeKind = 14;
constexpr int kEuroCurrency = 0;
// The whole digits an amount paid may be typed with.
constexpr int kAmountDigits = 12;
// The picture of the partial-payment button: a path that splits in two.
constexpr int kPartialPaymentPicture = 0x24FF;

// Codes the fixed buttons return from Window::DoEvents. They must not leave 14 when divided by 16,
// or Run would take them for method buttons.
enum PaymentCode : int {
    kOk = 1,
    kCancel = 2,
    kPrint = 3,
    kPartial = 4,
    kPrintNoDetail = 7,
};

enum PaymentOperation : int {
    kPrintDocument = 317,
    kPayTable = 314,
    kPayWithoutSubtotal = 323,
    kPrintWithoutDetail = 327,
};

// These values leave the dialog in PaymentSet::print_kind, so renumbering them changes what the
// caller receives.
enum PrintKind : int {
    kNoPrint = 0,
    kPrinted = 1,
    kPrintedWithoutDetail = 6,
    kCreditNotePrint = 11,
};

enum DocumentTypeCode : int {
    kPrintedDocument = 1,
    kDocumentWithoutPrint = 3,
    kCreditNote = 10,
    kSeriesCreditNote = 19,
};

// Area parameters that make this a credit note payment when either is not zero. The second also
// makes the original document's series compulsory and selects its own document type.
enum AreaOption : int {
    kAreaCreditNotes = 46,
    kAreaSeriesCreditNotes = 55,
};

enum KeyFunction : int {
    kKeyPaid = 19,
    kKeyPrint = 18,
    kKeyPrintNoDetail = 28,
    kKeyClients = 22,
};

// The Euro mark of the program's own code page.
constexpr char kEuroMark[] = "\x92";

String DateText(DayNumber day) {
    const PackedDate date = DayToDate(day);
    return String::Format("%02d/%02d/%04d", date.Day(), date.Month(), date.Year());
}

// The form stored with the document header, year first; DateText gives the form for the date
// field. 5 March 2024 is "2024-03-05" here and "05/03/2024" there.
String DashedDate(DayNumber day) {
    const PackedDate date = DayToDate(day);
    return String::Format("%04d-%02d-%02d", date.Year(), date.Month(), date.Day());
}

// A missing table or record gives 0, which makes every Flag test false, so such a local runs with
// none of the optional rules.
int32_t LocalFlags(int local) {
    const Table* locals = Table::Lookup(LocalRecord::kTableName);
    const std::optional<LocalRecord> record = locals ? locals->GetByCode<LocalRecord>(local) : std::nullopt;
    return record ? record->mloc_autf : 0;
}

class PaymentDialogWindow {
  public:
    // The initialisers of the controls read euro_base_ and point to window_, so those members must
    // stay declared before the controls. The table, the employee and the set are held by reference
    // and must outlive the dialog; the wallet list is read only here.
    PaymentDialogWindow(Mesa& table, const EmployeeRecord& employee, PaymentSet& set,
                        const std::vector<CelupayTransaction>& wallet, bool partial_barred)
        : table_(table),
          employee_(employee),
          set_(set),
          level_(GetEmployeeAccessLevel(employee.code)),
          local_(table.state.local_code),
          flags_(LocalFlags(local_)),
          dual_(CurrentParameters().euro_flag != 0),
          euro_base_(CurrentParameters().base_currency == kEuroCurrency),
          window_(10, 10, 52, 30, Translate("Payment")),
          total_(&window_, 1, 1, 14, "0.00", static_cast<int>(EditType::Money), false, 0, Translate("Total"),
                 0, 0, false, 0),
          euro_(&window_, 1, 7, 14, "0.00", static_cast<int>(EditType::Money), true, 0, kEuroMark,
                euro_base_ ? KeyForFunction(kKeyPaid) : 0, kAmountDigits, false, 2),
          national_(&window_, 1, 11, 14, "0.00", static_cast<int>(EditType::Money), true, 0, " N",
                    euro_base_ ? 0 : KeyForFunction(kKeyPaid), kAmountDigits, false, 2),
          change_(&window_, 1, 15, 14, "0.00", static_cast<int>(EditType::Money), false, 0,
                  Translate("Change"), 0, 0, false, 0),
          print_(&window_, 30, 1, 10, 6, Translate("Print"), kPrint, -1, KeyForFunction(kKeyPrint)),
          print_no_detail_(&window_, 30, 8, 10, 6, Translate("Print\\N.Desc."), kPrintNoDetail, -1,
                           KeyForFunction(kKeyPrintNoDetail)),
          partial_(&window_, 41, 1, 10, 6, "", kPartial, kPartialPaymentPicture, 0),
          ok_(&window_, 41, 8, 10, 6, Translate("OK"), kOk, kOkButtonColour, kKeyEnter),
          clients_(&window_, 30, 15, 10, "", static_cast<int>(EditType::WholeNumber), true, 0,
                   Translate("Clients"), KeyForFunction(kKeyClients), 2, false, 0),
          cancel_(&window_, 41, 15, 10, 6, Translate("Cancel"), kCancel, kCancelButtonColour, kKeyEsc),
          series_(&window_, 21, 23, 8, "", static_cast<int>(EditType::Text), true, 0, Translate("Series"), 0,
                  10, false, 0),
          original_number_(&window_, 30, 23, 11, "", static_cast<int>(EditType::WholeNumber), true, 0,
                           Translate("Original number"), 0, 9, false, 0),
          original_date_(&window_, 42, 23, 9, DateText(Today()).CStr(), static_cast<int>(EditType::Date),
                         true, 0, Translate("Date"), 0, 10, false, 0) {
        partial_barred_ = partial_barred;
        // The wallet payments are reduced to one rounded sum and one method, that of the first
        // payment in the list.
        for (const CelupayTransaction& payment : wallet) wallet_sum_ += payment.amount;
        wallet_sum_ = RoundMoney(wallet_sum_);
        if (!wallet.empty()) wallet_method_ = WalletPaymentMethod(wallet.front());
        has_wallet_ = !wallet.empty();
    }

    PaymentDialogResult Run() {
        // Tested before SetUp so that nothing is prepared for a wallet that cannot be paid here.
        // Payments of 10 and -10 end here, and so does a negative sum; an empty wallet goes on.
        if (has_wallet_ && wallet_sum_ < kEpsilon) return PaymentDialogResult::SplitAsked;
        SetUp();
        int code = kCancel;
        for (;;) {
            // Repeated on every pass because a method press may have changed the rate. This keeps
            // rate_ and due_ in step with selected_ before the next press is judged.
            ShowFigures();
            code = WaitForPress();
            // OK becomes Print when a document is compulsory. This has to come before the checks
            // below, so that the press also gets its print kind and the question for fiscal data.
            if (code == kOk &&
                (ExceedsMinimumInvoice(due_, local_) || Flag(kLocalEveryPaymentPrintsDocument)))
                code = kPrint;
            if ((code == kOk || code == kPrint) && !PaidEnough()) continue;
            if (code == kPrint || code == kPrintNoDetail) {
                if (!ChoosePrint(code)) continue;
                // From here on a print is an accepted payment like OK; print_kind_ alone remembers
                // that a document was asked for.
                code = kOk;
            }
            if (code % 16 == kMethodCodeKind && code >= kMethodCodeKind) PressMethod(code);
            Reenable();
            if (code == kOk && credit_area_ && !OriginalDocumentValid()) continue;
            // Fiscal data is asked for only when something is to be printed. On refusal the print
            // kind is cleared, so that a later plain OK does not inherit it.
            if (code == kOk && print_kind_ != kNoPrint && !FiscalDataGiven()) {
                print_kind_ = kNoPrint;
                continue;
            }
            // Any other code, such as a method button's, goes round again with new figures.
            if (code == kOk || code == kCancel || code == kPartial) break;
        }
        window_.hide();
        // The header gets the number of persons and loses its client code on every way out of the
        // loop, cancelling included.
        table_.header.persons = clients_.GetInt();
        table_.header.client_code = kNoClient;
        if (code == kCancel) return PaymentDialogResult::Cancelled;
        if (code == kPartial) return PaymentDialogResult::PartialAsked;
        FillSet();
        return PaymentDialogResult::Paid;
    }

  private:
    // The calendar day of the local clock, which need not be the business day that
    // OriginalDocumentValid also compares with.
    static DayNumber Today() { return UnixToDay(LocalTimeSeconds()); }
    bool Flag(int32_t mask) const { return (flags_ & mask) != 0; }
    bool Allows(int operation) const { return AccessLevelAllows(level_, operation); }
    // With wallet payments pending, "Paid" must reach the amount due even if the cashier typed
    // nothing.
    bool MustTypeAmount() const { return Flag(kLocalAmountMustBeTyped) || has_wallet_; }
    // Whether the cashier changed "Paid" (either field of the dual display) from what it started at.
    bool PaidTyped() const { return std::fabs(Paid() - start_paid_) > kEpsilon; }

    // The order matters: the method tree must exist before the buttons made from it, the selection
    // before the button states, and the preset "Paid" before start_paid_ is taken.
    void SetUp() {
        credit_area_ = GetAreaParam(local_, kAreaCreditNotes, 0) != 0 ||
                       GetAreaParam(local_, kAreaSeriesCreditNotes, 0) != 0;
        may_pay_ = table_.EmployeeMayPay(employee_.code);
        BuildPaymentMethodTree(methods_);
        MakeMethodButtons();
        clients_.SetInt(table_.header.persons);

        selected_ = has_wallet_ ? wallet_method_ : table_.DefaultPaymentMethod();
        PressSelectedButton();

        const double total = table_.header.total;
        // Printing needs the employee's right to print, the right to pay this table and a total
        // above zero. Printing without detail needs one more right.
        const bool may_print = Allows(kPrintDocument) && total >= kEpsilon && may_pay_;
        print_.SetEnableState(may_print && selected_ >= 0);
        print_no_detail_.SetEnableState(may_print && Allows(kPrintWithoutDetail) && selected_ >= 0);
        ok_.SetEnableState(may_pay_ && selected_ >= 0);
        // Without a partial payment to hand over to, the button stays disabled; the rows shown follow
        // the employee's right alone.
        partial_.SetEnableState(may_pay_ && PartialPaymentAvailable());
        // The window is created 30 high, with the series, number and date of the original document
        // at row 23. Shrinking it to 23 leaves those fields outside.
        if (credit_area_ || partial_barred_) {
            partial_.Disable();
        } else {
            window_.SetSize(52, 23);
        }

        change_.SetBig();
        // With a single currency the national field is hidden and the euro field grows into one
        // "Paid" field. It starts at the wallet sum, at zero when the amount must be typed, or
        // else at the table's total.
        if (!dual_) {
            national_.Hide();
            euro_.SetSideText(0);
            euro_.SetCaption(Translate("Paid"));
            euro_.SetDimensions(1, 8, 14, 6);
            if (has_wallet_)
                euro_.SetDouble(wallet_sum_);
            else
                euro_.SetDouble(Flag(kLocalAmountMustBeTyped) ? 0.0 : total);
        }
        // Taken after the presets, because PaidTyped measures the cashier's changes against it.
        start_paid_ = Paid();
    }

    void MakeMethodButtons() {
        // The six slots fill two columns, row by row. Slot 3 stands at column 23, row 1 + 7 * 1 =
        // 8, and returns code 3 * 16 + 14 = 62.
        for (int slot = 0; slot < kMethodSlots; ++slot) {
            Button& button = method_buttons_[slot];
            const XmlNode* method = methods_.Child(slot);
            // A method with a picture shows the picture alone: its name does not fit beside it.
            button.Init(&window_, slot % 2 == 0 ? 16 : 23, 1 + 7 * (slot / 2), 6, 6,
                        method && ShowsName(*method) ? MethodCaption(*method).CStr() : "",
                        slot * 16 + kMethodCodeKind, method ? ButtonColour(*method) : -1,
                        PaymentMethodHotkey(method));
            button.SetTextSize(1);
            // A slot without a method is still initialised before it is hidden, since
            // PressSelectedButton and PressMethod set the state of all six buttons.
            if (!method) {
                button.Hide();
                continue;
            }
            button.SetType(HasSubMethods(*method) ? kButtonToggle : kButtonRadio);
        }
    }

    static bool ShowsName(const XmlNode& method) { return method.GetText("psymbol", "").StartsWith("@"); }

    // A symbol starting with "@" has no picture and gets a fixed colour word. Other symbols go by
    // their first letter: "C" takes the third glyph, 51, and an empty symbol falls back to the
    // first.
    static int ButtonColour(const XmlNode& method) {
        const String symbol = method.GetText("psymbol", "");
        const char first = symbol.Length() > 0 ? symbol.CStr()[0] : ' ';
        if (first == '@') return 0x00FF;
        return MethodLetterColour(first);
    }

    // The button of the selected method shows pressed; a method under no button presses the first.
    void PressSelectedButton() {
        int pressed = -1;
        for (int slot = 0; slot < kMethodSlots; ++slot) {
            const XmlNode* method = methods_.Child(slot);
            if (method && method->GetInt("code", -1) == selected_) pressed = slot;
        }
        // A selected sub-method has no button of its own here, so the first button is pressed
        // instead. selected_ keeps the real code, and the payment is made with that.
        if (pressed < 0 && selected_ != -1 && methods_.Child(0)) pressed = 0;
        for (int slot = 0; slot < kMethodSlots; ++slot)
            method_buttons_[slot].SetState(slot == pressed ? 1 : 0);
        pressed_slot_ = pressed;
    }

    // Adds both fields in the base currency. With a factor of 200, 10 in the euro field and 400 in
    // the national one make 10 + 2 = 12 when the euro is the base, otherwise 2000 + 400 = 2400. A
    // factor of zero leaves the national amount out rather than dividing by it.
    double Paid() const {
        if (!dual_) return euro_.GetDouble();
        const double factor = CurrentParameters().euro_factor;
        if (euro_base_) return euro_.GetDouble() + (factor > kEpsilon ? national_.GetDouble() / factor : 0.0);
        return euro_.GetDouble() * factor + national_.GetDouble();
    }

    void ShowFigures() {
        rate_ = PaymentMethodRate(selected_);
        // The rate divides the total: 100 at a rate of 1.25 leaves 80 due.
        due_ = table_.header.total / rate_;
        total_.SetDouble(due_);
        const double paid = Paid();
        change_.SetDouble(paid - due_);
        // The window shows a shortfall as negative change, but the customer display shows zero.
        // With 80 due and 50 paid, the window reads -30 and the display 0.
        const double shown_change = std::max(paid, due_) - due_;
        // The customer display is written only when a figure differs from what it last showed;
        // display_shown_ lets the first figures through even if both are zero.
        if (!display_shown_ || std::fabs(shown_due_ - due_) > kEpsilon ||
            std::fabs(shown_change_ - shown_change) > kEpsilon) {
            display_shown_ = true;
            shown_due_ = due_;
            shown_change_ = shown_change;
            (void)ShowOnCustomerDisplay(DisplayKind::FirstLineMain, {"TOTAL", due_, true},
                                        {"CHANGE", shown_change, true});
        }
    }

    // Returns a button's code, or kCancel for Escape. In between it keeps the figures up to date
    // while the cashier types.
    int WaitForPress() {
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            const bool escape = PendingToolbarCommand == kToolbarEscape;
            // Whatever the command, it is cleared once read, so that it is not met again on the
            // next turn or by the next window. Only Escape ends the wait.
            if (PendingToolbarCommand != kToolbarNone) PendingToolbarCommand = kToolbarNone;
            if (escape) return kCancel;
            if (code >= 0) return code;
            // A typed amount (or a switch of the currency shown) changes the figures.
            if (std::fabs(Paid() - last_paid_) > kEpsilon) {
                // Remembered so that idle turns of the loop do not redraw unchanged figures.
                last_paid_ = Paid();
                ShowFigures();
            }
        }
    }

    bool PaidEnough() {
        if (Flag(kLocalPayNeedsGuests) && clients_.GetInt() == 0) {
            WarningBox(Translate("Must set the number of persons"));
            return false;
        }
        // An amount the cashier typed is what the customer handed over, rule or no rule: short of
        // what is due, the table is not paid. "Paid" as the dialog set it means the amount due,
        // unless the amount must be typed.
        const bool short_of_due = std::fabs(due_) > kEpsilon && due_ - kEpsilon > Paid();
        // With 80 due and 80 preset, typing 50 is refused. In the dual display both fields start
        // at zero, so leaving them alone passes as paying the exact amount, unless it must be
        // typed. A due amount of zero or less is not short when "Paid" is zero.
        if (short_of_due && (MustTypeAmount() || PaidTyped())) {
            WarningBox(Translate("Must type in the value paid by the costumer"));
            return false;
        }
        return true;
    }

    // "Print" or "Print\N.Desc.": the print kind, asking the number of meals when it is not known.
    bool ChoosePrint(int code) {
        table_.header.persons = clients_.GetInt();
        if (code == kPrint) {
            print_kind_ = kPrinted;
            return true;
        }
        // With more than one person the count is taken as the number of meals. For none or one the
        // cashier is asked, unless the local accepts zero guests.
        if (table_.header.persons > 1 || Flag(kLocalZeroGuestsAccepted)) {
            print_kind_ = kPrintedWithoutDetail;
            return true;
        }
        const int meals = InputNumberDialog(Translate("Meals"), 3);
        clients_.SetInt(meals);
        table_.header.persons = meals;
        // An answer of zero or less refuses the print, and Run goes back to waiting for a press.
        if (meals > 0) {
            print_kind_ = kPrintedWithoutDetail;
            return true;
        }
        table_.header.persons = 1;
        return false;
    }

    void PressMethod(int code) {
        // A method with sub-methods opens a chooser here, so the code that comes back may belong
        // to a sub-method; -1 leaves the selection as it was.
        const int chosen = ChoosePaymentMethod(methods_, code / 16, 0);
        const int slot = code / 16;
        if (chosen == -1) {
            // A radio key that was pressed shows the selection again.
            for (int i = 0; i < kMethodSlots; ++i) method_buttons_[i].SetState(i == pressed_slot_ ? 1 : 0);
            return;
        }
        for (int i = 0; i < kMethodSlots; ++i) method_buttons_[i].SetState(i == slot ? 1 : 0);
        // The pressed slot and the selected code are kept apart, because after a sub-method is
        // chosen the button still stands for its parent.
        pressed_slot_ = slot;
        selected_ = chosen;
    }

    // Run calls this after every press that passed the earlier checks, because choosing a method
    // can make OK and the print buttons usable when there was no selection at first.
    void Reenable() {
        const bool may_print = Allows(kPrintDocument) && due_ >= kEpsilon && may_pay_;
        if (may_print) {
            print_.SetEnableState(selected_ > 0);
            print_no_detail_.SetEnableState(selected_ > 0);
        }
        // The block above enables both print buttons together, so the separate right to print
        // without detail has to be applied after it.
        if (!Allows(kPrintWithoutDetail)) print_no_detail_.Disable();
        ok_.SetEnableState(selected_ >= 0 && may_pay_);
    }

    bool OriginalDocumentValid() {
        const DayNumber date = original_date_.GetDate();
        const int limit = GetMrrgParam();
        // The limit holds in both directions: with 30 days, an original dated 31 days before or
        // after the business day is refused.
        if (std::abs(date - CurrentBusinessDay()) > limit) {
            const String text = String::Format(
                Translate(
                    "Original document date cannot be larger than the casbox date by more than %d days."),
                limit);
            WarningBox(text.CStr());
            return false;
        }
        // Checked separately because the business day can differ from the calendar day, and the
        // limit above also admits later dates.
        if (date > Today()) {
            WarningBox(Translate("Original document date cannot be larger than the current system date."));
            return false;
        }
        if (original_number_.GetInt() == 0) {
            WarningBox(Translate("Must fill in the original document number"));
            return false;
        }
        if (GetAreaParam(local_, kAreaSeriesCreditNotes, 0) != 0) {
            const String series = series_.GetText();
            if (series.Length() == 0) {
                WarningBox(Translate("Must fill in the original document series"));
                return false;
            }
            // The series must hold exactly one blank, as in "XY 2015AB". The number after the
            // slash is typed in its own field and joined on in FillSet.
            int blanks = 0;
            for (char c : series.View()) blanks += c == ' ';
            if (blanks != 1) {
                WarningBox(Translate("Original document series is malformed.\nExample: XY 2015AB/999999"));
                return false;
            }
        }
        return true;
    }

    bool FiscalDataGiven() {
        const std::string_view tax(table_.state.client_tax_number), name(table_.state.client_name),
            address(table_.state.client_address);
        // One filled field out of tax number, name and address is enough to count as data already
        // given.
        const bool given = !tax.empty() || !name.empty() || !address.empty();
        return table_.AskFiscalData(reference_, table_.header.client_code, tax, name, address, true, given);
    }

    // Runs only for an accepted payment. It relies on ShowFigures having set rate_ for the current
    // method, which the loop in Run ensures.
    void FillSet() {
        const double total = table_.header.total;
        set_.employee = employee_.code;
        set_.origin = FindOrigin(OriginKind::Terminal, ThisTerminal.number);
        set_.own_cashier = 0;
        // The total goes in undivided, next to the rate, while the amount tendered is what Paid
        // returns.
        const PaymentLines made = BuildPaymentLines({.total = total,
                                                     .method = selected_,
                                                     .rate = rate_,
                                                     .tendered = Paid(),
                                                     .wallet = has_wallet_ ? wallet_sum_ : 0.0,
                                                     .wallet_method = wallet_method_,
                                                     .tendered_and_change = GetParamInt("CGWD", 0) != 0});
        set_.change = made.change;
        String text;
        // A credit note carries the original document in its line text and in two header extras.
        // Its print kind is fixed, whatever print_kind_ holds.
        if (credit_area_) {
            const String original =
                String::Format("%s/%d", series_.GetText().CStr(), original_number_.GetInt());
            text = original;
            AddHeaderExtra(302, original);
            AddHeaderExtra(303, DashedDate(original_date_.GetDate()));
            set_.document_type =
                GetAreaParam(local_, kAreaSeriesCreditNotes, 0) != 0 ? kSeriesCreditNote : kCreditNote;
            set_.print_kind = kCreditNotePrint;
        } else {
            text = String::Format(Translate("Payment Table %d\aLEN 18"), table_.state.table_number);
            set_.document_type = print_kind_ != kNoPrint ? kPrintedDocument : kDocumentWithoutPrint;
            set_.print_kind = print_kind_;
        }
        std::vector<PaymentLine> lines = made.lines;
        // Every line gets the same text and reference, including when several lines were built.
        for (PaymentLine& line : lines) {
            line.account = kNoClientAccount;
            line.SetText(text.View());
            line.SetReference(reference_.View());
        }
        set_.SetLines(std::move(lines));
    }

    void AddHeaderExtra(int code, const String& value) {
        DocHeaderExtraRecord extra{};
        extra.process = table_.header.process;
        extra.docextra_code = code;
        extra.index = 0;
        // A value longer than the field is cut to fit and stays terminated.
        std::snprintf(extra.value, sizeof extra.value, "%s", value.CStr());
        (void)table_.header_extra.Put(&extra, false);
    }

    Mesa& table_;
    const EmployeeRecord& employee_;
    PaymentSet& set_;
    int level_;
    int local_;
    int32_t flags_;
    bool dual_;
    bool euro_base_;
    bool partial_barred_ = false;
    bool has_wallet_ = false;
    double wallet_sum_ = 0;
    int wallet_method_ = kCashMethod;
    bool credit_area_ = false;
    bool may_pay_ = false;
    int selected_ = -1;
    // A slot among the top-level buttons, not a method code; -1 when none is pressed.
    int pressed_slot_ = -1;
    int print_kind_ = kNoPrint;
    // The rate of selected_, set by ShowFigures and used again when the lines are built.
    double rate_ = 1;
    double due_ = 0;
    double last_paid_ = 0;
    double start_paid_ = 0;  // "Paid" as the dialog set it up
    bool display_shown_ = false;
    double shown_due_ = 0;
    double shown_change_ = 0;
    String reference_;
    XmlNode methods_;

    // Declared before the controls that point to it, so it is built before them and destroyed
    // after them.
    Window window_;
    Edit total_;
    Edit euro_;
    Edit national_;
    Edit change_;
    Button print_;
    Button print_no_detail_;
    Button partial_;
    Button ok_;
    Edit clients_;
    Button cancel_;
    Edit series_;
    Edit original_number_;
    Edit original_date_;
    Button method_buttons_[kMethodSlots];
};

}  // namespace

PaymentDialogResult PaymentDialog(Mesa& table, const EmployeeRecord& employee, PaymentSet& set,
                                  const std::vector<CelupayTransaction>& wallet, bool partial_barred) {
    // The temporary lives until Run returns, so the references it holds stay valid throughout.
    return PaymentDialogWindow(table, employee, set, wallet, partial_barred).Run();
}
