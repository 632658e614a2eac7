/*
 * Carries out the table commands of the radio hand-helds. ExecuteRadioTableCommand finds the
 * employee and the table, makes the checks the commands share and picks a handler by the type
 * letter. A handler asks for its own rights, takes the table's lock, changes or closes the table,
 * unlocks it and answers through RadioReplies. MoveLockedLines serves both the transfer and the
 * partial bill, and relies on its callers for locking, saving and undoing. RadioCancel is also
 * reached from RadioExchange, with a command built there.
 */
#include "sales/radio/radio_table_commands.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "data/access/access_checks.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/payment_records.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "documents/delivery/print_delivery.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "foundation/settings/program_settings.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "sales/documents/document_types.h"
#include "sales/lines/order_line_list.h"
#include "sales/payment/payment_set.h"
#include "sales/pricing/prices.h"
#include "sales/printing/document_printing.h"
#include "sales/radio/radio_snapshots.h"
#include "sales/tables/merge_all_lines.h"
#include "sales/tables/mesa.h"
#include "sales/tables/table_list.h"
#include "sales/transfer/table_transfer.h"

namespace {

// Access operations the table commands check.
enum RadioOperation : int {
    kOpTransfer = 302,
    kOpConsumeOnAnyTable = 307,
    kOpServeOthersTables = 310,
    kOpCancel = 312,
    kOpCancelAfterSubtotal = 313,
    kOpBill = 315,
    kOpPrintDocument = 317,
    kOpDiscount = 318,
    kOpSelfConsumption = 319,
};

// Bits of the argument word of a bill or partial bill.
constexpr int kMethodMask = 0x7F;
constexpr int kPrintBit = 0x80;
// Bits of the local's automatic flags read here.
constexpr int32_t kAutoPrintHandheldBill = 0x4000;
constexpr int32_t kAutoBillBeforePart = 0x40;
constexpr int32_t kAutoPrintPart = 0x80;
constexpr int32_t kAutoBillAlways = 0x800000;
constexpr int32_t kAuto2NoBillBeforePart = 0x100;
constexpr int kCancelNoticeZone = 1;
// The one argument value that cancels without waste; RadioCancel takes any other value as with
// waste.
constexpr int kWithoutWaste = 1;
// A payment method's rate below this counts as 1, so the total is never divided by zero or by a
// negative rate.
constexpr double kNoRate = 1e-6;

// Returns an owning String, so the pointer from CStr() in a Tell call stays valid until that call
// has finished.
String Text(const char* native) { return String(Translate(native)); }

void TellTableInUse(const RadioReplies& replies, int number) {
    replies.Tell(String::Format(Translate("Table %3d is   being used.\aCOM"), number).CStr(), true);
}

// A missing employee table and an unknown code give the same empty result, so callers treat both
// as no such employee.
std::optional<EmployeeRecord> FindEmployee(int code) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(code) : std::nullopt;
}

std::optional<PaymentMethodRecord> FindMethod(int code) {
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    return methods ? methods->GetByCode<PaymentMethodRecord>(code) : std::nullopt;
}

// The clock-in of the employee, or of the one attached to the hand-held; only a current one.
std::optional<CurSessionRecord> FindClockIn(int employee, int terminal) {
    const Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
    if (!sessions) return std::nullopt;
    // A given employee settles the matter: if that one has no current session, the hand-held's
    // attachment is not tried instead.
    if (employee != 0) {
        const auto session = sessions->GetByCode<CurSessionRecord>(employee);
        return session && session->numero != 0 ? session : std::nullopt;
    }
    // A hand-held known only by its address has no number to be attached by.
    if (terminal <= 0) return std::nullopt;
    // Sessions with numero 0 may share the hand-held's number, so the search goes on past them.
    // Each new search starts one position after the last hit; without the + 1 it would find the
    // same record for ever.
    for (std::optional<int> at = sessions->FindWhere({{"comando", terminal}}); at;
         at = sessions->FindWhere({{"comando", terminal}}, *at + 1)) {
        const auto session = sessions->GetAt<CurSessionRecord>(*at);
        if (session && session->numero != 0) return session;
    }
    return std::nullopt;
}

