/*
 * Runs the windows around a credit note: choosing the purchase document, moving its lines across,
 * entering a reference, and returning goods without a document. The chosen document goes to
 * CreditNoteDialog, which checks the employee and type, takes the lock and lets lines move between
 * two Mesa objects until "OK" closes the note. Each window loops on Window::DoEvents and acts on
 * the code of the control used. A return without a document skips the lock and the remaining
 * quantities, as there is no original, and builds and closes its own credit note. After a success
 * the employee may have the lines registered again.
 */
#include "sales/credit/credit_note_dialog.h"

#include <algorithm>
#include <cstring>

#include "cashday/movements/cash_movements.h"
#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "data/access/current_employee.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/local_records.h"
#include "data/params/doc_series.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "documents/day/consult_day_list.h"
#include "documents/day/day_documents.h"
#include "documents/templates/field_codes.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/time/calendar.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/credit/refunded_quantities.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/lines/order_line_list.h"
#include "sales/moves/line_moves.h"
#include "sales/payment/payment_set.h"
#include "sales/registers/day_document_loading.h"
#include "sales/registers/document_revision.h"
#include "sales/tables/mesa.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/input/key_ring.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

// DoEvents returns these next to the LineMove values of the arrow buttons, so the two sets must
// not overlap.
enum DialogCode : int {
    kOk = 5,
    kCancel = 6,
    kQuantity = 8,
    kLeftList = 9,
    kRightList = 10,
    kDays = 11,
    kDocuments = 12,
    kDocumentNumber = 13,
};
constexpr int kOpEditCreditFields = 532;
constexpr int kMoveButtonColour = 0x43FF;
// Header extras of the credit note that hold the original's series with number, and its date.
constexpr int kOriginalSeriesExtra = 302;
constexpr int kOriginalDateExtra = 303;
// The "Reference" field accepts one character less, 18.
constexpr int kReferenceTextSize = 19;
// The key functions whose keys move lines: the chosen line across, back, and every line across.
constexpr int kKeyMoveRight = 3;
constexpr int kKeyMoveLeft = 5;
constexpr int kKeyMoveAll = 6;

// Leaves a dialog on Escape or another toolbar command.
bool ToolbarLeaves(int code) {
    if (code != kNoDialogCode || PendingToolbarCommand == kToolbarNone) return false;
    if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
    return true;
}

// The types that the purchase-document choice lists; the credit note itself takes fewer of them.
bool ListedForPurchase(int type) {
    return type == 1 || type == 2 || type == 3 || type == 5 || type == 6 || (type >= 8 && type <= 20) ||
           type == 22 || type == 23 || type == 24;
}

// "Select payment method to use" among the original's methods; nullopt on "Cancel".
std::optional<int> ChooseRefundMethod(const std::vector<MethodTotal>& methods) {
    Window window(15, 10, 34, 24, Translate("Select payment method to use"));
    ListBox list(&window, 1, 1, 20, 22, Translate("Payment method"), 0);
    Button ok(&window, 22, 1, 10, 6, Translate("OK"), kOk, kOkButtonColour, kKeyEnter);
    Button cancel(&window, 22, 8, 10, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0);
    for (const MethodTotal& method : methods) list.AddItem(method.name.CStr(), method.method, 0);
    list.SelectFirst();
    for (;;) {
        const int code = Window::DoEvents(&window, 1, 0, 0);
        if (code == kCancel || ToolbarLeaves(code)) break;
        // "OK" with nothing selected is ignored and the window stays.
        if (code == kOk && list.SelectedItem()) {
            window.hide();
            return list.SelectedCode();
        }
    }
    window.hide();
    return std::nullopt;
}

// The method the credit note pays back with; nullopt when the employee gave up choosing.
std::optional<int> RefundMethod(const Mesa& original, const DayDocuments& day) {
    if (RefundsToClientAccount(original.header.doc_type)) return 0;
    if (GetParamInt("CNLORG", 0) == 0) return 1;
    const std::vector<MethodTotal> methods = OriginalPaymentMethods(day, original.header.process);
    // The employee is asked only when there is a real choice. One method is taken as it is, unless
    // its code is 0, and that case or no payment at all falls back to 1.
    if (methods.size() > 1) return ChooseRefundMethod(methods);
    if (methods.size() == 1 && methods[0].method != 0) return methods[0].method;
    return 1;
}

