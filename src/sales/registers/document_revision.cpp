/*
 * Cancels or revises closed documents of a day, takes their money back and can reopen them on a
 * table. CancelClosedDocument drives a cancellation: CheckDocumentPayments finds who holds the
 * money, then ReviseClosedDocument writes lines and header in one transaction and calls back
 * within it to book the reversals, and the print follows. The rights are checked in
 * MayCancelClosedDocument, which CancelClosedDocument does not call, so it has to be asked
 * beforehand. CancellationTime later finds a cancellation by the text that ReversalMovement gave
 * its movement.
 */
#include "sales/registers/document_revision.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "cashday/cashiers/cashiers.h"
#include "cashday/movements/cash_movements.h"
#include "cashday/sessions/clock_in.h"
#include "data/access/access_checks.h"
#include "data/catalogue/payment_records.h"
#include "data/catalogue/product_records.h"
#include "data/files/table_file.h"
#include "data/journal/journal.h"
#include "data/params/doc_series.h"
#include "data/params/parameters.h"
#include "data/site/products.h"
#include "data/site/site_lookups.h"
#include "documents/chain/doc_sign.h"
#include "documents/day/day_documents.h"
#include "foundation/core/error_types.h"
#include "foundation/format/numbers.h"
#include "foundation/settings/program_settings.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/text/fixed_text.h"
#include "foundation/translation/translate.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/maps/table_selection.h"
#include "sales/pricing/prices.h"
#include "sales/printing/document_printing.h"
#include "sales/registers/day_document_loading.h"
#include "sales/registers/record_ranges.h"
#include "sales/screens/sales_screen.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "ui/components/button.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"
#include "ui/help/help_viewer.h"
#include "ui/window/dialog_loop.h"
#include "ui/window/toolbar_state.h"
#include "ui/window/window.h"

namespace {

constexpr double kEpsilon = 1e-6;
constexpr int kSold = 1;
constexpr int kCancelled = 2;
constexpr int kCancelledWithWaste = 3;
constexpr int kCashierClosing = 22;
constexpr int kEmployeeClosing = 32;
constexpr int kCancelRight = 411;
constexpr int kReRegisterRight = 529;
constexpr int kCancelHelpPage = 5014;
constexpr int kMinutesPerDay = 24 * 60;

// A record's text field may fill its array with no terminating zero, so the length is capped at N.
template <size_t N>
std::string_view FieldText(const char (&field)[N]) {
    return std::string_view(field, strnlen(field, N));
}

int Minutes(const char* hour) {
    int hours = 0;
    int minutes = 0;
    (void)std::sscanf(hour, "%d:%d", &hours, &minutes);
    return hours * 60 + minutes;
}

bool IsClientAccountMovement(int type) { return IsClientAccountClass(type); }

// The payment's till movement: the correction form numbered with the process when the document has
// any, else the plain form numbered with its number.
std::optional<CashMovement> PaymentMovement(const DocHeaderRecord& header, const DayDocuments& day,
                                            int method) {
    if (!day.cashier) return std::nullopt;
    const int document_class = DocumentClass(header.doc_type);
    // One correction is enough to leave the plain form aside: when the corrections lack this
    // method the result is empty, with no second look at the plain form.
    const bool corrected = !KeyRange(*day.cashier, {document_class + 100, header.process}).empty();
    if (corrected) return day.cashier->Get<CashMovement>({document_class + 100, header.process, method});
    return day.cashier->Get<CashMovement>({document_class, header.doc_number, method});
}

// The movement that put handed-over money where movement found it: same account, operation, method
// and value, paid to a cashier or purse, nearest before it in time.
std::optional<CashMovement> HandOverSource(const CashMovement& movement, const DayDocuments& day) {
    std::optional<CashMovement> nearest;
    int nearest_gap = kMinutesPerDay + 1;
    const int at = Minutes(movement.cashier_hour);
    for (int i = 0; i < day.cashier->Count(); ++i) {
        const auto other = day.cashier->GetAt<CashMovement>(i);
        if (!other || other->debt_entity_type != kClientAccount ||
            other->credit_entity_type >= kClientAccount)
            continue;
        if (other->debt_entity_number != movement.debt_entity_number ||
            other->abs_number != movement.abs_number || other->pay_method != movement.pay_method ||
            std::fabs(other->cashier_value - movement.cashier_value) > kEpsilon)
            continue;
        // The gap runs back in time and wraps at midnight: 00:10 after 23:50 gives 10 - 1430 +
        // 1440 = 20. A movement ten minutes later gives 1430, so it loses to nearly any earlier
        // one. On equal gaps the first in table order stays.
        const int gap = (at - Minutes(other->cashier_hour) + kMinutesPerDay) % kMinutesPerDay;
        if (gap < nearest_gap) {
            nearest_gap = gap;
            nearest = other;
        }
    }
    return nearest;
}

// Tells whether the cashier or the employee was closed at or after from_number. The operation
// decides which of the two codes is compared, and callers pass 0 for the other.
bool ClosedSince(const DayDocuments& day, int operation, int cashier, int employee, int from_number) {
    if (!day.session) return false;
    for (int i = 0; i < day.session->Count(); ++i) {
        const auto session = day.session->GetAt<SessionRecord>(i);
        if (!session || session->operation_type != operation || session->abs_number < from_number) continue;
        if (operation == kCashierClosing && session->cashier_code == cashier) return true;
        if (operation == kEmployeeClosing && session->employee_code == employee) return true;
    }
    return false;
}

// Unlike in ClosedSince, a closing with exactly this number does not count.
bool EmployeeClosedAfter(const DayDocuments& day, int employee, int number) {
    if (!day.session) return false;
    for (int i = 0; i < day.session->Count(); ++i) {
        const auto session = day.session->GetAt<SessionRecord>(i);
        if (session && session->operation_type == kEmployeeClosing && session->employee_code == employee &&
            session->abs_number > number)
            return true;
    }
    return false;
}

std::optional<ProductRecord> Article(int code) {
    const Table* products = Table::Lookup(ProductRecord::kTableName);
    return products ? products->GetByCode<ProductRecord>(code) : std::nullopt;
}

// "Cancel Document": which of the sold lines were cancelled with waste.
class CancelDocumentWindow {
  public:
    enum Code : int { kOk = 1, kCancel = 2, kHelp = 3, kMark = 4, kMarkAll = 5, kLines = 6 };