// The keyed order codes as article entries; unknown codes stay invalid entries.
std::vector<OrderLineList::Entry> ArticleEntries(std::span<const RadioEntry> items) {
    // The mapping changes codes in place, so it works on a copy and the caller's items keep the
    // keyed order codes.
    std::vector<RadioEntry> mapped(items.begin(), items.end());
    MapRadioOrderCodes(mapped);
    std::vector<OrderLineList::Entry> entries;
    entries.reserve(mapped.size());
    for (const RadioEntry& item : mapped) entries.push_back({item.code, item.quantity});
    return entries;
}

int HandheldOrigin(const RadioCommand& command) { return FindOrigin(OriginKind::Handheld, command.terminal); }

// The part of the payment data that the closes have in common. RadioBill and RadioPartialBill add
// the document type and print kind; MoveRadioLines closes emptied tables with the defaults.
PaymentSet ClosingPayments(int employee, int origin) {
    PaymentSet payments;
    payments.employee = employee;
    payments.origin = origin;
    payments.own_cashier = 1;
    return payments;
}

// The notice of a cancellation that named lines the table does not hold, on the printers of the
// first print zone of the table's local.
void PrintInvalidCancelNotice(const Mesa& table, int employee) {
    std::vector<int> printers;
    // Without the print zone table the printer list stays empty and no notice is printed.
    if (const Table* routes = Table::Lookup(PrintZoneRecord::kTableName)) {
        for (const RecordRef& ref : routes->Records()) {
            const auto route = Table::CopyAs<PrintZoneRecord>(ref.Bytes());
            if (route && route->zimp_czon == kCancelNoticeZone && route->zimp_cloc == table.state.local_code)
                printers.push_back(route->zimp_cimp);
        }
    }
    const auto record = FindEmployee(employee);
    for (const int printer : printers) {
        PrintJob job;
        job.AddControl(PrintCode::StartDocument);
        job.AddDoubleCentredLine(Translate("CANCELATION\aLEN C20"));
        job.AddDoubleCentredLine(Translate("INVALID\aLEN C20"));
        job.AddCentredLine(
            String::Format(Translate("Employee: %s\aLEN 20"), record ? record->name : "").View());
        job.AddCentredLine(String::Format(Translate("Table %d\aLEN 20"), table.state.table_number).View());
        job.AddControl(PrintCode::EndDocument);
        job.Send(printer, nullptr);
    }
}

// Moves the items between two tables whose locks are held: the lines, the openings and the
// totals, without saving. Reports whether every item was found.
RadioMoveResult MoveLockedLines(Mesa& source, Mesa& destination, std::span<const RadioEntry> items,
                                int employee) {
    // Noted before any line moves, because afterwards an empty destination can no longer be told
    // from one that was in use.
    const bool destination_had_lines = !destination.lines.IsEmpty();
    RadioMoveResult result = RadioMoveResult::Moved;
    // The marker counts only as the first entry. The entries after it are then ignored, and the
    // result is Moved.
    if (!items.empty() && items.front().code == kRadioAllLines) {
        MergeAllLines(destination, source.lines);
    } else {
        std::vector<OrderLineList::Entry> entries = ArticleEntries(items);
        OrderLineList take;
        // One unknown article ends the move before Subtract, so no line has left the source.
        if (take.BuildFromEntries(entries, employee, source) > 0) return RadioMoveResult::Invalid;
        // An item the source does not hold turns the result to Invalid but does not stop the move.
        // Callers must therefore expect lines to have moved with an Invalid result.
        if (source.lines.Subtract(take, 0, false, true) > 0) result = RadioMoveResult::Invalid;
        destination.lines.TakeAll(take);
        destination.lines.MergeEqualLines(0);
    }
    // Only a destination that was empty and not open is opened for the employee; a table already
    // in use keeps its opening. The part of a partial bill has is_open set to 0 so that it is
    // opened here.
    if (!destination_had_lines && !destination.lines.IsEmpty() && !destination.state.is_open)
        destination.Open(employee, 0, 0);
    // Both sides have changed, so both need new totals; RadioPartialBill reads the part's total
    // right after this.
    for (Mesa* side : {&source, &destination}) {
        side->NumberPendingLines();
        side->RecalcTotal();
    }
    return result;
}

void TellBillError(const RadioReplies& replies, double total) {
    replies.Tell(String::Format(Translate("Bill error      %16s\aCOM"), FormatMoney(total).CStr()).CStr(),
                 true);
}

}  // namespace