// The client's tax number from the original's till movements, where the country asks for it.
String OriginalTaxNumber(const Mesa& original, const DayDocuments& day) {
    // Empty when the flag is not set or the day has no cashier table; the credit note then goes
    // out without a tax number.
    if ((CountryFlags & kCreditNoteTaxNumber) == 0 || !day.cashier) return {};
    return DocumentMovementNif(*day.cashier, original.header, DocumentClass(original.header.doc_type));
}

// Lets the sale be entered anew after its credit, on the original's table, for instance to correct
// a mistake in it.
void OfferToRegisterAgain(Mesa& original, int employee) {
    if (ConfirmBox(Translate("Do you want to register the document again?"), Translate("Yes"),
                   Translate("No"), kOkButtonColour, kCancelButtonColour, nullptr))
        ReRegisterDocument(original, original.header.table_id, employee);
}

// The window with what is left on one side and the credit note on the other. It keeps references
// to the original and its day, so both must outlive it, and its creator must hold the CreditLock,
// because the constructor already reads the remaining quantities.
class CreditNoteWindow {
  public:
    CreditNoteWindow(Mesa& original, DayDocuments& day, int employee, CreditKind kind, int value)
        : original_(original),
          day_(day),
          employee_(employee),
          kind_(kind),
          value_(value),
          remaining_(original.state.table_number, original.state.local_code, true),
          credit_(original.state.table_number, original.state.local_code, true),
          window_(5, 2, 51, 38, Translate("Credit Note")),
          left_(&window_, 1, 1, 21, 26, "", kLeftList),
          all_right_(&window_, 23, 2, 5, 5, ">>", static_cast<int>(LineMove::AllRight), kMoveButtonColour,
                     KeyForFunction(kKeyMoveAll)),
          chosen_right_(&window_, 23, 8, 5, 5, ">", static_cast<int>(LineMove::ChosenRight),
                        kMoveButtonColour, KeyForFunction(kKeyMoveRight)),
          chosen_left_(&window_, 23, 14, 5, 5, "<", static_cast<int>(LineMove::ChosenLeft), kMoveButtonColour,
                       KeyForFunction(kKeyMoveLeft)),
          all_left_(&window_, 23, 20, 5, 5, "<<", static_cast<int>(LineMove::AllLeft), kMoveButtonColour, 0),
          right_(&window_, 29, 1, 21, 26, Translate("Credit Note"), kRightList),
          quantity_(&window_, 1, 29, 8, "1", static_cast<int>(EditType::Calculator), true, kQuantity,
                    Translate("Qty"), 0, 9, false, 0),
          reference_(&window_, 10, 29, 18, "", static_cast<int>(EditType::Text), true, 0,
                     Translate("Reference"), 0, kReferenceTextSize - 1, false, 0),
          ok_(&window_, 29, 29, 10, 7, Translate("OK"), kOk, kOkButtonColour, kKeyEnter),
          cancel_(&window_, 40, 29, 10, 7, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {
        // Three decimals allow weighed goods, such as 0.125.
        quantity_.SetPrecision(3);
        quantity_.SetDouble(1);
        // One right governs both fields. Without it the quantity stays at 1 and the reference at
        // the original's identifier.
        const bool editable = EmployeeMayDo(employee, kOpEditCreditFields);
        quantity_.SetEdit(editable);
        reference_.SetEdit(editable);
        // Has to come before the header and state are copied, since remaining_ is empty until it
        // is filled.
        FillRemainingLines(original, remaining_);
        credit_.header = remaining_.header;
        credit_.state = remaining_.state;
        const bool manual = kind != CreditKind::Ordinary;
        reference_.SetText(DocumentIdText(day, original.header.process, manual).CStr());
        tax_number_ = OriginalTaxNumber(original, day);
    }

    // Meant to be called before Run, so that the lines already stand on the credit side when the
    // window is shown.
    void Take(const OrderLineList& lines) {
        if (!TakeLinesToCredit(remaining_, credit_, lines))
            QueueWarning(
                Translate("Some products that are being canceled were not present on the original purchase"));
    }

    CreditDialogResult Run(bool automatic) {
        Show();
        // Without user input there is one attempt: an empty credit note or an abandoned choice,
        // which would otherwise keep the window open, ends as Left.
        if (automatic) return Confirm().value_or(CreditDialogResult::Left);
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kCancel || ToolbarLeaves(code)) break;
            if (code == kOk) {
                // An empty result means the employee has more to do, so the loop goes on with the
                // lines as they are.
                if (const std::optional<CreditDialogResult> result = Confirm()) {
                    window_.hide();
                    return *result;
                }
                continue;
            }
            // Relies on AllRight being the lowest and AllLeft the highest LineMove value, with the
            // other two between them.
            if (code >= static_cast<int>(LineMove::AllRight) && code <= static_cast<int>(LineMove::AllLeft)) {
                LineMoveOptions options;
                options.quantity = quantity_.GetDouble();
                // Every credited item keeps its own key: merged items would be recorded as one.
                options.no_merge = true;
                MoveTableLines(static_cast<LineMove>(code), left_, right_, remaining_, credit_, options);
                // Back to 1 after each move, so a quantity typed for one line is not applied to
                // the next.
                quantity_.SetDouble(1);
            }
        }
        window_.hide();
        return CreditDialogResult::Left;
    }

  private:
    void Show() {
        remaining_.ShowLines(left_, false);
        credit_.ShowLines(right_, false);
    }

    // The "OK" of the window: nullopt keeps the window open.
    std::optional<CreditDialogResult> Confirm() {
        // "OK" does nothing while no line has been moved across.
        if (credit_.lines.IsEmpty()) return std::nullopt;
        // Recovered and manual notes must name their original first. The dialog writes the answers
        // into credit_, and the series format is checked for a recovered one alone.
        if (kind_ != CreditKind::Ordinary && !OriginalDocumentDialog(credit_, kind_ == CreditKind::Recovered))
            return std::nullopt;
        // Asked before anything is opened, so giving up here leaves no trace in the tables.
        const std::optional<int> method = RefundMethod(original_, day_);
        if (!method) return std::nullopt;
        CreditNoteClose close;
        close.employee = employee_;
        close.method = *method;
        close.reference = reference_.GetText();
        close.tax_number = tax_number_;
        close.kind = kind_;
        close.value = value_;
        // Hidden after the last point that returns nullopt, so a window that stays open is still
        // on screen.
        window_.hide();
        switch (CloseCreditNote(original_, remaining_, credit_, day_, close)) {
            case CreditResult::Sent:
                OfferToRegisterAgain(original_, employee_);
                return CreditDialogResult::Credited;
            // Both mean that nothing was credited, and the caller gets the same answer for them.
            case CreditResult::NoAccount:
            case CreditResult::Refused:
                return CreditDialogResult::Refused;
        }
        return CreditDialogResult::Refused;
    }

    Mesa& original_;
    DayDocuments& day_;
    int employee_;
    CreditKind kind_;
    int value_;
    // Read once in the constructor and handed to the close unchanged.
    String tax_number_;
    // Each quantity is on one side at a time: remaining_ holds what can still be credited, credit_
    // what this note takes.
    Mesa remaining_;
    Mesa credit_;

    // Declared before the controls, which take its address: members are built in this order and
    // destroyed in reverse.
    Window window_;
    ListBox left_;
    Button all_right_;
    Button chosen_right_;
    Button chosen_left_;
    Button all_left_;
    ListBox right_;
    Edit quantity_;
    Edit reference_;
    Button ok_;
    Button cancel_;
};

