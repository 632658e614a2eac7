/*
 * Decides whether a closed document may get another opening employee, closing employee or payment
 * method, and stores that change. Both entry points read the header by process, look up sessions,
 * payments and the till movement through the same helpers, and answer at the first test that
 * fails. The one that stores works on copies of the records and writes payment, movements and
 * header between BeginTransaction and EndTransaction, so every refusal comes before the first
 * write. A till movement has its payment method in its key, so a new method means erasing the old
 * row and inserting another.
 */
#include "sales/credit/closed_document_change.h"

#include <cstdlib>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/document_records.h"
#include "data/journal/journal.h"
#include "data/tables/table.h"
#include "foundation/translation/translate.h"
#include "sales/documents/document_lookups.h"

namespace {

// Compared with debt_entity_type and credit_entity_type of stored movements, so the numbers must
// stay as they are.
enum EntityKind : int {
    kEntityCashier = 0,
    kEntityPurse = 1,
    kEntityClientAccount = 2,
    kEntityHouseAccount = 4,
};
constexpr int kClockInOperation = 31;
// Payment method 9 books the sale to a client account.
constexpr int kClientAccountMethod = 9;
constexpr int kMinutesPerDay = 1440;

Table* Live(const char* name) { return Table::Lookup(name); }

std::optional<DocHeaderRecord> FindHeader(int process) {
    const Table* headers = Live(DocHeaderRecord::kTableName);
    return headers ? headers->Get<DocHeaderRecord>({process}) : std::nullopt;
}

// The employee's session while he is clocked in.
std::optional<CurSessionRecord> ClockedInSession(int employee) {
    const Table* sessions = Live(CurSessionRecord::kTableName);
    auto session = sessions ? sessions->GetByCode<CurSessionRecord>(employee) : std::nullopt;
    // A row with numero 0 counts as clocked out, the same as no row or no table.
    if (!session || session->numero == 0) return std::nullopt;
    return session;
}

// The document's till movement: the form numbered with its process, else the one numbered with
// its document number.
std::optional<CashMovement> DocumentMovement(const DocHeaderRecord& header) {
    const Table* movements = Live(CashMovement::kTableName);
    if (!movements) return std::nullopt;
    // For a document of class 3, doc_type 103 with the process as doc_number is tried first, then
    // doc_type 3 with the document number.
    const int document_class = DocumentClass(header.doc_type);
    if (auto found = movements->GetWhere<CashMovement>(
            {{"doc_type", document_class + 100}, {"doc_number", header.process}}))
        return found;
    return movements->GetWhere<CashMovement>(
        {{"doc_type", document_class}, {"doc_number", header.doc_number}});
}

// Whether the employee's present clock-in was made before the document was closed.
bool ClockedInBeforeClose(const CurSessionRecord& session, const DocHeaderRecord& header) {
    const Table* operations = Live(SessionRecord::kTableName);
    if (!operations) return false;
    // The shift number is part of the match, so a clock-in from another shift of the same employee
    // does not count.
    const auto clock_in = operations->GetWhere<SessionRecord>({{"operation_type", kClockInOperation},
                                                               {"employee_code", session.codigo},
                                                               {"shift_number", session.numero}});
    // The order of the abs_number values decides, not the hours: clock-in 120 fits a document with
    // 150 and fails one with 110.
    return clock_in && clock_in->abs_number <= header.abs_number;
}

// Method 0 asks for no change and passes. Otherwise a document on a client account keeps its
// method, and no other document may be moved to method 9.
bool RefusesMethod(const DocHeaderRecord& header, int method) {
    if (method == 0) return false;
    return IsClientAccountClass(DocumentClass(header.doc_type)) || method == kClientAccountMethod;
}

// Whether the document has one payment record only, the first.
bool HasSinglePayment(int process) {
    const Table* footers = Live(DocFooterRecord::kTableName);
    // The key is the process and an index from 0: with (500, 0) and (500, 1) stored the answer is
    // false, as it is with no payment at all.
    return footers && footers->Exists({process, 0}) && !footers->Exists({process, 1});
}

// Needs digits at positions 0, 1, 3 and 4, as in "13:45", which gives 13 * 60 + 45 = 825.
int MinuteOfDay(const char* hour) {
    const int hours = (hour[0] - '0') * 10 + (hour[1] - '0');
    const int minutes = (hour[3] - '0') * 10 + (hour[4] - '0');
    return hours * 60 + minutes;
}

// The cash movement that paid a client-account movement: same operation, method and value, from
// the client's account into a cashier, nearest before it in time (the first on a tie).
std::optional<CashMovement> CounterMovement(const CashMovement& movement) {
    const Table* movements = Live(CashMovement::kTableName);
    if (!movements) return std::nullopt;
    std::optional<CashMovement> best;
    int best_distance = 0;
    for (const RecordRef& ref : movements->Records()) {
        const auto candidate = Table::CopyAs<CashMovement>(ref.Bytes());
        // The two movements mirror each other: the client account is the debit side of the
        // movement passed in and the credit side of the one sought.
        if (!candidate || candidate->credit_entity_type != kEntityClientAccount ||
            candidate->credit_entity_number != movement.debt_entity_number ||
            candidate->debt_entity_type != kEntityCashier || candidate->abs_number != movement.abs_number ||
            candidate->pay_method != movement.pay_method ||
            candidate->cashier_value != movement.cashier_value)
            continue;
        // Counts back from the account movement and wraps at midnight: 00:05 against 23:58 is 5 -
        // 1438 = -1433, plus 1440 makes 7 minutes. A candidate one minute later than the movement
        // gets 1439, so it wins only when nothing is nearer.
        int distance = MinuteOfDay(movement.cashier_hour) - MinuteOfDay(candidate->cashier_hour);
        if (distance < 0) distance += kMinutesPerDay;
        if (!best || distance < best_distance) {
            best = candidate;
            best_distance = distance;
            // Nothing can beat distance 0, and the strict comparison keeps the first of equals, so
            // the scan can stop.
            if (distance == 0) break;
        }
    }
    return best;
}

// Writes the movement again under another payment method, which is part of its key.
void RekeyMovement(Table& movements, CashMovement movement, int method) {
    (void)movements.Erase(&movement, true);
    // Changed between the two calls: Erase has to see the old key, or the old row would stay
    // beside the new one.
    movement.pay_method = method;
    (void)movements.Insert(&movement);
}

// Money that went to a cashier or purse is rewritten in one row. A charge to a client account may
// have a second row, the cash that paid it, and then both take the new method. Movements between
// other entities stay as they are.
void RewriteMovements(CashMovement movement, int closing_employee, int method) {
    Table* movements = Live(CashMovement::kTableName);
    if (!movements) return;
    if (movement.debt_entity_type == kEntityCashier || movement.debt_entity_type == kEntityPurse) {
        // Keeps the old key for Erase, since movement is edited before the old row goes.
        const CashMovement stored = movement;
        // A purse is numbered by its employee, so it follows the new closing employee. A cashier's
        // number stays, because ChangeClosedDocument refuses employees at different cashiers.
        if (movement.debt_entity_type == kEntityPurse) movement.debt_entity_number = closing_employee;
        if (method != 0) {
            (void)movements->Erase(&stored, true);
            movement.pay_method = method;
            (void)movements->Insert(&movement);
        } else {
            (void)movements->Put(&movement, true);
        }
    } else if (movement.debt_entity_type == kEntityClientAccount &&
               (movement.credit_entity_type == kEntityHouseAccount || movement.credit_entity_number == 0)) {
        // Without a new method there is no key to change and so no counterpart to look for.
        const std::optional<CashMovement> counter = method != 0 ? CounterMovement(movement) : std::nullopt;
        if (counter) {
            // Read afresh by its full key, doc_type, doc_number and pay_method, before either row
            // is rekeyed; afterwards the old key would no longer find it.
            const auto again =
                movements->Get<CashMovement>({counter->doc_type, counter->doc_number, counter->pay_method});
            RekeyMovement(*movements, movement, method);
            if (again) RekeyMovement(*movements, *again, method);
        } else {
            (void)movements->Put(&movement, true);
        }
    }
    (void)movements->Save();
}

}  // namespace