void RadioCancel(Mesa& table, const RadioCommand& command, std::span<const RadioEntry> items, int employee,
                 const RadioReplies& replies) {
    const int number = table.state.table_number;
    // Once the subtotal is printed, the employee needs a second right on top of the ordinary one
    // for cancelling.
    if (!FindEmployee(employee) || !EmployeeMayDo(employee, kOpCancel) ||
        (table.State() == TableState::SubtotalPrinted && !EmployeeMayDo(employee, kOpCancelAfterSubtotal))) {
        replies.Tell(Text("Cannot cancel   requests.\aCOM").CStr(), true);
        return;
    }
    if (table.RetryLockWhileShort(0) != TableLockResult::Held) return TellTableInUse(replies, number);
    std::vector<OrderLineList::Entry> entries = ArticleEntries(items);
    OrderLineList lines;
    // An unknown code forms no lines at all: nothing is cancelled and the hand-held hears so.
    const int invalid = lines.BuildFromEntries(entries, employee, table);
    // The 1 stands for a failure without calling CancelLines. It also covers an empty item list,
    // which forms no lines and so is answered as an error.
    const int missing = invalid > 0 || lines.IsEmpty()
                            ? 1
                            : table.CancelLines(lines, employee, HandheldOrigin(command),
                                                command.argument != kWithoutWaste, true, "", 0);
    // A cancellation that took the last line sent the close; the master's registration writes the image.
    table.Unlock(missing == 0 && table.state.is_open);
    if (missing == 0) {
        replies.Tell(Text("  Cancelation      executed.\aCOM").CStr(), false);
        return;
    }
    replies.Tell(Text("Cancelation err:Art. not reqstd\aCOM").CStr(), true);
    // Printed after the unlock, so the table is not held while the jobs are sent.
    PrintInvalidCancelNotice(table, employee);
}

// Closes the whole table with one payment method. The argument word holds the method in its low
// seven bits, the print bit above them and the persons in the next byte: 0x0283 is method 3,
// printing, 2 persons.
void RadioBill(Mesa& table, const RadioCommand& command, int employee, const RadioReplies& replies) {
    const int number = table.state.table_number;
    if (!table.state.is_open) {
        replies.Tell(String::Format(Translate(" Table %d free\aCOM"), number).CStr(), true);
        return;
    }
    const bool print_bit = (command.argument & kPrintBit) != 0;
    if (print_bit && !EmployeeMayDo(employee, kOpPrintDocument)) {
        replies.Tell(Text("Printing access denied.\aCOM").CStr(), true);
        return;
    }
    if (IsOperationExcluded(ExcludedOperation::Billing, table.state.local_code, -1, employee)) {
        replies.Tell(Text("Billing access  denied.\aCOM").CStr(), true);
        return;
    }
    if (!EmployeeMayDo(employee, kOpBill)) {
        replies.Tell(String::Format(Translate(" Table %d used\aCOM"), number).CStr(), true);
        return;
    }
    std::optional<PaymentMethodRecord> method = FindMethod(command.argument & kMethodMask);
    // An unknown method falls back to cash; the bill is refused only when the cash method is
    // missing too.
    if (!method) method = FindMethod(kCashMethod);
    if (!method) {
        replies.Tell(Text("Bill ignored:   invalid method.\aCOM").CStr(), true);
        return;
    }
    if (table.RetryLockWhileShort(0) != TableLockResult::Held) return TellTableInUse(replies, number);

    const double rate = method->rate < kNoRate ? 1 : method->rate;
    // Worked out before the close, so that the answer shows the billed amount whatever the close
    // does to the header. A table total of 100 with a rate of 2 is shown as 50.
    const double total = table.header.total / rate;
    const int persons_before = table.header.persons;
    // A persons byte of 0 leaves the table's own number as it is.
    if (const int persons = (command.argument >> 8) & 0xFF; persons != 0) table.header.persons = persons;
    // Either the hand-held's bit or the local's flag makes this a printed cash sale; with neither
    // it is a sale ticket that is not printed.
    const bool printing = print_bit || (table.LocalAutoFlags() & kAutoPrintHandheldBill) != 0;
    PaymentSet payments = ClosingPayments(employee, HandheldOrigin(command));
    payments.document_type = printing ? kDocCashSale : kDocSaleTicket;
    payments.print_kind = printing ? kPrintDocument : kPrintNothing;
    if (table.CloseDocument(payments, method->code, false) == Mesa::CloseResult::Sent) {
        table.Unlock(false);
        replies.Tell(
            String::Format(Translate("Bill table %-3d  %16s\aCOM"), number, FormatMoney(total).CStr()).CStr(),
            false);
        return;
    }
    // The close was not sent, so the number of persons goes back to what it was before the lock is
    // released.
    table.header.persons = persons_before;
    table.Unlock(false);
    TellBillError(replies, total);
}

