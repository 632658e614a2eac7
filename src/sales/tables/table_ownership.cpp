#include "sales/tables/table_ownership.h"

#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "sales/tables/table_list.h"

namespace {

// mloc_aut2: the local's tables are opened automatically for their employee.
constexpr int32_t kAutomaticOpening = 0x4;

bool HasAutomaticEmployee(int holder) {
    const Table* params = ParamTable();
    return params && params->ExistsWhere({{"codigo", holder}, {"tipo", "EMPAUT"}});
}

bool HasLineOf(const OrderLineList& lines, int employee) {
    for (int i = 0; i < lines.Count(); ++i)
        if (lines.At(i).IsByEmployee(employee)) return true;
    return false;
}

}  // namespace

bool EmployeeOwnsOpenTables(int employee) {
    const bool automatic_openings = GetParamInt("AUTFOR", 0) != 0;
    const bool lines_belong_to_orderer = GetParamInt("TVAPRM", 0) == 0;
    for (int i = 0; i < TableCount(); ++i) {
        const Mesa* mesa = TableAt(i);
        if (!mesa || !mesa->state.is_open || mesa->employee_consumption) continue;
        const int holder = mesa->header.opening_emp;
        if (automatic_openings && (mesa->LocalAutoFlags2() & kAutomaticOpening) &&
            HasAutomaticEmployee(holder))
            continue;
        if (holder == employee) return true;
        if (lines_belong_to_orderer &&
            (HasLineOf(mesa->lines, employee) || HasLineOf(mesa->pending_lines, employee)))
            return true;
    }
    return false;
}
