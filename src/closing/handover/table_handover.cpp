#include "closing/handover/table_handover.h"

#include "cashday/cashiers/cashiers.h"
#include "data/catalogue/cash_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/text/string.h"
#include "foundation/translation/translate.h"
#include "sales/tables/table_list.h"
#include "ui/components/list_box.h"
#include "ui/dialogs/message_boxes.h"

namespace {

constexpr double kMoneyEpsilon = 1e-6;
constexpr int kTableItemKind = 15;

bool LinesBelongToOrderer() { return GetParamInt("TVAPRM", 0) == 0; }

bool IsListed(const Mesa* mesa) { return mesa && mesa->state.is_open && !mesa->employee_consumption; }

bool HasLineOf(const OrderLineList& lines, int employee) {
    for (int i = 0; i < lines.Count(); ++i)
        if (lines.At(i).IsByEmployee(employee)) return true;
    return false;
}

double ValueOfLinesOf(const OrderLineList& lines, int employee) {
    double sum = 0;
    for (int i = 0; i < lines.Count(); ++i)
        if (lines.At(i).IsByEmployee(employee)) sum += lines.At(i).NetValue();
    return sum;
}

// The session the employee's current clock-in opened, 0 when he is not clocked in or it is missing.
int CurrentSessionNumber(int employee) {
    const Table* current = Table::Lookup(CurSessionRecord::kTableName);
    const auto clock_in = current ? current->GetByCode<CurSessionRecord>(employee) : std::nullopt;
    if (!clock_in || clock_in->numero == 0) return 0;
    const Table* day = Table::Lookup(SessionRecord::kTableName);
    const auto opening = day ? day->GetWhere<SessionRecord>({{"shift_number", int{clock_in->numero}},
                                                             {"operation_type", int{kClockIn}},
                                                             {"employee_code", employee}})
                             : std::nullopt;
    return opening ? opening->abs_number : 0;
}

// Takes the table's lock; false, after telling the user, when another terminal has it.
bool TakeLock(Mesa& mesa) {
    if (mesa.RetryLockWhileShort() == TableLockResult::Held) return true;
    const String text = String::Format(
        Translate("Cannot transfer table %d. Table is in use by another terminal."), mesa.state.table_number);
    (void)ErrorBox(ErrorType::Share, text.CStr());
    return false;
}

}  // namespace

void ListEmployeeTables(ListBox& list, int employee) {
    const bool by_lines = LinesBelongToOrderer();
    for (int i = 0; i < TableCount(); ++i) {
        const Mesa* mesa = TableAt(i);
        if (!IsListed(mesa)) continue;
        const int number = mesa->state.table_number;
        const double total = mesa->header.total;
        String text = String::Format("%d", number);
        if (by_lines) {
            const bool holds = mesa->header.opening_emp == employee;
            if (!holds && !HasLineOf(mesa->lines, employee) && !HasLineOf(mesa->pending_lines, employee))
                continue;
            const double sum = ValueOfLinesOf(mesa->lines, employee);
            if (total > kMoneyEpsilon && total > sum)
                text = String::Format("%d (%.0f%%)", number, sum * 100 / total);
        } else if (mesa->header.opening_emp != employee) {
            continue;
        }
        list.Add(text.CStr(), total, number * 16 + kTableItemKind, 0);
    }
}

namespace {

bool OwesHandOver(const Mesa& mesa, int employee, bool by_lines) {
    if (mesa.header.opening_emp == employee) return true;
    return by_lines && (HasLineOf(mesa.lines, employee) || HasLineOf(mesa.pending_lines, employee));
}

}  // namespace

double HandOverTable(int from_employee, int to_employee, int table_number) {
    Mesa* mesa = FindMesa(table_number);
    if (!IsListed(mesa)) return 0;
    const bool by_lines = LinesBelongToOrderer();
    if (!OwesHandOver(*mesa, from_employee, by_lines))
        return by_lines ? 0 : ValueOfLinesOf(mesa->lines, from_employee);

    // Waiting for the lock may let a newer image of this very table in: look at it again once held.
    if (!TakeLock(*mesa)) return 0;
    if (!IsListed(mesa) || !OwesHandOver(*mesa, from_employee, by_lines)) {
        mesa->Unlock(false);
        return 0;
    }
    // The holder passes in both modes: a leaving employee who still held the table could not clock out.
    if (mesa->header.opening_emp == from_employee) mesa->header.opening_emp = to_employee;

    const double value = ValueOfLinesOf(mesa->lines, from_employee);
    if (by_lines) {
        const int session = CurrentSessionNumber(to_employee);
        for (OrderLineList* lines : {&mesa->lines, &mesa->pending_lines})
            for (int i = 0; i < lines->Count(); ++i)
                if (lines->At(i).IsByEmployee(from_employee))
                    lines->At(i).HandOver(from_employee, to_employee, session);
    }
    mesa->Unlock(true);
    return value;
}

void HandOverAllTables(int from_employee, int to_employee) {
    for (int i = 0; i < TableCount(); ++i)
        if (const Mesa* mesa = TableAt(i))
            (void)HandOverTable(from_employee, to_employee, mesa->state.table_number);
}