// Sets one percentage on all the table's lines. Refusals are answered, but a discount that was
// applied sends no message.
void RadioDiscount(Mesa& table, const RadioCommand& command, int employee, const RadioReplies& replies) {
    if (!EmployeeMayDo(employee, kOpDiscount)) {
        replies.Tell(Text("Discount not    allowed.\aCOM").CStr(), true);
        return;
    }
    // The offer is a session operation of its own; the counter is taken before the lock.
    const int32_t operation = GetCounterNumber(kSessionCounter, 1);
    // When the lock is not obtained, the operation number taken above stays unused.
    if (table.RetryLockWhileShort(0) != TableLockResult::Held)
        return TellTableInUse(replies, table.state.table_number);
    // Values outside the range are pulled in: 150 becomes 100 and -5 becomes 0. An argument of 0
    // thus takes an earlier discount away.
    const double percentage = std::clamp(command.argument, 0, 100);
    // A new discount replaces the one given before, never compounds with it.
    table.lines.ApplyOfferFactor(0);
    // The factor is a fraction, so 15 percent is passed as 0.15.
    table.lines.ApplyOfferFactor(percentage / 100, employee, operation);
    // The total has to follow the new factor before the table is unlocked with its changes.
    table.RecalcTotal();
    table.Unlock(true);
}

// Splits the items off into a temporary table and closes that one, while the rest stays on the
// table. A full copy made under the lock allows the split to be undone if no line was taken or the
// close is not sent.
void RadioPartialBill(Mesa& table, const RadioCommand& command, std::span<const RadioEntry> items,
                      int employee, const RadioReplies& replies) {
    const int number = table.state.table_number;
    const bool print_bit = (command.argument & kPrintBit) != 0;
    const int32_t flags = table.LocalAutoFlags();
    // Mode 0 closes the part with an unprinted ticket, 1 with a printed cash sale, and 2 issues a
    // bill first and then closes with an unprinted ticket.
    int mode = print_bit ? 1 : 0;
    // With the print bit and flag 0x40 the mode is 2. Bit 0x100 in the second flag word brings it
    // back to 1, unless 0x800000 is set as well, which restores 2.
    if ((flags & kAutoBillBeforePart) != 0 && print_bit &&
        ((flags & kAutoBillAlways) != 0 || (table.LocalAutoFlags2() & kAuto2NoBillBeforePart) == 0))
        mode = 2;
    // Tested last, so it overrides both results above, even when the hand-held did not ask for
    // printing.
    if ((flags & kAutoPrintPart) != 0) mode = 1;
    if (!EmployeeMayDo(employee, kOpBill)) {
        replies.Tell(Text("Billing access  denied.\aCOM").CStr(), true);
        return;
    }
    // Asked of the final mode and not of the print bit, so printing that the local's flags bring
    // about needs the right too.
    if (mode != 0 && !EmployeeMayDo(employee, kOpPrintDocument)) {
        replies.Tell(Text("Printing access denied.\aCOM").CStr(), true);
        return;
    }
    // Everything that can refuse is asked before a line moves.
    std::optional<PaymentMethodRecord> method = FindMethod(command.argument & kMethodMask);
    // The method must exist and have forpay set. Otherwise cash is tried, and cash has to meet the
    // same condition.
    if (!method || !method->forpay) method = FindMethod(kCashMethod);
    if (!method || !method->forpay) {
        replies.Tell(Text("Bill ignored:   invalid method.\aCOM").CStr(), true);
        return;
    }
    if (table.RetryLockWhileShort(0) != TableLockResult::Held) return TellTableInUse(replies, number);

    Mesa whole(number, table.state.local_code, true);
    // Taken before any line moves; the two failure paths below put the table back from it.
    whole.CopyFrom(table);
    Mesa part(number, table.state.local_code, true);
    // The part takes over the table's header and state but starts without lines, so its total is
    // only right after MoveLockedLines has recalculated it.
    part.header = table.header;
    part.state = table.state;
    part.state.is_open = 0;
    const RadioMoveResult moved = MoveLockedLines(table, part, items, employee);
    // Judged by the lines and not by moved: if only some of the items were found, the lines that
    // did move are still billed.
    if (part.lines.IsEmpty()) {
        table.CopyFrom(whole);
        table.Unlock(false);
        replies.Tell(Text("Payment error:  invalid article.\aCOM").CStr(), true);
        return;
    }
    const int origin = HandheldOrigin(command);
    // Read before the part is closed, for use in whichever answer follows.
    const double total = part.header.total;
    if (mode == 2) {
        BillRequest bill;
        bill.employee = employee;
        bill.origin = origin;
        bill.payment_method = method->code;
        (void)IssueBill(part, bill);
    }
    PaymentSet payments = ClosingPayments(employee, origin);
    // In mode 2 the bill has been requested above, so the close itself is an unprinted ticket.
    payments.document_type = mode == 1 ? kDocCashSale : kDocSaleTicket;
    payments.print_kind = mode == 1 ? kPrintDocument : kPrintNothing;
    // The table carries the lines that stay; the master's registration writes its image.
    if (table.ClosePart(part, payments, method->code) == Mesa::CloseResult::Sent) {
        table.Unlock(false);
        // The part is closed in both cases, but if some items were not found the hand-held gets
        // the error text with the amount that was billed.
        if (moved == RadioMoveResult::Moved)
            replies.Tell(
                String::Format(Translate("Partial bill    %16s\aCOM"), FormatMoney(total).CStr()).CStr(),
                false);
        else
            TellBillError(replies, total);
        return;
    }
    // The close was not sent, so the split-off lines return to the table and nothing of the
    // attempt remains on it.
    table.CopyFrom(whole);
    table.Unlock(false);
    TellBillError(replies, total);
}