    CancelDocumentWindow()
        : window_(10, 6, 37, 38, Translate("Cancel Document")),
          lines_(&window_, 1, 1, 24, 36, Translate("Cancelations with waste"), kLines),
          mark_(&window_, 26, 1, 10, 6, "+ / -", kMark, 0x43FF, 0),
          mark_all_(&window_, 26, 8, 10, 6, "*", kMarkAll, 0x43FF, 0),
          help_(&window_, 26, 17, 10, 6, Translate("Help"), kHelp, kHelpButtonColour, 0),
          cancel_(&window_, 26, 24, 10, 6, Translate("Cancel"), kCancel, kCancelButtonColour, 0),
          ok_(&window_, 26, 31, 10, 6, Translate("OK"), kOk, kOkButtonColour, 0) {
        lines_.MakeTableList();
        lines_.MakeCheckList(&mark_);
    }

    void AddLine(const DocDetailRecord& detail) {
        const auto article = Article(detail.product_code);
        const String quantity = article ? FormatQuantity(detail.qnt, &*article) : FormatCompact(detail.qnt);
        const String name = article ? String(FieldText(article->short_name)) : String(Translate("Invalid"));
        // NetValue belongs to LineItem, so the record is copied over the start of a temporary one;
        // this holds only while LineItem begins with the fields of DocDetailRecord.
        LineItem item;
        std::memcpy(static_cast<void*>(&item), &detail, sizeof(detail));
        lines_.Add(String::Format("%s %s", quantity.CStr(), name.CStr()).CStr(), item.NetValue(),
                   detail.seq_number * 16 + 15, 0);
    }

