/*
 * Works out what of a closed document can still be credited, moves lines into a credit note and
 * closes that note. Two Mesa objects share the work: remaining starts as the original less what
 * was credited before, and credit receives the lines taken from it. Closing records the credited
 * quantities in an open table edit, sends the registration, and then commits or rolls back that
 * edit. Devices are asked to pay back after the commit, through callbacks held in one static
 * object. The caller must hold the original's CreditLock throughout, since the remaining
 * quantities are read first and written much later.
 */
#include "sales/credit/credit_note.h"

#include <cmath>
#include <map>
#include <utility>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/catalogue/payment_records.h"
#include "data/params/parameters.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "foundation/messages/message_queue.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "foundation/trees/xml_node.h"
#include "sales/credit/refunded_quantities.h"
#include "sales/documents/document_lookups.h"
#include "sales/documents/document_types.h"
#include "sales/payment/payment_set.h"
#include "sales/tables/mesa.h"

namespace {

// Quantities are doubles, so full credits can leave a trace: 0.8 - 0.7 - 0.1 gives about 8e-17,
// which must count as nothing.
constexpr double kNothingLeft = 1e-6;
// The extra under which a credited line carries its line number on the original.
constexpr int kOriginalLineExtra = 309;
constexpr int kCashMethod = 1;
constexpr int kCardTerminalArchive = 4;

// Built on first use, so a device module may register its callback at any point of start-up.
CreditRefunds& Refunds() {
    static CreditRefunds refunds;
    return refunds;
}

// The original's till movement in its day, when it has one.
std::optional<CashMovement> OriginalMovement(const DocHeaderRecord& header, const DayDocuments& day) {
    // Searches the cashier table of the original's own day, not the live one, so a document of an
    // earlier day is found too.
    if (!day.cashier) return std::nullopt;
    const int document_class = DocumentClass(header.doc_type);
    if (auto found = day.cashier->GetWhere<CashMovement>(
            {{"doc_type", document_class + 100}, {"doc_number", header.process}}))
        return found;
    return day.cashier->GetWhere<CashMovement>(
        {{"doc_type", document_class}, {"doc_number", header.doc_number}});
}

// The client account that a client-account movement charged.
int MovementAccount(const CashMovement& movement) {
    constexpr int kClientAccount = 2;
    // The account may stand on either side: with debit type 2 and number 40 the answer is 40,
    // otherwise it is the credit side's number.
    return movement.debt_entity_type == kClientAccount ? movement.debt_entity_number
                                                       : movement.credit_entity_number;
}

// The card transaction of the original, as its card terminal's receipt stored it.
int CardTransactionNumber(const DayDocuments& day, int process) {
    if (!day.docarchiveheader) return 0;
    const auto receipt = day.docarchiveheader->GetWhere<DocArchiveHeaderRecord>(
        {{"process", process}, {"doc_class", kCardTerminalArchive}});
    // 0 stands for no stored receipt and is passed on to the card terminal as it is.
    return receipt ? receipt->doc_number : 0;
}

std::optional<PaymentMethodRecord> Method(int code) {
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    return methods ? methods->GetByCode<PaymentMethodRecord>(code) : std::nullopt;
}

// Runs when the credit note is already registered, so a device that fails cannot undo it.
void RefundThroughDevices(const Mesa& original, const DayDocuments& day, int method, double amount) {
    const CreditRefunds& refunds = Refunds();
    if (method == kCashMethod) {
        // With no cash machine connected nothing is reported. With one that did not finish, the
        // employee is told to pay the money by hand.
        if (refunds.cash_machine && !refunds.cash_machine(amount))
            QueueError(
                ErrorType::Devices,
                Translate("Refund using cash receiver not completed but refund will continue. (Need to "
                          "do it manually)"));
        return;
    }
    // A method without autopay, an unknown method or an unset callback ends here, without asking a
    // device.
    const std::optional<PaymentMethodRecord> record = Method(method);
    if (!record || !record->autopay || !refunds.card) return;
    XmlNode extras(String("tpa_extras"));
    if (XmlNode* number = extras.AddValueChild(String("redsys_num_ped")))
        (void)number->SetInt(CardTransactionNumber(day, original.header.process));
    refunds.card(method, original.header.doc_date, amount, extras);
}

}  // namespace

