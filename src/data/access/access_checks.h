#pragma once
// Access checks: every operation an employee may or may not perform has an operation code, each
// employee an access level, and the access table says per level and operation whether it is
// allowed. A missing record allows, except for the operations that must be granted explicitly.
// Missing tables or records are never errors.
#include <span>
#include <string_view>

// Operation codes that the data layer itself names; the full list belongs to the access-level
// editor.
enum class Operation : int {
    ToolbarButton1 = 100,            // operations 100, 200, ... 700 are the toolbar buttons 1 to 7
    TransferDespiteExclusion = 326,  // transfer from a table where exclusions bar it; denied unless granted
    SeeLogs = 425,                   // the working employee's lines are logged
    ConsultOtherDays = 528,          // the registers and archives of past days
    CreateCreditNote = 530,          // denied unless granted
};

// The maintenance-mode flag: set by the Maintenance menu and by this terminal's parameter "MANUTC";
// it lasts until the menu clears it or the parameters are applied again.
bool InMaintenanceMode();
void SetMaintenanceMode(bool on);

// In maintenance mode with the general parameter "MNTTOT" set every check passes (except those
// that ignore maintenance mode).
bool MaintenanceAllowsAll();

// Whether the level may do the operation: maintenance override, else the access table's allow
// field, else true except for operations 326 and 530.
bool AccessLevelAllows(int level, int operation);
// The same rule without the maintenance override, on the access table's working copy: while an
// edit is open, the records as the editor has changed them so far. The access-level editor uses it.
bool AccessLevelAllowsInEdit(int level, int operation);
// The same rule without the maintenance override on the stored table. The employee editor uses it.
bool AccessLevelAllowsStored(int level, int operation);
// Whether the employee may do the operation: maintenance override; for the anonymous employee 0
// and an operation 100, 200 .. 700, bit 0 of that toolbar option; else false for a missing
// employee and the rule of its level otherwise.
bool EmployeeMayDo(int employee, int operation);
// Whether the level may see the report (table orvtrepaccs, working copy): true without a record.
bool AccessLevelAllowsItem(int level, std::string_view report_file);
// The access level of the employee; 0 when the employee is missing.
int GetEmployeeAccessLevel(int employee);

// The operations of the access-level editor in display order; the editor's module connects them.
// LevelHasMoreRights walks this list.
void SetAccessOperationList(std::span<const int> operations);
// True when some operation of the list is allowed for level b and denied for level a.
bool LevelHasMoreRights(int a, int b);
// False for a missing employee, else LevelHasMoreRights(the employee's level, level).
bool LevelExceedsEmployee(int employee, int level);
// False when the exclusion table bars the employee at the terminal.
bool EmployeeAllowedOnTerminal(int employee, int terminal);

// Connects the log's permission check to EmployeeMayDo(current employee, SeeLogs).
void ConnectLogPermission();