    // True for OK; the marked lines are then those cancelled with waste.
    bool Run() {
        lines_.SelectFirst();
        lines_.SetButton();
        bool accepted = false;
        for (;;) {
            int code = Window::DoEvents(&window_, 0, 0, 0);
            if (code == kNoDialogCode && PendingToolbarCommand != kToolbarNone) code = kCancel;
            if (code == kOk) {
                accepted = true;
                break;
            }
            if (code == kCancel) break;
            if (code == kHelp) ShowHelpPage(kCancelHelpPage);
            if (code == kLines) lines_.SetButton();
            if (code == kMark) (void)lines_.ToggleCheck();
            if (code == kMarkAll) {
                lines_.SetAllMarks(true);
                lines_.SetButton();
                lines_.Invalidate();
            }
        }
        // Escape has done its work by closing the dialog; another command stays pending for the
        // code after it.
        if (PendingToolbarCommand == kToolbarEscape) PendingToolbarCommand = kToolbarNone;
        window_.hide();
        return accepted;
    }

    bool WithWaste(int seq_number) const { return lines_.GetMarkByCode(seq_number * 16 + 15); }

  private:
    // Declared first because the controls below take its address and must be destroyed before it.
    Window window_;
    ListBox lines_;
    Button mark_;
    Button mark_all_;
    Button help_;
    Button cancel_;
    Button ok_;
};

// The sold items of the process from the first on, up to the first that is missing or not sold.
std::vector<DocDetailRecord> SoldItems(const Table& details, int process) {
    std::vector<DocDetailRecord> items;
    // The walk counts up from 1 and stops at the first break: with 1 and 2 sold, 3 cancelled and 4
    // sold, it returns 1 and 2.
    for (int seq = 1;; ++seq) {
        const auto detail = details.Get<DocDetailRecord>({process, seq});
        if (!detail || detail->operation_type != kSold) break;
        items.push_back(*detail);
    }
    return items;
}

String SeriesOf(const DocHeaderRecord& header, const DayDocuments& day) {
    if (day.fdochash) {
        if (const auto record = day.fdochash->Get<DocSignRecord>({1, header.process}))
            return SeriesOfSignRecord(*record);
    }
    return DefaultDocSeries();
}

// Today's tables go through the journal to every terminal; a past day's archive is this
// terminal's own file, rewritten in place.
void SaveDayTable(Table& table, const DayDocuments& day) {
    (void)table.Save(day.IsLive() ? 0 : kSaveRewrite);
}

// Deletes the refunded quantities that the credit note of process recorded, in one edit.
void ForgetRefundedQuantities(int process) {
    Table* refunded = Table::Lookup(RefundedQuantityRecord::kTableName);
    if (!refunded) return;
    refunded->BeginEdit();
    Table& working = refunded->Working();
    // Collected first and erased afterwards, since erasing during the walk would shift the indexes
    // of the rows still to come.
    std::vector<RefundedQuantityRecord> gone;
    for (int i = 0; i < working.Count(); ++i) {
        const auto record = working.GetAt<RefundedQuantityRecord>(i);
        if (record && record->credit_note == process) gone.push_back(*record);
    }
    for (const RefundedQuantityRecord& record : gone) (void)working.Erase(&record, true);
    refunded->Commit();
}

// The cancellation's print: on the system printer with "PrintCancellations", else on the
// document's own printer.
void PrintCancellation(Mesa& mesa, const DocHeaderRecord& original, const String& series,
                       const std::vector<PaymentLine>& payments) {
    DocumentPrintRequest request;
    request.print_kind = kPrintReturnReceipt;
    request.document_type = original.doc_type;
    request.counter.series = series;
    request.counter.number = original.doc_number;
    request.closing_employee = original.closing_emp;
    request.client = original.client_code;
    request.payments = payments;
    if (!payments.empty()) request.first_payment_method = payments.front().method;
    if (ProgramSettings.GetInt("PrintCancellations") != 0) request.forced_printer = SystemPrinterNumber();
    PrintTableDocument(mesa, request);
}

}  // namespace