// Picks a day, then one of its documents, and hands that document to the credit note window. The
// lists depend on each other from left to right, so a new day empties the documents and lines, and
// a new document replaces the lines.
class PurchaseDocumentWindow {
  public:
    PurchaseDocumentWindow()
        : window_(8, 2, 54, 40, Translate("Select Purchase Document")),
          days_(&window_, 1, 1, 16, 30, Translate("Days"), kDays),
          documents_(&window_, 18, 1, 16, 30, "", kDocuments),
          lines_(&window_, 35, 1, 18, 30, "", 0),
          number_(&window_, 1, 33, 14, "", static_cast<int>(EditType::WholeNumber), true, kDocumentNumber,
                  Translate("N#"), 3, 9, false, 0),
          ok_(&window_, 31, 32, 10, 7, Translate("OK"), kOk, kOkButtonColour, kKeyEnter),
          cancel_(&window_, 43, 32, 10, 7, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          document_(0, 0, true) {}

    // The lines, value and kind are not used here but passed on to CreditNoteDialog with the
    // chosen document.
    int Run(const OrderLineList* lines, int value, CreditKind kind) {
        FillConsultDayList(days_, false);
        // With no days there is nothing to choose, so the window closes with a message.
        if (days_.Count() == 0) {
            window_.hide();
            (void)ErrorBox(ErrorType::Database, Translate("Registers do not exist."));
            return kNotCredited;
        }
        // Fills the other two lists before the first event, so the window does not start empty.
        OpenChosenDay();
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kCancel || ToolbarLeaves(code)) break;
            if (code == kDays) OpenChosenDay();
            if (code == kDocuments) LoadChosenDocument();
            if (code == kDocumentNumber) SelectByNumber();
            // "OK" is ignored until a document has really been loaded.
            if (code == kOk && loaded_) {
                // The choice is over once the credit note window opens; leaving that one does not
                // bring this one back.
                window_.hide();
                const CreditDialogResult result =
                    CreditNoteDialog(document_, day_, CurrentEmployee(), lines, value, kind, false);
                // Left and Refused both become kNotCredited.
                return result == CreditDialogResult::Credited ? kCredited : kNotCredited;
            }
        }
        window_.hide();
        return kNotCredited;
    }

  private:
    void OpenChosenDay() {
        const int day = days_.SelectedCode();
        documents_.Clear();
        lines_.Clear();
        // Cleared before the early returns below, so "OK" cannot credit a document of the day
        // shown before.
        loaded_ = false;
        if (day <= 0) return;
        day_.OpenDay(day);
        if (!day_.fdocheader) return;
        for (const RecordRef& ref : day_.fdocheader->Records()) {
            const auto header = Table::CopyAs<DocHeaderRecord>(ref.Bytes());
            // Cancelled documents and types outside the purchase list are left out.
            if (!header || header->canceled || !ListedForPurchase(header->doc_type)) continue;
            // The series comes from the day's own hash table, and the default series stands in
            // when the day has none.
            const String series =
                day_.fdochash ? DocSeriesFromTable(*day_.fdochash, header->process) : DefaultDocSeries();
            // Series A and number 120 show as "A/120" after the document code. The item's code is
            // the process, which LoadChosenDocument and SelectByNumber use as the key.
            documents_.AddItem(
                String::Format("%s %s/%d", DocumentCode(header->doc_type), series.CStr(), header->doc_number)
                    .CStr(),
                header->process, 0);
        }
        documents_.SelectFirst();
        LoadChosenDocument();
    }

    void LoadChosenDocument() {
        lines_.Clear();
        loaded_ = false;
        if (!documents_.SelectedItem()) return;
        // When loading fails the lines stay empty and loaded_ stays false, which blocks "OK".
        loaded_ = LoadDocument(day_, document_, documents_.SelectedCode());
        if (loaded_) document_.ShowLines(lines_, false);
    }

    void SelectByNumber() {
        const int number = number_.GetInt();
        if (!day_.fdocheader) return;
        // Takes the first listed document with that number, so when two types share a number the
        // upper one wins. Without a match the present choice stays.
        for (int i = 0; i < documents_.Count(); ++i) {
            const auto header = day_.fdocheader->Get<DocHeaderRecord>({documents_.CodeFromIndex(i)});
            if (header && header->doc_number == number) {
                documents_.SetSelectedIndex(i);
                LoadChosenDocument();
                return;
            }
        }
    }

    Window window_;
    ListBox days_;
    ListBox documents_;
    ListBox lines_;
    Edit number_;
    Button ok_;
    Button cancel_;
    // Holds the tables of the day shown; CreditNoteDialog gets a reference to it, which this
    // window keeps valid until the dialog returns.
    DayDocuments day_;
    Mesa document_;
    bool loaded_ = false;
};