// Answers with the table's total, issues a bill where the local is set up for it, and marks the
// subtotal as printed.
void RadioSubtotal(Mesa& table, const RadioCommand& command, int employee, const RadioReplies& replies) {
    const int number = table.state.table_number;
    const std::optional<LocalRecord> local = table.Local();
    const bool prints_bill = local && local->mloc_cmco;
    // The lock is needed for the first subtotal, and for a repeated one only if a bill is issued
    // under certified documents. Other repeats work without it and save nothing.
    const bool lock =
        (prints_bill && (CountryFlags & kCertifiedDocuments) != 0) || !table.state.subtotal_printed;
    if (lock && table.RetryLockWhileShort(0) != TableLockResult::Held) return TellTableInUse(replies, number);
    const String total = FormatMoney(table.header.total);
    // Both texts put 16 characters before the 16 of the amount: 11 + 4 + 1 in the first and 14 + 2
    // in the second, which has room for only two digits of table number.
    if (number > 99)
        replies.Tell(String::Format(Translate("SubTotal T.%-4d %16s\aCOM"), number, total.CStr()).CStr(),
                     false);
    else
        replies.Tell(String::Format(Translate("SubTotal Tbl. %-2d%16s\aCOM"), number, total.CStr()).CStr(),
                     false);
    // The bill and the table's subtotal mark belong to one transaction, so the unlock that carries
    // the mark comes before its end.
    BeginTransaction();
    if (prints_bill) {
        BillRequest bill;
        bill.employee = employee;
        bill.origin = HandheldOrigin(command);
        bill.payment_method = table.DefaultPaymentMethod();
        (void)IssueBill(table, bill);
    }
    // Where no lock was taken this was already set, so leaving out the unlock loses no change.
    table.state.subtotal_printed = 1;
    if (lock) table.Unlock(true);
    EndTransaction();
}

