/*
 * Finds the closed cashiers and the absent employees marked for automatic opening, then opens the
 * cashiers and clocks the employees in. Cashiers come first, and the employee list is built only
 * after their group has been handled. Each group passes its own countdown unless the parameter
 * that skips it is set, so cancelling the cashiers does not cancel the employees. A refusal of one
 * cashier or employee leaves the rest of the group to be tried.
 */
#include "closing/automatic/automatic_openings.h"

#include <climits>
#include <cstdlib>
#include <string>

#include "cashday/cashiers/cashiers.h"
#include "cashday/sessions/clock_in.h"
#include "closing/screens/automatic_countdown.h"
#include "data/catalogue/employee_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/log/log.h"
#include "foundation/settings/terminal_identity.h"

namespace {

constexpr int kHighestAutomaticCashier = 98;

// The value of a per-cashier or per-employee parameter record; nullopt when there is none.
std::optional<int> RecordValue(std::string_view code, int record) {
    // INT_MIN as the fallback stands for a missing record. The mark itself is the value 0, so a
    // fallback of 0 would make everyone without a record look marked.
    const int value = GetTerminalParamInt(code, INT_MIN, record);
    return value == INT_MIN ? std::nullopt : std::optional<int>(value);
}

// An empty optional never equals 0, so a missing record is not a mark.
bool MarkedForOpening(std::string_view code, int record) { return RecordValue(code, record) == 0; }

std::vector<std::string> CashierNames(const std::vector<int>& cashiers) {
    std::vector<std::string> names;
    for (int cashier : cashiers)
        if (const auto record = FindCashier(cashier)) names.emplace_back(record->dscr);
    return names;
}

std::vector<std::string> EmployeeNames(const std::vector<int>& employees) {
    std::vector<std::string> names;
    const Table* table = Table::Lookup(EmployeeRecord::kTableName);
    // A code without a record adds no name, so the list shown may be shorter than the list of
    // codes that is acted on.
    for (int employee : employees)
        if (const auto record = table ? table->GetByCode<EmployeeRecord>(employee) : std::nullopt)
            names.emplace_back(record->name);
    return names;
}

// Without "AUTFOR" the user may stop a group during its countdown.
bool MayOpen(OpeningKind kind, const std::vector<std::string>& names, bool without_countdown) {
    // The left side is tested first: when it is true, the countdown is not shown at all.
    return without_countdown || AutomaticOpeningCountdown(kind, names) == CountdownAnswer::GoAhead;
}

int ClockInCashier(int employee) {
    // A missing record gives 1, and so does a stored 0 or negative number; a stored 4 gives 4.
    const int cashier = RecordValue("CXDEMP", employee).value_or(1);
    return cashier > 0 ? cashier : 1;
}

}  // namespace

std::vector<int> CashiersToOpen() {
    std::vector<int> cashiers;
    for (int cashier = 1; cashier <= kHighestAutomaticCashier; ++cashier) {
        if (!MarkedForOpening("GCXAUT", cashier)) continue;
        const auto record = FindCashier(cashier);
        // A marked number with no cashier on file is passed over, as is a cashier already open.
        if (record && record->aberta != 1) cashiers.push_back(cashier);
    }
    return cashiers;
}

std::vector<int> EmployeesToClockIn() {
    std::vector<int> employees;
    const Table* table = Table::Lookup(EmployeeRecord::kTableName);
    if (!table) return employees;
    for (int i = 0; i < table->Count(); ++i) {
        const auto record = table->GetAt<EmployeeRecord>(i);
        if (!record || record->deleted || !MarkedForOpening("EMPAUT", record->code)) continue;
        if (!EmployeeClockedIn(record->code)) employees.push_back(record->code);
    }
    return employees;
}

void AutomaticOpenings() {
    if (!ThisTerminal.IsMaster()) return;
    const bool without_countdown = GetParamInt("AUTFOR", 0) != 0;

    const std::vector<int> cashiers = CashiersToOpen();
    if (!cashiers.empty() && MayOpen(OpeningKind::Cashiers, CashierNames(cashiers), without_countdown)) {
        for (int cashier : cashiers)
            if (OpenCashier(0, cashier, NextCashierShift(cashier), std::nullopt) == CashierOpening::Opened)
                Log(LogCategory::Flow, 2, "cashier %d opened automatically", cashier);
    }

    const std::vector<int> employees = EmployeesToClockIn();
    if (employees.empty() || !MayOpen(OpeningKind::Sessions, EmployeeNames(employees), without_countdown))
        return;
    // The purse setting and amount are read once and are the same for each employee of the group.
    const bool purse = GetParamInt("GBOLSA", 0) != 0;
    const double purse_amount = std::strtod(GetParamText("GFMBOL").CStr(), nullptr);
    // The purse movements are booked for the employee working at this terminal, without his dialog.
    for (int employee : employees) {
        // Anyone not clocked in gets neither the log line nor the slip, and the loop goes on with
        // the next employee.
        if (ClockIn(employee, ClockInCashier(employee), purse, purse_amount, 0, false, true) !=
            ClockInResult::ClockedIn)
            continue;
        Log(LogCategory::Flow, 2, "employee %d clocked in automatically", employee);
        PrintClockInSlip(employee);
    }
}