// Read-only, and stops at the first failure, so the result names one reason even when several
// apply.
ClosedDocumentCheck CheckClosedDocumentChange(int process, int opening_employee, int closing_employee,
                                              int payment_method) {
    const std::optional<DocHeaderRecord> header = FindHeader(process);
    if (!header) return ClosedDocumentCheck::ProcessNotFound;
    if (!ClockedInSession(header->closing_emp)) return ClosedDocumentCheck::SessionClosed;
    if (RefusesMethod(*header, payment_method)) return ClosedDocumentCheck::ClientAccount;
    if (!DocumentMovement(*header)) return ClosedDocumentCheck::CashierDetailNotFound;
    if (opening_employee != 0 && !ClockedInSession(opening_employee))
        return ClosedDocumentCheck::SessionClosed;
    // A new closing employee has to pass two tests: clocked in now, and already so when the
    // document was closed.
    if (closing_employee != 0) {
        const std::optional<CurSessionRecord> session = ClockedInSession(closing_employee);
        if (!session) return ClosedDocumentCheck::SessionClosed;
        if (!ClockedInBeforeClose(*session, *header)) return ClosedDocumentCheck::NoSessionAtClose;
    }
    if (payment_method != 0 && !HasSinglePayment(process)) return ClosedDocumentCheck::MoreThanOnePayment;
    return ClosedDocumentCheck::Passes;
}