// The "Reference" window's fields; the date is left out of the return without a document.
class ReferenceWindow {
  public:
    explicit ReferenceWindow(bool with_date)
        : window_(15, 10, 34, with_date ? 24 : 19, Translate("Reference")),
          series_(&window_, 1, 1, 20, "", static_cast<int>(EditType::Text), true, 0, Translate("Series"), 0,
                  20, false, 0),
          number_(&window_, 1, 6, 20, "", static_cast<int>(EditType::WholeNumber), true, 0,
                  Translate("Original number"), 0, 9, false, 0),
          date_(&window_, 1, 11, 20, "", static_cast<int>(EditType::Date), true, 0, Translate("Date"), 0, 10,
                false, 0),
          ok_(&window_, 22, 1, 10, 6, Translate("OK"), kOk, kOkButtonColour, kKeyEnter),
          cancel_(&window_, 22, 8, 10, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0) {
        // Starts at the present business day, also when the field is hidden.
        date_.SetInt(CurrentBusinessDay());
        if (!with_date) date_.Hide();
    }

    // Waits for "OK" that check accepts (it shows its own message) or "Cancel".
    template <class Check>
    bool Run(Check&& check) {
        // The check gets the window itself, so it can read the fields. When it returns false the
        // typed values stay and the employee can correct them.
        for (;;) {
            const int code = Window::DoEvents(&window_, 1, 0, 0);
            if (code == kCancel || ToolbarLeaves(code)) break;
            if (code == kOk && check(*this)) {
                window_.hide();
                return true;
            }
        }
        window_.hide();
        return false;
    }

