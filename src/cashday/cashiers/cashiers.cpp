#include "cashday/cashiers/cashiers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cashday/common/cashday_links.h"
#include "cashday/common/record_text.h"
#include "cashday/day/working_days.h"
#include "cashday/movements/cash_movements.h"
#include "data/access/access_checks.h"
#include "data/catalogue/employee_records.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/templates/field_codes.h"
#include "foundation/messages/message_queue.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"
#include "ui/components/list_box.h"

namespace {

constexpr double kMoneyEpsilon = 1e-6;
constexpr int kHighestShift = 9;
constexpr int kLastShiftNumber = 99;

Table* Cashiers() { return Table::Lookup(CashierDefRecord::kTableName); }
Table* Sessions() { return Table::Lookup(SessionRecord::kTableName); }

bool ShiftOpenedToday(int cashier, int shift) {
    const Table* sessions = Sessions();
    return sessions &&
           sessions->ExistsWhere(
               {{"cashier_code", cashier}, {"shift_number", shift}, {"operation_type", int{kCashierOpened}}});
}

std::optional<EmployeeRecord> FindEmployee(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
}

}  // namespace

std::optional<CashierDefRecord> FindCashier(int cashier) {
    const Table* cashiers = Cashiers();
    return cashiers ? cashiers->GetByCode<CashierDefRecord>(cashier) : std::nullopt;
}

int FixedCashier() { return GetTerminalParamInt("CXFIXA", 0); }

bool FillCashierList(ListBox& list, bool closed_ones, bool ignore_fixed) {
    const int only = (!ignore_fixed && GetTerminalParamInt("CXFXAL", 0) != 0) ? FixedCashier() : 0;
    int added = 0;
    if (const Table* cashiers = Cashiers()) {
        for (int i = 0; i < cashiers->Count(); ++i) {
            const auto cashier = cashiers->GetAt<CashierDefRecord>(i);
            if (!cashier || (cashier->aberta == 1) == closed_ones) continue;
            if (only != 0 && cashier->codigo != only) continue;
            list.AddItem(cashier->dscr, CashierItemCode(cashier->codigo), 0);
            ++added;
        }
    }
    if (added > 0) return true;
    ReportCashError(ErrorType::Database, Translate(closed_ones ? "No closed cashier." : "No open cashier."));
    return false;
}

bool TerminalCashierClosed() {
    const int fixed = FixedCashier();
    if (fixed == 0) return false;
    const auto cashier = FindCashier(fixed);
    if (cashier && cashier->aberta == 1) return false;
    ReportCashError(ErrorType::Access, Translate("This terminal has a closed cashier."));
    return true;
}

bool NoCashierOpen() {
    const Table* cashiers = Cashiers();
    return !cashiers || !cashiers->ExistsWhere({{"aberta", 1}});
}

int CashierForSale(int employee, int terminal) {
    if (terminal != 0) {
        if (const int fixed = GetTerminalParamInt("CXFIXA", 0, terminal)) return fixed;
    }
    const Table* sessions = Table::Lookup(CurSessionRecord::kTableName);
    const auto session = sessions ? sessions->GetByCode<CurSessionRecord>(employee) : std::nullopt;
    return session && session->numero != 0 ? session->caixa : 0;
}

CashierUse CheckCashierUser(int employee, int cashier, bool show_message) {
    const auto record = FindCashier(cashier);
    if (!record || record->single_user == 0 || record->aberta == 0) return CashierUse::Allowed;
    const Table* sessions = Sessions();
    const auto opening = sessions
                             ? sessions->GetWhere<SessionRecord>({{"cashier_code", cashier},
                                                                  {"shift_number", record->turno},
                                                                  {"operation_type", int{kCashierOpened}}})
                             : std::nullopt;
    if (!opening || opening->employee_code == employee) return CashierUse::Allowed;
    if (EmployeeMayDo(employee, kUseReservedCashier)) return CashierUse::Allowed;
    if (show_message) {
        const auto opener = FindEmployee(opening->employee_code);
        const String text = String::Format("%s%s", Translate("This cashier was assigned to user: "),
                                           opener ? opener->internal_name : "");
        ReportCashError(ErrorType::Access, text.CStr());
    }
    return CashierUse::Refused;
}