std::optional<String> ChangeClosedDocument(int process, int opening_employee, int closing_employee,
                                           int payment_method) {
    auto refuse = [](const char* text) { return std::optional<String>(String(Translate(text))); };
    // A copy of the stored header: the employee codes set on it below reach the table only through
    // the Put inside the transaction.
    std::optional<DocHeaderRecord> header = FindHeader(process);
    if (!header) return refuse("Process not found.");
    // Kept until the new closing employee's session can be compared with it.
    const std::optional<CurSessionRecord> old_closing = ClockedInSession(header->closing_emp);
    if (!old_closing) return refuse("Session already closed.");
    if (payment_method != 0 && !HasSinglePayment(process))
        return refuse("Process was closed with more than one payment method.");
    if (opening_employee != 0) {
        if (!ClockedInSession(opening_employee)) return refuse("Session already closed.");
        header->opening_emp = opening_employee;
    }
    // From here closing_employee holds the code that the header will have, whether it changed or
    // not.
    if (closing_employee != 0)
        header->closing_emp = closing_employee;
    else
        closing_employee = header->closing_emp;
    if (RefusesMethod(*header, payment_method)) return refuse("Process was closed to a client account.");
    const std::optional<CashMovement> movement = DocumentMovement(*header);
    if (!movement) return refuse("Cashier detail not found.");
    // With an unchanged closing employee this is the same session as old_closing, so the purse and
    // cashier comparisons below cannot fail.
    const std::optional<CurSessionRecord> new_closing = ClockedInSession(closing_employee);
    if (!new_closing) return refuse("Session already closed.");
    if (!ClockedInBeforeClose(*new_closing, *header))
        return refuse("The employee hadn't session when the table was closed.");
    if (new_closing->bolsa != old_closing->bolsa)
        return refuse("One of the employees was working with purse and the other wasn't.");
    // With purses on both sides the cashier does not matter, as the money moves from purse to
    // purse.
    if (!new_closing->bolsa && new_closing->caixa != old_closing->caixa)
        return refuse("The employees aren't working to the same cashier.");

    // One transaction, so that the payment, its till movements and the header never disagree.
    BeginTransaction();
    if (payment_method != 0)
        if (Table* footers = Live(DocFooterRecord::kTableName))
            if (auto payment = footers->Get<DocFooterRecord>({process, 0})) {
                // Record 0 is the whole payment, because HasSinglePayment has ruled out a record 1
                // whenever a method is given.
                payment->pay_method = payment_method;
                (void)footers->Put(&*payment, true);
                (void)footers->Save();
            }
    RewriteMovements(*movement, closing_employee, payment_method);
    if (Table* headers = Live(DocHeaderRecord::kTableName)) {
        (void)headers->Put(&*header, true);
        (void)headers->Save();
    }
    EndTransaction();
    return std::nullopt;
}