// Finds who holds the money of the document and whether it can be taken back. The result has three
// forms: neither refused nor named (type kDocNone, where no money is moved), refused, or named
// with the kind and number of the holder. After the kDocNone case refused is set at once and
// cleared only on success, so an early return in between refuses.
PaymentHolder CheckDocumentPayments(const DocHeaderRecord& header, const DayDocuments& day) {
    PaymentHolder holder;
    if (header.doc_type == kDocNone) return holder;
    holder.refused = true;
    // Only the first payment is looked up; its holder then stands for all of the document's
    // payments.
    const auto payment =
        day.fdocfooter ? day.fdocfooter->Get<DocFooterRecord>({header.process, 0}) : std::nullopt;
    if (!payment) return holder;
    const std::optional<CashMovement> movement = PaymentMovement(header, day, payment->pay_method);
    if (!movement) return holder;
    holder.movement_type = movement->doc_type;

    if (IsClientAccountMovement(movement->doc_type)) {
        // The money went to the client's account: its reversal goes back there.
        holder.refused = false;
        holder.named = true;
        holder.kind = kClientAccount;
        holder.number = movement->debt_entity_number;
        holder.hand_over = true;
        return holder;
    }
    // naming is the movement that brought the money to its holder; its number is where the search
    // for a later closing starts.
    CashMovement naming = *movement;
    // The money left the client account for the house or for an endpoint without a number, so the
    // cashier or purse has to be found through the hand-over.
    if (movement->debt_entity_type == kClientAccount &&
        (movement->credit_entity_type == kHouseEndpoint || movement->credit_entity_number == 0)) {
        const std::optional<CashMovement> source = HandOverSource(*movement, day);
        if (!source) return holder;
        holder.kind = source->credit_entity_type;
        holder.number = source->credit_entity_number;
        holder.hand_over = true;
        naming = *source;
    } else if (movement->debt_entity_type == kCashierEndpoint ||
               movement->debt_entity_type == kPurseEndpoint) {
        holder.kind = movement->debt_entity_type;
        holder.number = movement->debt_entity_number;
    } else {
        return holder;
    }
    // Once the cashier has been closed after the payment, the money is no longer taken back from
    // it; a purse is tested below by its employee's closing.
    if (holder.kind == kCashierEndpoint &&
        ClosedSince(day, kCashierClosing, holder.number, 0, naming.abs_number))
        return holder;
    if (holder.kind == kPurseEndpoint &&
        ClosedSince(day, kEmployeeClosing, 0, holder.number, naming.abs_number))
        return holder;
    // With "ESTSES" set, a later closing of the employee who closed the document, or who opened it
    // when "ABREFX" is set, refuses as well. Client accounts returned above and are not tested.
    if (GetParamInt("ESTSES", 0) != 0) {
        const int employee = GetParamInt("ABREFX", 0) != 0 ? header.opening_emp : header.closing_emp;
        if (EmployeeClosedAfter(day, employee, header.abs_number)) return holder;
    }
    holder.refused = false;
    holder.named = true;
    return holder;
}

// Writes the Mesa's changed header back to the day, with cancel_lines also the cancelled lines,
// and with tax_number the nif of the document's movements. within runs inside the same
// transaction, after these tables have been saved. False means that nothing was written: the
// header is not in the day, or the operator left the dialog.
bool ReviseClosedDocument(Mesa& mesa, DayDocuments& day, PaymentSet& payment_set, int employee,
                          bool cancel_lines, const std::optional<String>& tax_number,
                          const std::vector<PaymentLine>& payments, const std::function<void()>& within,
                          const std::set<int>* with_waste) {
    const DocHeaderRecord header = mesa.header;
    if (!day.fdocheader || !day.fdocheader->Exists({header.process})) {
        (void)ErrorBox(ErrorType::Internal, Translate("Register does not exist on openning files."));
        return false;
    }
    std::vector<DocDetailRecord> sold;
    std::vector<bool> waste;
    if (cancel_lines) {
        if (day.fdocdetail) sold = SoldItems(*day.fdocdetail, header.process);
        // A given set, even an empty one, replaces the dialog.
        if (with_waste) {
            for (const DocDetailRecord& detail : sold)
                waste.push_back(with_waste->count(detail.seq_number) != 0);
        } else {
            // The operator is asked before the transaction begins, so none is held open while the
            // dialog waits.
            CancelDocumentWindow dialog;
            for (const DocDetailRecord& detail : sold) dialog.AddLine(detail);
            if (!dialog.Run()) return false;
            for (const DocDetailRecord& detail : sold) waste.push_back(dialog.WithWaste(detail.seq_number));
        }
        payment_set.SetLines(payments);
    }

    BeginTransaction();
    if (cancel_lines && day.fdocdetail) {
        for (size_t i = 0; i < sold.size(); ++i) {
            DocDetailRecord detail = sold[i];
            detail.operation_type = waste[i] ? kCancelledWithWaste : kCancelled;
            // The line keeps its number and points to itself as the item it cancels; its operation
            // time is copied into relation_time.
            detail.relation_seq_number = detail.seq_number;
            std::memcpy(detail.relation_time, detail.operation_time, sizeof(detail.relation_time));
            if (employee != 0) detail.employee_code = employee;
            (void)day.fdocdetail->Update(&detail);
        }
        SaveDayTable(*day.fdocdetail, day);
    }
    (void)day.fdocheader->Update(&mesa.header);
    SaveDayTable(*day.fdocheader, day);
    if (tax_number && day.cashier) {
        for (CashMovement movement : DocumentMovements(header, day)) {
            SetFixedText(movement.nif, tax_number->View());
            (void)day.cashier->Update(&movement);
        }
        SaveDayTable(*day.cashier, day);
    }
    // Called before the transaction ends, so that what it books is stored together with the
    // cancellation.
    if (within) within();
    EndTransaction();
    return true;
}