// Types 17, 18, 20 and 22, which CreditNoteType gives out, are not in the list, so a credit note
// cannot itself be credited.
bool IsCreditableType(int type) {
    switch (type) {
        case 1:
        case 2:
        case 3:
        case 5:
        case 6:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 19:
            return true;
        default:
            return false;
    }
}

bool RefundsToClientAccount(int original_type) {
    return original_type == kDocInvoice || original_type == kDocInvoice5 ||
           original_type == kDocSimpleInvoice12 || original_type == kDocSimpleInvoice15;
}

// The kind goes before the original's type: a recovered document of type 2 gives 20, not 18, and
// an ordinary one of type 2 gives 18.
int CreditNoteType(int original_type, CreditKind kind) {
    if (kind == CreditKind::Recovered) return kDocRecoveredCreditNote;
    if (kind == CreditKind::Manual) return kDocManualCreditNote;
    return RefundsToClientAccount(original_type) ? kDocCreditNote18 : kDocCreditNote;
}

void FillRemainingLines(const Mesa& original, Mesa& remaining) {
    remaining.CopyFrom(original);
    remaining.no_file = 1;
    OrderLineList& lines = remaining.lines;
    // Runs backwards so that RemoveAt does not shift lines still to be visited.
    for (int i = lines.Count() - 1; i >= 0; --i) {
        OrderLine& line = lines.At(i);
        // Subtract returns what is left: of 3 sold with 1 credited earlier, 2 stay.
        line.main.qnt = RefundedQuantity::Subtract(line.main);
        // The line goes with all its components, whose own remainders are then not looked at.
        if (line.main.qnt <= kNothingLeft) {
            lines.RemoveAt(i);
            continue;
        }
        // A part of a menu stays while anything of it is left, even when less is left of it than of
        // the menu, so that a menu is never credited without its parts.
        std::vector<LineItem> kept;
        for (LineItem& component : line.components) {
            component.qnt = RefundedQuantity::Subtract(component);
            if (component.qnt > kNothingLeft) kept.push_back(component);
        }
        line.components = std::move(kept);
    }
    // The copied totals are still those of the whole original until both are worked out again.
    lines.Recalculate();
    remaining.RecalcTotal();
}

bool TakeLinesToCredit(Mesa& remaining, Mesa& credit, const OrderLineList& lines) {
    // A copy, so the caller's list is unchanged while the lines are matched and moved.
    OrderLineList wanted = lines;
    const int missing = remaining.lines.Subtract(wanted, 0, true, true);
    credit.lines.TakeAll(wanted);
    credit.lines.Recalculate();
    remaining.RecalcTotal();
    credit.RecalcTotal();
    return missing == 0;
}

std::vector<MethodTotal> OriginalPaymentMethods(const DayDocuments& day, int process) {
    // The map adds up repeated methods and sorts them: 10 by method 1, 5 by method 2 and 2.50 by
    // method 1 become 12.50 and 5.
    std::map<int, double> sums;
    if (day.fdocfooter)
        for (const RecordRef& ref : day.fdocfooter->Records())
            if (const auto footer = Table::CopyAs<DocFooterRecord>(ref.Bytes()))
                if (footer->process == process) sums[footer->pay_method] += footer->pay_value;
    std::vector<MethodTotal> totals;
    for (const auto& [method, value] : sums) {
        // A method no longer in the table still gets an entry, named "Invalid", so its value is
        // not lost.
        const std::optional<PaymentMethodRecord> record = Method(method);
        totals.push_back({method, record ? String(record->name) : String(Translate("Invalid")), value});
    }
    return totals;
}