    // The fields can still be read after Run has hidden the window, and both callers depend on
    // that.
    String Series() const { return series_.GetText(); }
    String Number() const { return number_.GetText(); }
    int NumberValue() const { return number_.GetInt(); }
    DayNumber Date() const { return date_.GetDate(); }

  private:
    Window window_;
    Edit series_;
    Edit number_;
    Edit date_;
    Button ok_;
    Button cancel_;
};

}  // namespace

// Every way out before the window opens gives Left: employee not clocked in, type not creditable,
// or document locked by another terminal.
CreditDialogResult CreditNoteDialog(Mesa& original, DayDocuments& day, int employee,
                                    const OrderLineList* lines, int value, CreditKind kind, bool automatic) {
    if (!EmployeeClockedIn(employee)) return CreditDialogResult::Left;
    if (!IsCreditableType(original.header.doc_type)) return CreditDialogResult::Left;
    // Held from the reading of what is left to the commit of what this note credits.
    const CreditLock lock(original.header.process);
    if (!lock) {
        (void)ErrorBox(ErrorType::Share, Translate("Document being credited by another terminal."));
        return CreditDialogResult::Left;
    }
    // Declared after the lock and so destroyed before it: the lock outlasts all use of the
    // remaining quantities.
    CreditNoteWindow window(original, day, employee, kind, value);
    if (lines) window.Take(*lines);
    return window.Run(automatic);
}

int SelectPurchaseDocument(const OrderLineList* lines, int value, CreditKind kind) {
    return PurchaseDocumentWindow().Run(lines, value, kind);
}

// Puts the original's series, number and date into the header of the credit note. On "Cancel" it
// returns false and credit is unchanged.
bool OriginalDocumentDialog(Mesa& credit, bool check_series) {
    ReferenceWindow window(true);
    const bool confirmed = window.Run([&](const ReferenceWindow& fields) {
        const DayNumber date = fields.Date();
        const int margin = GetTerminalParamInt("MRRG", GetMrrgParam(), ThisTerminal.number);
        // The margin holds in both directions: with business day 100 and a margin of 5, days 95 to
        // 105 pass while 94 and 106 are refused.
        if (CurrentBusinessDay() - date > margin || date - CurrentBusinessDay() > margin) {
            (void)ErrorBox(
                ErrorType::Database,
                TranslateFormat("Original document date cannot be larger than the casbox date by more "
                                "than %d days.",
                                margin)
                    .CStr());
            return false;
        }
        // A separate limit, since the margin alone would let a date lie ahead of the clock: with
        // system day 101 in that example, 102 is refused.
        if (date > UnixToDay(LocalTimeSeconds())) {
            (void)ErrorBox(
                ErrorType::Database,
                Translate("Original document date cannot be larger than the current system date."));
            return false;
        }
        const String series = fields.Series();
        // Exactly one space is required, so "XY 2015AB" passes, while "XY2015AB" with none and "X
        // Y 2015AB" with two do not.
        if (check_series && std::count(series.CStr(), series.CStr() + series.Length(), ' ') != 1) {
            (void)ErrorBox(ErrorType::Database,
                           Translate("Original document series is malformed.\nExample: XY 2015AB/999999"));
            return false;
        }
        return true;
    });
    if (!confirmed) return false;
    // Series "XY 2015AB" and number 999999 are stored as "XY 2015AB/999999".
    credit.AddHeaderExtra(kOriginalSeriesExtra, 1,
                          String::Format("%s/%d", window.Series().CStr(), window.NumberValue()).View());
    // Padded with zeros, year first: 7 March 2015 becomes "2015-03-07".
    const PackedDate date = DayToDate(window.Date());
    credit.AddHeaderExtra(kOriginalDateExtra, 1,
                          String::Format("%04d-%02d-%02d", date.Year(), date.Month(), date.Day()).View());
    return true;
}