// Moves items between two real tables, with locking, saving and the closing of emptied tables.
// Refused means that nothing was moved and the hand-held has already been told why.
RadioMoveResult MoveRadioLines(Mesa& source, Mesa& destination, std::span<const RadioEntry> items,
                               int employee, int origin, const RadioReplies& replies) {
    const int holder = destination.header.opening_emp;
    // A destination opened by someone else needs the right to serve others' tables; the source had
    // the same check in ExecuteRadioTableCommand.
    if (destination.state.is_open && holder != employee && !EmployeeMayDo(employee, kOpServeOthersTables)) {
        replies.Tell(String::Format(Translate("Tbl %3d occupiedby employee %d\aCOM"),
                                    destination.state.table_number, holder)
                         .CStr(),
                     true);
        return RadioMoveResult::Refused;
    }
    if (source.RetryLockWhileShort(0) != TableLockResult::Held) {
        TellTableInUse(replies, source.state.table_number);
        return RadioMoveResult::Refused;
    }
    if (destination.RetryLockWhileShort(0) != TableLockResult::Held) {
        // Nothing has changed yet, so the source is released without saving; returning without
        // this would leave it locked.
        source.Unlock(false);
        TellTableInUse(replies, destination.state.table_number);
        return RadioMoveResult::Refused;
    }
    // Only a side that had lines and lost them is closed below; a table that was empty beforehand
    // is left alone.
    const bool source_had_lines = !source.lines.IsEmpty();
    const bool destination_had_lines = !destination.lines.IsEmpty();
    const RadioMoveResult result = MoveLockedLines(source, destination, items, employee);
    // One transaction: the lines leave one table and arrive on the other together.
    BeginTransaction();
    // Both sides are saved even when the result is Invalid, since some of the lines may have
    // moved.
    source.Save(true);
    destination.Save(true);
    EndTransaction();
    // A side left without lines is closed; a sent close is written by the master's registration,
    // a refused one leaves the table open and empty, as it was saved.
    if (source_had_lines && source.lines.IsEmpty())
        (void)source.CloseDocument(ClosingPayments(employee, origin), kCashMethod, false);
    if (destination_had_lines && destination.lines.IsEmpty())
        (void)destination.CloseDocument(ClosingPayments(employee, origin), kCashMethod, false);
    // Neither unlock needs to save, because both tables were written in the transaction above.
    source.Unlock(false);
    destination.Unlock(false);
    return result;
}

void RadioTransfer(Mesa& table, const RadioCommand& command, std::span<const RadioEntry> items, int employee,
                   const RadioReplies& replies) {
    // For a transfer the argument is the number of the destination table.
    const int destination_number = command.argument;
    const int number = table.state.table_number;
    // A transfer onto the same table ends without an answer. It must not go further, because
    // MoveRadioLines would lock the same table twice.
    if (destination_number == number) return;
    Mesa* destination = FindMesa(destination_number);
    if (!destination) {
        replies.Tell(String::Format(Translate("Tbl %3d does notexist.\aCOM"), destination_number).CStr(),
                     true);
        return;
    }
    // Transfers can be excluded per local, so both the source's and the destination's are asked.
    if (!EmployeeMayDo(employee, kOpTransfer) ||
        IsOperationExcluded(ExcludedOperation::Transfer, table.state.local_code, -1, employee) ||
        IsOperationExcluded(ExcludedOperation::Transfer, destination->state.local_code, -1, employee) ||
        !MayTransferFromTable(table, employee)) {
        replies.Tell(Text(" You can't make    transfers.\aCOM").CStr(), true);
        return;
    }
    // The general checks covered the source only, so access to the destination is asked here.
    if (!destination->MayAccess(employee)) {
        replies.Tell(String::Format(Translate("Cannot access   table %d.\aCOM"), destination_number).CStr(),
                     true);
        return;
    }
    // A consumption table cannot receive a transfer; as a source it was already turned away before
    // the dispatch.
    if (destination->employee_consumption) {
        replies.Tell(Text("Consump. table: Only requests.\aCOM").CStr(), true);
        return;
    }
    switch (MoveRadioLines(table, *destination, items, employee, HandheldOrigin(command), replies)) {
        case RadioMoveResult::Moved:
            replies.Tell(
                String::Format(Translate("Transfer OK of  Tbl  %d > %d\aCOM"), number, destination_number)
                    .CStr(),
                false);
            break;
        // Lines that were found may have moved and been saved even though the answer is an error.
        case RadioMoveResult::Invalid:
            replies.Tell(Text("Invalid article in transfer.\aCOM").CStr(), true);
            break;
        // MoveRadioLines has sent its own message, so a second one here would replace or repeat
        // it.
        case RadioMoveResult::Refused:
            break;
    }
}

