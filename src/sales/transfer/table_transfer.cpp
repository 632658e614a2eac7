#include "sales/transfer/table_transfer.h"

#include <cmath>

#include "data/access/access_checks.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/site/site_lookups.h"
#include "data/tables/table.h"
#include "foundation/settings/terminal_identity.h"
#include "foundation/translation/translate.h"
#include "sales/auxdocs/aux_documents.h"
#include "sales/moves/line_moves.h"
#include "sales/payment/payment_set.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr double kZero = 1e-6;
constexpr int kOpTransfer = 302;
constexpr int kOpTransferBlockedTable = 322;
constexpr int kReasonNeededArea = 54;
// orvtexcl values of the rules read here.
constexpr int kBlacklisted = 3;
constexpr int kOperationEntity = 3;
constexpr int kTableEntity = 4;

bool PrintsTransferTickets() { return GetParamInt("PRTRAN", 0) != 0; }

bool AnyTransferFromExclusion() {
    const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    if (!exclusions) return false;
    for (int i = 0; i < exclusions->Count(); ++i) {
        const auto record = exclusions->GetAt<ExclusionRecord>(i);
        if (record && record->entity == static_cast<int>(ExcludedOperation::TransferFrom) &&
            record->entity_type == kOperationEntity)
            return true;
    }
    return false;
}

}  // namespace

bool MayTransferFromTable(const Mesa& table, int employee) {
    return !IsOperationExcluded(ExcludedOperation::TransferFrom, table.state.local_code, ThisTerminal.number,
                                employee) ||
           EmployeeMayDo(employee, static_cast<int>(Operation::TransferDespiteExclusion));
}

bool MayStartTransfer(const Mesa& table, const EmployeeRecord& employee) {
    return AccessLevelAllows(employee.category, kOpTransfer) &&
           !IsOperationExcluded(ExcludedOperation::Transfer, table.state.local_code, ThisTerminal.number,
                                employee.code) &&
           MayTransferFromTable(table, employee.code);
}

bool TransferNeedsReason(const Mesa& table) {
    return GetAreaParam(table.state.local_code, kReasonNeededArea, 0) != 0 || PrintsTransferTickets() ||
           AnyTransferFromExclusion();
}

DestinationCheck CheckTransferDestination(const Mesa& table, const Mesa* destination,
                                          const EmployeeRecord& employee) {
    if (!destination || IsOperationExcluded(ExcludedOperation::Transfer, destination->state.local_code,
                                            ThisTerminal.number, employee.code))
        return DestinationCheck::InvalidTable;
    if (destination->State() == TableState::SubtotalPrinted &&
        !EmployeeMayDo(employee.code, kOpTransferBlockedTable))
        return DestinationCheck::Blocked;
    const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    if (exclusions &&
        exclusions->Exists({0, kBlacklisted, destination->state.table_number, kTableEntity, 0, 0}))
        return DestinationCheck::Blacklisted;
    if (destination == &table) return DestinationCheck::SameTable;
    return DestinationCheck::Ready;
}

void ShowDestinationRefusal(DestinationCheck check) {
    switch (check) {
        case DestinationCheck::InvalidTable:
            (void)ErrorBox(ErrorType::Internal, Translate("Invalid table"));
            break;
        case DestinationCheck::Blocked:
            (void)ErrorBox(ErrorType::Access, Translate("This table is blocked."));
            break;
        case DestinationCheck::Blacklisted:
            (void)ErrorBox(ErrorType::Internal, Translate("This table is marked in the blacklist."));
            break;
        case DestinationCheck::Ready:
        case DestinationCheck::SameTable:
            break;
    }
}

TableTransfer::TableTransfer(Mesa& table, Mesa& destination, bool reason_mode)
    : table_(table),
      destination_(destination),
      reason_mode_(reason_mode),
      left_(table.state.table_number, table.state.local_code, true),
      right_(destination.state.table_number, destination.state.local_code, true) {}