// Sums the document's payments into one reversal per method, in rising method order. With payments
// of 10 by one card, 5 by another and 4 with method 0, it returns 4 for method 0 and 15 for
// kCashMethod; with keep_methods or "CNLORG" set, all three stay apart.
std::vector<ReversalGroup> ReversalGroups(const DocHeaderRecord& header, const DayDocuments& day,
                                          bool keep_methods) {
    std::vector<ReversalGroup> groups;
    if (!day.fdocfooter) return groups;
    const bool by_method = keep_methods || GetParamInt("CNLORG", 0) != 0;
    std::map<int, double> sums;
    ForEachInRange<DocFooterRecord>(*day.fdocfooter, {header.process}, [&](const DocFooterRecord& footer) {
        // An unpaid client-account payment never took cash, so it is never given back as cash.
        const int method = by_method || footer.pay_method == 0 ? footer.pay_method : kCashMethod;
        sums[method] += footer.pay_value;
    });
    for (const auto& [method, value] : sums) groups.push_back({method, value});
    return groups;
}

// The label depends on how the payment was booked, not only on the document type. ReversalMovement
// and CancellationTime both use it and have to get the same text for the same document, or the
// cancellation is not found again.
String CancellationLabel(int movement_type, int doc_type) {
    switch (BaseMovementType(movement_type)) {
        case 18:
        case 24:
            return Translate("CrTk\aCredit ticket");
        case 21:
        case 26:
            return Translate("NC\aCredit Note");
        case 22:
            return Translate("FM\aManual Invoice");
        case 17:
        case 23:
        case 25:
            if (doc_type == 2 || doc_type == 5 || doc_type == 11 || doc_type == 14) return "FT";
            if (doc_type == 12 || doc_type == 13 || doc_type == 15 || doc_type == 16) return "FS";
            return Translate("Tick");
        default:
            return Translate("Doc.");
    }
}

// Builds the movement that undoes one group. The reversal lies in the sides, not in the sign: the
// house's sales account stands on the debt side, the holder on the credit side, and the value
// keeps the sign of the payments. Nothing is stored here; the caller registers it.
CashMovement ReversalMovement(const DocHeaderRecord& header, const DayDocuments& day,
                              const PaymentHolder& holder, const ReversalGroup& group,
                              std::string_view series, const std::optional<String>& tax_number) {
    (void)day;
    CashMovement movement;
    movement.doc_type = holder.hand_over ? kTillTransfer : kTillReceipt;
    movement.doc_number = 0;
    movement.debt_entity_type = kHouseEndpoint;
    movement.debt_entity_number = kSalesAccount;
    movement.credit_entity_type = holder.kind;
    movement.credit_entity_number = holder.number;
    const int type = header.doc_type;
    // These four types are booked back with 0, whatever was paid; CancelClosedDocument passes the
    // same four as forced, so the two lists must agree.
    const bool forced_zero = type == kDocManualInvoice || type == kDocRecoveredInvoice ||
                             type == kDocRecoveredCreditNote || type == kDocManualCreditNote;
    movement.cashier_value = forced_zero ? 0 : group.value;
    movement.pay_method = group.method;
    const String label = CancellationLabel(holder.movement_type, type);
    // With label "FS", series "A" and number 12 this gives "#FS A/12". The series is printed by
    // length because a string_view need not end in a zero.
    const String name = String::Format("#%s %.*s/%d", label.CStr(), static_cast<int>(series.size()),
                                       series.data(), header.doc_number);
    SetFixedText(movement.description, name.View());
    if (tax_number) SetFixedText(movement.nif, tax_number->View());
    return movement;
}

