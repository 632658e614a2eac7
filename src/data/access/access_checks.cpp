/*
 * Answers access questions from the employee, access right, report access and exclusion tables.
 * Employee checks find the level in the employee's record and pass it to the level checks, which
 * meet in one rule. The variants differ in whether maintenance mode overrides that rule and
 * whether the stored table or its working copy is read.
 */
#include "data/access/access_checks.h"

#include <vector>

#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "data/params/applied_parameters.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "foundation/log/log.h"

namespace {

std::vector<int>& OperationList() {
    static std::vector<int> operations;
    return operations;
}

bool DeniedWithoutRecord(int operation) {
    return operation == static_cast<int>(Operation::TransferDespiteExclusion) ||
           operation == static_cast<int>(Operation::CreateCreditNote);
}

// A record decides in either direction; the default applies only without one. So operation 425
// with no record is allowed and 530 with no record is denied, also when the whole table is
// missing.
bool RuleOf(const Table* table, int level, int operation) {
    if (table) {
        if (const auto right = table->Get<AccessRightRecord>({level, operation})) return right->allow != 0;
    }
    return !DeniedWithoutRecord(operation);
}

const Table* AccessTable() { return Table::Lookup(AccessRightRecord::kTableName); }

// The working copy of an access table while its editor has an edit open, else the table.
const Table* WorkingCopy(Table* table) { return table ? &table->Working() : nullptr; }

std::optional<EmployeeRecord> FindEmployee(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
}

}  // namespace

bool InMaintenanceMode() { return CurrentParameters().maintenance_mode; }
void SetMaintenanceMode(bool on) { CurrentParameters().maintenance_mode = on; }

bool MaintenanceAllowsAll() { return InMaintenanceMode() && GetParamInt("MNTTOT", 0) != 0; }

bool AccessLevelAllows(int level, int operation) {
    if (MaintenanceAllowsAll()) return true;
    return RuleOf(AccessTable(), level, operation);
}

bool AccessLevelAllowsInEdit(int level, int operation) {
    return RuleOf(WorkingCopy(Table::Lookup(AccessRightRecord::kTableName)), level, operation);
}

bool AccessLevelAllowsStored(int level, int operation) { return RuleOf(AccessTable(), level, operation); }

bool EmployeeMayDo(int employee, int operation) {
    if (MaintenanceAllowsAll()) return true;
    // Employee 0 has toolbar rights without a record: operation 300 reads bit 0 of toolbar option
    // 3. His other operations, such as 425 or 800, fall through to the record lookup.
    if (employee == 0 && operation % 100 == 0 && operation >= 100 && operation <= 700)
        return (GetToolbarOption(operation / 100) & 1) != 0;
    const auto record = FindEmployee(employee);
    return record && AccessLevelAllows(record->category, operation);
}

// Maintenance mode is not consulted here, so a stored denial holds in it too.
bool AccessLevelAllowsItem(int level, std::string_view report_file) {
    const Table* table = WorkingCopy(Table::Lookup(ReportAccessRecord::kTableName));
    if (!table) return true;
    const auto record = table->Get<ReportAccessRecord>({level, report_file});
    return !record || record->allow != 0;
}

int GetEmployeeAccessLevel(int employee) {
    const auto record = FindEmployee(employee);
    return record ? record->category : 0;
}

void SetAccessOperationList(std::span<const int> operations) {
    OperationList().assign(operations.begin(), operations.end());
}

// One such operation is enough, even if a has many rights that b lacks. An empty list gives false,
// and so does a maintenance mode that allows everything, since a is then denied nothing.
bool LevelHasMoreRights(int a, int b) {
    for (int operation : OperationList())
        if (AccessLevelAllows(b, operation) && !AccessLevelAllows(a, operation)) return true;
    return false;
}

bool LevelExceedsEmployee(int employee, int level) {
    const auto record = FindEmployee(employee);
    return record && LevelHasMoreRights(record->category, level);
}

bool EmployeeAllowedOnTerminal(int employee, int terminal) {
    const Table* exclusions = Table::Lookup(ExclusionRecord::kTableName);
    // The existence of the record is the bar; its contents are not read.
    return !exclusions || !exclusions->Exists({terminal, 0, employee, 1, 0, 0});
}

void ConnectLogPermission() {
    // The employee is read at each check, so connecting once is enough when he changes later.
    // While none has been set (-1), logging is allowed.
    SetLogPermissionCheck([] {
        const int employee = CurrentEmployee();
        return employee == -1 || EmployeeMayDo(employee, static_cast<int>(Operation::SeeLogs));
    });
}