// The order of steps matters: find the account, mark the lines, open, record, number, close.
// Failing to find the account returns before anything is opened, while a refused close has to roll
// back the recorded quantities.
CreditResult CloseCreditNote(const Mesa& original, Mesa& remaining, Mesa& credit, const DayDocuments& day,
                             const CreditNoteClose& close) {
    int account = credit.header.client_code;
    // For a client-account original the till movement says which account was charged, and it
    // replaces the client code of the header.
    if (IsClientAccountClass(DocumentClass(original.header.doc_type))) {
        const std::optional<CashMovement> movement = OriginalMovement(original.header, day);
        if (!movement) return CreditResult::NoAccount;
        account = MovementAccount(*movement);
    }
    // Done before NumberPendingLines below, while seq_number is still the line's number on the
    // original.
    credit.lines.ForEachLine(
        [](OrderLine& line) { (void)line.AddExtraInt(kOriginalLineExtra, 0, line.main.seq_number, false); });

    // The credited items are recorded under their original keys, before the credit note numbers them
    // as its own; the edit is committed only once the registration is on its way.
    Table* refunded = Table::Lookup(RefundedQuantityRecord::kTableName);
    if (refunded) refunded->BeginEdit();
    credit.Open(close.employee, original.header.persons, 0);
    // Needs the process that Open gives the credit note, and the items' original keys, so it
    // stands between Open and NumberPendingLines.
    RecordRefundedQuantities(credit.header.process, credit.lines);
    credit.RecalcTotal();
    credit.NumberPendingLines();
    remaining.RecalcTotal();
    remaining.NumberPendingLines();

    const bool on_account = RefundsToClientAccount(original.header.doc_type);
    // On account there is no payment method to pay back by, so the caller's choice is ignored.
    const int method = on_account ? 0 : close.method;
    // A credit note that did not open has the amount 0, whatever its lines add up to.
    const double amount = credit.state.is_open ? credit.header.total : 0;
    PaymentLine line;
    line.value = amount;
    line.method = method;
    line.account = account;
    line.SetText(close.reference.View());
    line.SetReference(close.tax_number.View());
    PaymentSet payments;
    payments.employee = close.employee;
    payments.origin = FindOrigin(OriginKind::Terminal, ThisTerminal.number);
    payments.own_cashier = 0;
    payments.document_type = CreditNoteType(original.header.doc_type, close.kind);
    payments.print_kind = 0;
    payments.original_process = original.header.process;
    payments.loyalty_done = close.value;
    payments.SetLines({line});

    if (credit.CloseDocument(payments, 0, false) != Mesa::CloseResult::Sent) {
        // Without this, the items would count as credited although no credit note exists.
        if (refunded) refunded->Rollback();
        return CreditResult::Refused;
    }
    if (refunded) refunded->Commit();
    // After the commit: money is paid out only for a credit note whose registration was sent.
    RefundThroughDevices(original, day, method, amount);
    return CreditResult::Sent;
}

CreditOutcome CreditDocumentLines(const Mesa& original, const DayDocuments& day, const OrderLineList* lines,
                                  const CreditNoteClose& close) {
    Mesa remaining(original.state.table_number, original.state.local_code, true);
    Mesa credit(original.state.table_number, original.state.local_code, true);
    FillRemainingLines(original, remaining);
    // The credit note takes over header and state but starts without lines; those come from
    // remaining below.
    credit.header = remaining.header;
    credit.state = remaining.state;
    if (lines) {
        // Missing lines cause a warning, not a stop: what was found is still credited.
        if (!TakeLinesToCredit(remaining, credit, *lines))
            QueueWarning(
                Translate("Some products that are being canceled were not present on the original purchase"));
    } else {
        credit.lines.TakeAll(remaining.lines);
        credit.lines.Recalculate();
        credit.RecalcTotal();
        remaining.RecalcTotal();
    }
    // Tested before the close, so an empty credit note is never opened.
    if (credit.lines.IsEmpty()) return CreditOutcome::NothingToCredit;
    switch (CloseCreditNote(original, remaining, credit, day, close)) {
        case CreditResult::Sent:
            return CreditOutcome::Sent;
        case CreditResult::Refused:
            return CreditOutcome::Refused;
        case CreditResult::NoAccount:
            return CreditOutcome::NoAccount;
    }
    // Not reached for the three results above. It gives the function a value on every path.
    return CreditOutcome::Refused;
}

// Replaces both callbacks, so an empty one here disconnects a device set earlier by the single
// setters below.
void SetCreditRefunds(CreditRefunds refunds) { Refunds() = std::move(refunds); }

void SetCreditCashRefund(std::function<bool(double amount)> refund) {
    Refunds().cash_machine = std::move(refund);
}

void SetCreditCardRefund(
    std::function<void(int method, DayNumber original_date, double amount, const XmlNode& extras)> card) {
    Refunds().card = std::move(card);
}