double TransportFund(int cashier, MethodAmounts* per_method) {
    const Table* funds = Table::Lookup(CashierTransportRecord::kTableName);
    if (!funds) return 0.0;
    double total = 0.0;
    for (int i = 0; i < funds->Count(); ++i) {
        const auto fund = funds->GetAt<CashierTransportRecord>(i);
        if (!fund || fund->code != cashier || std::fabs(fund->value) <= kMoneyEpsilon) continue;
        if (per_method)
            (*per_method)[static_cast<size_t>(((fund->pay_method % 100) + 100) % 100)] = fund->value;
        total += fund->value;
    }
    return total;
}

int NextCashierShift(int cashier) {
    for (int shift = 1; shift < kLastShiftNumber; ++shift)
        if (!ShiftOpenedToday(cashier, shift)) return shift;
    return kLastShiftNumber;
}

bool RegisterSessionOperation(SessionRecord record) {
    if (!FindCashier(record.cashier_code)) {
        QueueError(ErrorType::Internal, Translate("Cannot do a register into a closed cashier."));
        return false;
    }
    RefreshPrintDateTime();
    // Session operations take a number of their own: the counter moves on for each.
    record.abs_number = CashLinks().next_counter(kSessionCounter, 1);
    record.session_date = CurrentBusinessDay();
    SetFixedText(record.session_hour, CurrentHourText().View());
    Table* sessions = Sessions();
    if (!sessions) return false;
    if (sessions->Insert(&record) != EditResult::Done) return false;
    (void)sessions->Save();
    return true;
}

CashierOpening OpenCashier(int employee, int cashier, int shift, std::optional<double> fund) {
    // The first opening of the day warns about a clock that disagrees; it does not stop.
    if (NoCashierOpen()) (void)ConfirmCashierDate(0, 0);

    auto record = FindCashier(cashier);
    if (!record) return CashierOpening::UnknownCashier;
    if (record->aberta == 1) {
        // Opening again would book a second fund and shift into a till that holds the first.
        ReportCashError(ErrorType::Database, Translate("Cashier is already open"));
        return CashierOpening::AlreadyOpen;
    }
    shift = std::clamp(shift, 1, kHighestShift);
    if (shift < NextCashierShift(cashier)) {
        ReportCashError(ErrorType::Database, Translate("Cashier was opened today on superior shift."));
        return CashierOpening::ShiftUsed;
    }

    MethodAmounts amounts{};
    if (fund) {
        amounts[kCashMethod] = *fund;
    } else if (const auto person = FindEmployee(employee);
               person && std::fabs(person->cashierfund) > kMoneyEpsilon) {
        amounts[kCashMethod] = person->cashierfund;
    } else {
        (void)TransportFund(cashier, &amounts);
    }

    BeginTransaction();
    record->aberta = 1;
    record->turno = shift;
    SetFixedText(record->reserved, "");
    if (Table* cashiers = Cashiers()) {
        (void)cashiers->Update(&*record);
        (void)cashiers->Save();
    }
    SessionRecord opening;
    opening.cashier_code = cashier;
    opening.shift_number = shift;
    opening.operation_type = kCashierOpened;
    opening.employee_code = employee;
    (void)RegisterSessionOperation(opening);
    for (int method = 0; method < static_cast<int>(amounts.size()); ++method) {
        const double amount = amounts[static_cast<size_t>(method)];
        if (std::fabs(amount) <= kMoneyEpsilon) continue;
        CashMovement movement;
        movement.doc_type = kTillReceipt;
        movement.debt_entity_type = kCashierEndpoint;
        movement.debt_entity_number = cashier;
        movement.credit_entity_type = kHouseEndpoint;
        movement.credit_entity_number = kTransportAccount;
        movement.pay_method = method;
        movement.cashier_value = amount;
        SetFixedText(movement.description, TranslateFormat("Transf.to cashier %d\aLEN 18", cashier).View());
        (void)RegisterCashMovement(movement, false, nullptr, employee, false);
    }
    EndTransaction();
    return CashierOpening::Opened;
}