// Closes a credit note for goods whose sale is not at hand, taking series and number as typed. The
// fiscal data comes through a callback, so the caller decides whether a window asks for it. Any
// failure after the quantities are recorded goes through refuse, which rolls them back.
int CloseReturnWithoutDocument(const OrderLineList& lines, const LocalRecord& local, int employee,
                               const String& series, const String& number,
                               const FiscalDataStep& ask_fiscal_data) {
    const int table_number = 0;
    Mesa credit(table_number, local.code, true);
    credit.lines = lines;
    // Opened first, because the items below need the process it gives the note.
    credit.Open(employee, 0, 0);
    // Refreshed once before the loop, so all items carry the same time.
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    const String now = String::Format("%02d:%02d", clock.hours, clock.minutes);
    credit.lines.ForEachItem([&](LineItem& item) {
        // With no original to take the tax from, each item gets the rate that the note finds for
        // its product.
        item.tax = credit.ArticleTaxRate(item.product_code);
        item.abs_number = credit.header.process;
        // "14:05" copies 6 bytes, the five characters and the closing zero. The minimum keeps the
        // copy inside the field.
        std::memcpy(item.operation_time, now.CStr(),
                    std::min<size_t>(sizeof item.operation_time, now.Length() + 1));
        std::memcpy(item.relation_time, "00:00", 6);
    });
    credit.lines.PrepareMenusForIssue();
    credit.RecalcTotal();
    credit.NumberPendingLines();

    Table* refunded = Table::Lookup(RefundedQuantityRecord::kTableName);
    if (refunded) refunded->BeginEdit();
    // Comes after the numbering, unlike in CloseCreditNote: there are no original keys to
    // preserve, so the note's own are used.
    RecordRefundedQuantities(credit.header.process, credit.lines);
    // Shared by both failure exits, so neither can leave the edit open.
    auto refuse = [&] {
        if (refunded) refunded->Rollback();
        return kNotCredited;
    };
    String reference;
    // Asked while the edit is open. Giving up here counts as a refusal, and the note is not
    // closed.
    if (!ask_fiscal_data(credit, reference)) return refuse();

    PaymentLine line;
    line.value = credit.header.total;
    // Paid back by method 1 and tied to no client account, as no original tells how the sale was
    // paid.
    line.method = 1;
    line.account = kNoClientAccount;
    // The typed series and number go in as the text, and what the callback filled in goes in as
    // the reference.
    line.SetText(String::Format("%s/%s", series.CStr(), number.CStr()).View());
    line.SetReference(reference.View());
    PaymentSet payments;
    payments.employee = employee;
    payments.origin = FindOrigin(OriginKind::Terminal, ThisTerminal.number);
    payments.document_type = kDocCreditNote;
    payments.print_kind = 0;
    payments.SetLines({line});
    // A refused close keeps nothing of the return: no refunded quantities, no success.
    if (credit.CloseDocument(payments, 0, false) != Mesa::CloseResult::Sent) return refuse();
    if (refunded) refunded->Commit();
    return kCredited;
}

// The version with windows: asks for the reference, without a date, and lets the credit note ask
// for the client's fiscal data.
int ReturnWithoutDocument(const OrderLineList& lines, const LocalRecord& local) {
    const int employee = CurrentEmployee();
    if (!EmployeeClockedIn(employee)) return kNotCredited;
    ReferenceWindow window(false);
    // Any entry is accepted, empty fields included; only leaving the window stops the return.
    if (!window.Run([](const ReferenceWindow&) { return true; })) return kNotCredited;
    const int result = CloseReturnWithoutDocument(
        lines, local, employee, window.Series(), window.Number(), [](Mesa& credit, String& reference) {
            return credit.AskFiscalData(reference, credit.header.client_code, credit.state.client_tax_number,
                                        credit.state.client_name, credit.state.client_address, false, false);
        });
    if (result == kCredited &&
        ConfirmBox(Translate("Do you want to register the document again?"), Translate("Yes"),
                   Translate("No"), kOkButtonColour, kCancelButtonColour, nullptr)) {
        // The credit note lived inside CloseReturnWithoutDocument, so a new Mesa at table 0 is
        // filled from the caller's lines to register them again.
        Mesa returned(0, local.code, true);
        returned.lines = lines;
        ReRegisterDocument(returned, 0, employee);
    }
    // The answer to the question does not matter here: the return is credited either way.
    return result;
}