bool TableTransfer::Lock() {
    // Always the table first, then the destination: two terminals transferring between the same
    // two tables in opposite directions cannot each hold one and wait for the other.
    table_lock_.emplace(table_);
    if (!*table_lock_) {
        table_lock_.reset();
        return false;
    }
    destination_lock_.emplace(destination_);
    if (!*destination_lock_) {
        destination_lock_.reset();
        table_lock_.reset();
        return false;
    }
    // The copies are made only now: the waits for the locks may have applied newer images.
    left_.CopyFrom(table_);
    if (reason_mode_) {
        right_.header = destination_.header;
        right_.state = destination_.state;
    } else {
        right_.CopyFrom(destination_);
    }
    left_had_lines_ = !table_.lines.IsEmpty();
    right_had_lines_ = !destination_.lines.IsEmpty();
    return true;
}

bool TableTransfer::Changed() const {
    if (reason_mode_) return !right_.lines.IsEmpty();
    return !(!left_had_lines_ && left_.lines.IsEmpty()) && !(!right_had_lines_ && right_.lines.IsEmpty());
}

void TableTransfer::OpenReceivingSides(int employee) {
    // Opening draws the document's process from the master, a wait: it comes before anything is
    // written.
    if (!left_had_lines_ && !left_.lines.IsEmpty()) {
        left_.Open(employee, 0, 0);
        left_.SetGivenName(right_.given_name);
    }
    if (!right_had_lines_ && !right_.lines.IsEmpty()) {
        right_.Open(employee, 0, 0);
        right_.SetGivenName(left_.given_name);
    }
}

void TableTransfer::SharePersons() {
    const int persons = left_.header.persons + right_.header.persons;
    if (persons == 0) return;
    const double left_total = left_.state.is_open ? left_.header.total : 0;
    const double right_total = right_.state.is_open ? right_.header.total : 0;
    const double per_person = (left_total + right_total) / persons;
    const int left_persons =
        std::fabs(per_person) > kZero ? static_cast<int>(std::lround(left_total / per_person)) : 0;
    left_.header.persons = left_persons;
    right_.header.persons = persons - left_persons;
}

void TableTransfer::CloseEmptiedSide(Mesa& table, int employee, int origin) {
    PaymentSet payments;
    payments.employee = employee;
    payments.origin = origin;
    // A sent close is written by the master's registration; a refused one leaves the table open
    // and empty, as it was saved.
    (void)table.CloseDocument(payments, kCashMethod, false);
}

void TableTransfer::Confirm(const EmployeeRecord& employee, std::string_view reason, int reason_code) {
    const int origin = FindOrigin(OriginKind::Terminal, ThisTerminal.number);

    // Everything that waits comes first: the document's number, the processes of tables opened.
    std::optional<AuxDocument> document;
    Mesa moved(destination_.state.table_number, destination_.state.local_code, true);
    if (reason_mode_) {
        document = PrepareAuxDocument(table_, AuxDocType::Transfer, employee.code, origin, right_.lines,
                                      &right_, reason, reason_code);
        moved.CopyFrom(right_);
        OrderLineList arriving(right_.lines);
        right_.CopyFrom(destination_);
        right_.lines.AppendAllMerging(arriving, TransferMergeOptions());
    }
    OpenReceivingSides(employee.code);
    for (Mesa* side : {&left_, &right_}) {
        side->NumberPendingLines();
        side->RecalcTotal();
    }
    SharePersons();
    const bool left_emptied = left_had_lines_ && left_.lines.IsEmpty();
    const bool right_emptied = right_had_lines_ && right_.lines.IsEmpty();

    // One transaction: the lines leave one table and arrive on the other together.
    table_.CopyFrom(left_);
    destination_.CopyFrom(right_);
    BeginTransaction();
    if (document) WriteAuxDocument(*document);
    table_.Save(true);
    destination_.Save(true);
    EndTransaction();
    table_.AwaitMasterCopy();

    if (document && PrintsTransferTickets())
        SendTransferTickets(table_, moved, employee.code, origin, reason, reason_code);
    // The close of a table that lost its last lines registers it as done; it goes after the
    // lines are safely on the other table, so that a crash between cannot close a table that
    // still holds them on file.
    if (left_emptied) CloseEmptiedSide(table_, employee.code, origin);
    if (right_emptied) CloseEmptiedSide(destination_, employee.code, origin);
    // Written above (or by the master's registration); the locks are only released.
    destination_lock_.reset();
    table_lock_.reset();
}