// Finds the till movement of the cancellation by rebuilding its description, since
// ReversalMovement leaves its document number at 0. The result is nullopt for a document not
// cancelled, or when no receipt or transfer bears that text.
std::optional<DayAndTime> CancellationTime(const DocHeaderRecord& header, const DayDocuments& day) {
    if (header.canceled == 0 || !day.cashier) return std::nullopt;
    int movement_type = 0;
    // The same first payment that CheckDocumentPayments looks at, so that the label comes out the
    // same.
    if (const auto payment =
            day.fdocfooter ? day.fdocfooter->Get<DocFooterRecord>({header.process, 0}) : std::nullopt)
        if (const auto movement = PaymentMovement(header, day, payment->pay_method))
            movement_type = movement->doc_type;
    // The name the reversal was booked under, cut as its field cuts it.
    const String series = SeriesOf(header, day);
    // A scratch record, used only to have SetFixedText cut the text to the field's size; comparing
    // against the full text would miss long names.
    CashMovement named;
    SetFixedText(named.description,
                 String::Format("#%s %s/%d", CancellationLabel(movement_type, header.doc_type).CStr(),
                                series.CStr(), header.doc_number)
                     .View());
    for (int i = 0; i < day.cashier->Count(); ++i) {
        const auto movement = day.cashier->GetAt<CashMovement>(i);
        if (!movement || (movement->doc_type != kTillReceipt && movement->doc_type != kTillTransfer))
            continue;
        if (FieldText(movement->description) != FieldText(named.description)) continue;
        const int minutes = Minutes(movement->cashier_hour);
        return DayAndTime{movement->cashier_date, TimeOfDay{minutes / 60, minutes % 60, 0}};
    }
    return std::nullopt;
}

bool MayCancelClosedDocument(const DocHeaderRecord& header, const DayDocuments& day, int employee) {
    if (header.canceled != 0 || header.doc_type == kDocEmployeeConsumption) return false;
    if (!EmployeeMayDo(employee, kCancelRight)) return false;
    if (IsOperationExcluded(ExcludedOperation::CancelClosed, header.local, ThisTerminal.number, employee))
        return false;
    // The re-register right stands in for being clocked in; without it the employee must be.
    if (!EmployeeMayDo(employee, kReRegisterRight) && !EmployeeClockedIn(employee)) return false;
    if (CheckDocumentPayments(header, day).refused) return false;
    // Rows under this process mean that part of the document has been refunded, which bars its
    // cancellation. Cancelling the credit note that recorded them erases them through
    // ForgetRefundedQuantities.
    const Table* refunded = Table::Lookup(RefundedQuantityRecord::kTableName);
    return !refunded || KeyRange(*refunded, {header.process}).empty();
}