// The entry point for a table command. The order of the checks matters: the employee comes from
// the clock-in, the consumption rule may change the table, and the checks on occupation and access
// then apply to the table finally chosen.
void ExecuteRadioTableCommand(const RadioCommand& given, std::span<const RadioEntry> items,
                              const RadioReplies& replies) {
    RadioCommand command = given;
    std::optional<CurSessionRecord> clock_in;
    // A hand-held known by its address works for the employee logged in on it, never for one its
    // request names.
    if (command.type == 'P' && GetParamInt("PEDEMP", 0) != 0 && command.terminal != 0) {
        // The request's argument names its employee instead of the persons.
        clock_in = FindClockIn(command.argument, 0);
        // The argument was used as an employee code, so it must not be read as a number of persons
        // as well. FindClockIn gets hand-held 0, so an argument of 0 finds nobody and is refused.
        command.persons = 0;
        if (!clock_in) {
            replies.Tell(Text("  Employee has    clocked-out.\aCOM").CStr(), true);
            return;
        }
    } else {
        if (command.type == 'P') command.persons = command.argument;
        // The employee named in the command is looked up first; only when it is 0 does the one
        // attached to the hand-held count.
        clock_in = FindClockIn(command.employee, command.terminal);
        if (!clock_in) {
            replies.Tell(Text("   Command not      connected\aCOM").CStr(), true);
            return;
        }
    }
    // From here on the session's employee is used, which may differ from the one in the command.
    const int employee = clock_in->codigo;
    Mesa* table = FindMesa(command.table);
    if (!table) {
        replies.Tell(String::Format(Translate("Tbl %3d does notexist.\aCOM"), command.table).CStr(), true);
        return;
    }
    if (!FindEmployee(employee)) {
        replies.Tell(Text("    Unknown         employee\aCOM").CStr(), true);
        return;
    }
    // Consumption tables need their own right. An employee who may not use any of them must also
    // have a table of their own, numbered from consumption_base plus the employee's code.
    if (table->employee_consumption) {
        Mesa* own = FindMesa(Mesa::consumption_base + employee);
        const bool anywhere = EmployeeMayDo(employee, kOpConsumeOnAnyTable);
        if (!EmployeeMayDo(employee, kOpSelfConsumption) || (!anywhere && !own)) {
            replies.Tell(Text("Cannot request  self consumption\aCOM").CStr(), true);
            return;
        }
        // Only cancelling or listing, exchanging and requesting are open to consumption tables;
        // billing, discounts and transfers are not.
        if (command.type != 'A' && command.type != 'E' && command.type != 'P') {
            replies.Tell(Text("Consump. table: Only requests.\aCOM").CStr(), true);
            return;
        }
        // Whatever consumption table was keyed, such an employee is led to their own.
        if (!anywhere) table = own;
    }
    // Taken from the table and not from the command, because the table may just have been
    // replaced.
    const int number = table->state.table_number;
    if (table->state.is_open && table->header.opening_emp != employee &&
        !EmployeeMayDo(employee, kOpServeOthersTables)) {
        replies.Tell(String::Format(Translate("Tbl %3d occupiedby employee %d\aCOM"), number,
                                    table->header.opening_emp)
                         .CStr(),
                     true);
        return;
    }
    if (!table->MayAccess(employee)) {
        replies.Tell(String::Format(Translate("Cannot access   table %d.\aCOM"), number).CStr(), true);
        return;
    }
    // These three have nothing to do without items and end silently. An empty exchange goes on,
    // because a list edited down to nothing cancels all that was listed.
    if (items.empty() && (command.type == 'P' || command.type == 'T' || command.type == 'G')) return;
    switch (command.type) {
        case 'A':
            // A single item with code 0 is the query for the table's list and not a cancellation;
            // it also stores the snapshot that a later 'E' needs.
            if (items.size() == 1 && items.front().code == 0)
                SendRadioTableState(*table, command, replies);
            else
                RadioCancel(*table, command, items, employee, replies);
            break;
        case 'C':
            RadioBill(*table, command, employee, replies);
            break;
        case 'D':
            RadioDiscount(*table, command, employee, replies);
            break;
        case 'E':
            RadioExchange(*table, command, items, employee, replies);
            break;
        case 'G':
            RadioPartialBill(*table, command, items, employee, replies);
            break;
        case 'P':
            (void)RadioRequest(*table, command, items, employee, replies.tell);
            break;
        case 'S':
            if (RadioMayBill(*table, employee, replies.tell))
                RadioSubtotal(*table, command, employee, replies);
            break;
        case 'T':
            RadioTransfer(*table, command, items, employee, replies);
            break;
        // An unknown letter is ignored without an answer, though the checks above may already have
        // sent a refusal.
        default:
            break;
    }
}
