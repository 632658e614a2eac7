#include "closing/drawer/employee_drawer.h"

#include <optional>

#include "cashday/cashiers/cashiers.h"
#include "cashday/movements/cash_movements.h"
#include "data/catalogue/cash_records.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"

namespace {

std::optional<int> CashierWithDrawer(int drawer) {
    const Table* cashiers = Table::Lookup(CashierDefRecord::kTableName);
    if (!cashiers) return std::nullopt;
    for (int i = 0; i < cashiers->Count(); ++i) {
        const auto cashier = cashiers->GetAt<CashierDefRecord>(i);
        if (cashier && cashier->gaveta == drawer) return cashier->codigo;
    }
    return std::nullopt;
}

}  // namespace

void OpenEmployeeDrawer(int employee) {
    const int drawer = GetTerminalParamInt("GAVETA", 0);
    if (drawer == 0) return;
    const std::optional<int> cashier = CashierWithDrawer(drawer);
    if (employee > 0 && cashier) {
        SessionRecord operation;
        operation.cashier_code = *cashier;
        operation.operation_type = kDrawerOpened;
        operation.employee_code = employee;
        (void)RegisterSessionOperation(operation);
    }
    OpenCashierDrawer(cashier.value_or(0), drawer, employee, false);
}