// Cancels the document in the Mesa, in the order money check, transaction, print, registering
// again. With answers, the waste marks and the choice to register again come from there instead of
// from dialogs. Cancelled does not tell whether the document was in fact registered again.
CancelResult CancelClosedDocument(Mesa& mesa, DayDocuments& day, PaymentSet& payment_set, int employee,
                                  const std::vector<PaymentLine>& payments, const CancelAnswers* answers) {
    const DocHeaderRecord original = mesa.header;
    const PaymentHolder holder = CheckDocumentPayments(original, day);
    if (holder.refused) return CancelResult::NotCancelled;
    if (holder.named && holder.kind == kCashierEndpoint &&
        CheckCashierUser(employee, holder.number, true) == CashierUse::Refused)
        return CancelResult::NotCancelled;

    // The reversing movements and the credit's refunded quantities are stored in the transaction
    // of the cancellation itself, so that a cancelled document never keeps its money in the till.
    const String series = SeriesOf(original, day);
    auto take_back = [&] {
        if (holder.named) {
            const std::optional<String> tax_number = CashierMovementTaxNumber(original, day);
            const bool forced =
                original.doc_type == kDocManualInvoice || original.doc_type == kDocRecoveredInvoice ||
                original.doc_type == kDocRecoveredCreditNote || original.doc_type == kDocManualCreditNote;
            // Money on a client's account goes back to it in the methods it was booked in.
            for (const ReversalGroup& group : ReversalGroups(original, day, holder.kind == kClientAccount)) {
                (void)RegisterCashMovement(
                    ReversalMovement(original, day, holder, group, series.View(), tax_number), true,
                    Translate("Cancel"), employee, forced);
            }
        }
        // A cancelled credit note no longer refunds anything, so the quantities it recorded become
        // free again.
        if (IsCreditDocument(original.doc_type)) ForgetRefundedQuantities(original.process);
    };
    // ReviseClosedDocument stores mesa.header as it stands, so the flag has to be set before the
    // call, and is taken back if the call fails.
    mesa.header.canceled = 1;
    if (!ReviseClosedDocument(mesa, day, payment_set, employee, true, std::nullopt, payments, take_back,
                              answers ? &answers->with_waste : nullptr)) {
        mesa.header.canceled = 0;
        return CancelResult::NotCancelled;
    }
    if (holder.named) PrintCancellation(mesa, original, series, payments);

    // Only a document of the live day that belonged to a table can come back.
    if (day.IsLive() && original.table_id >= 1) {
        const bool ask = EmployeeMayDo(employee, kReRegisterRight);
        // Without the right to choose, the document always comes back to be registered again.
        const auto again = [&] {
            if (answers) return answers->register_again;
            return ConfirmBox(Translate("Do you want to register the document again?"), Translate("Yes"),
                              Translate("No"), kOkButtonColour, kCancelButtonColour, nullptr);
        };
        if (!ask || again()) {
            // Cleared only in the Mesa that goes back to the table; the stored header stays
            // cancelled.
            mesa.header.canceled = 0;
            ReRegisterDocument(mesa, original.table_id, employee);
        }
    }
    return CancelResult::Cancelled;
}

// Opens the sales screen with the document's lines on a free table. The operator may back out of
// the message or of the table selection, and then nothing is opened; a cancellation made before
// stands regardless.
void ReRegisterDocument(Mesa& document, int table_number, int employee) {
    for (;;) {
        // Looked up again on each turn, so a newly chosen table passes the same tests. A number
        // without a table counts as taken.
        const Mesa* table = FindMesa(table_number);
        if (table && !table->LockStatus() && table->State() != TableState::Open &&
            table->State() != TableState::SubtotalPrinted)
            break;
        if (!Confirm(Translate("The table you selected is currently being used. Please, press Ok to select a "
                               "different table."),
                     nullptr))
            return;
        bool single = false;
        int client = kNoClient;
        const int chosen = TableSelection(employee, true, single, client);
        if (chosen <= 0) return;
        table_number = chosen;
    }
    // The lines of a credit document change sign before they are sold again, -2 becoming 2, and
    // the total has to be recalculated from the new quantities.
    if (IsCreditDocument(document.header.doc_type)) {
        document.lines.ForEachItem([](LineItem& item) { item.qnt = -item.qnt; });
        document.RecalcTotal();
    }
    document.lines.ForEachLine([](OrderLine& line) { line.state = LineState::New; });
    // A local that sells free of tax takes its prices without it.
    if (GetTerminalParamInt("TXFREE", 0, document.header.local) > 0) StripTaxFromPrices(document.lines);
    // Without the right the screen opens restricted; CancelClosedDocument brings such an employee
    // here without asking.
    const bool restricted = !EmployeeMayDo(employee, kReRegisterRight);
    (void)OpenSalesScreen(table_number, employee, kNoClient, &document, restricted, false);
}
