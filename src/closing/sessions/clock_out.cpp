/*
 * Ends an employee's session in two stages: checks that can still refuse, then one transaction
 * that books and clears. Open tables, the clock-in record, beverage credits, the cashier's
 * reservation and the consumption table are looked at first. The transaction then settles the
 * purse, logs the operation, runs the connected reports, clears the record and books the balance.
 * The session is held as a copy, so later steps still know its number and cashier after the stored
 * record is cleared. The slip is built inside the transaction and sent after it.
 */
#include "closing/sessions/clock_out.h"

#include "cashday/cashiers/cashiers.h"
#include "cashday/common/cashday_links.h"
#include "cashday/movements/cash_movements.h"
#include "cashday/sessions/clock_in.h"
#include "data/access/current_employee.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/payment_records.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/tables/table.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/field_codes.h"
#include "foundation/text/fixed_text.h"
#include "foundation/text/string.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "sales/tables/table_list.h"
#include "sales/tables/table_ownership.h"

namespace {

// Sums of doubles can leave a tiny remainder, so an amount within a millionth of zero counts as no
// money.
constexpr double kMoneyEpsilon = 1e-6;

// Created at first use, so the reports can be connected at any point of the start-up.
ClockOutReports& Reports() {
    static ClockOutReports reports;
    return reports;
}

Table* CurrentSessions() { return Table::Lookup(CurSessionRecord::kTableName); }

std::optional<CurSessionRecord> FindSession(int employee) {
    const Table* sessions = CurrentSessions();
    return sessions ? sessions->GetByCode<CurSessionRecord>(employee) : std::nullopt;
}

std::optional<EmployeeRecord> FindEmployee(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
}

std::optional<PaymentMethodRecord> FindMethod(int method) {
    const Table* methods = Table::Lookup(PaymentMethodRecord::kTableName);
    return methods ? methods->GetByCode<PaymentMethodRecord>(method) : std::nullopt;
}

// The employee's name on movements: his internal name, or his code when he is not on file.
String MovementName(int employee, const std::optional<EmployeeRecord>& person) {
    return person ? String(person->internal_name) : String::Format("%d", employee);
}

struct SlipJob {
    PrintJob job;
    int printer = -1;
};

// Reads the stored session, so it has to run before the clock-out clears it: with number 0 it
// returns nothing. The printer is the one of the session's cashier, while an employee who is not
// on file just leaves the name line blank.
std::optional<SlipJob> BuildClockOutSlip(int employee) {
    const auto session = FindSession(employee);
    if (!session || session->numero == 0) return std::nullopt;
    const auto till = FindCashier(session->caixa);
    if (!till) return std::nullopt;
    const auto person = FindEmployee(employee);

    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    const PackedDate today = DayToDate(CurrentDayAndTime().day);
    SlipJob slip;
    slip.printer = till->impr;
    PrintJob& job = slip.job;
    job.AddControl(PrintCode::StartDocument);
    job.AddDoubleCentredLine(Translate("CLOCK-OUT\aLEN C20"));
    job.AddCentredLine(person ? person->name : "");
    const String date = String::Format("%02d/%02d/%04d", today.Day(), today.Month(), today.Year());
    job.AddCentredLine(
        TranslateFormat("Date %s  Time %02d:%02d\aLEN 40", date.CStr(), clock.hours, clock.minutes).View());
    job.AddCentredLine(
        TranslateFormat("Clock-in n.%d cashier %d\aLEN 40", session->numero, session->caixa).View());
    job.AddControl(PrintCode::EndDocument);
    return slip;
}

// The purse goes back into the session's cashier, one movement for each method that holds money.
void SettlePurse(const CurSessionRecord& session, const std::optional<EmployeeRecord>& person, bool quiet,
                 int checked_employee) {
    // Indexed by payment method code and zeroed first, so a method that gets no balance is skipped
    // below.
    MethodAmounts purse{};
    (void)CashierBalance(kPurseEndpoint, session.codigo, &purse);
    const String name = MovementName(session.codigo, person);
    for (size_t method = 0; method < purse.size(); ++method) {
        // Both signs are tested because a purse can be negative: 0.0000001 is skipped, while -5.00
        // is booked as a transfer of -5.00.
        if (purse[method] < kMoneyEpsilon && purse[method] > -kMoneyEpsilon) continue;
        CashMovement movement;
        movement.doc_type = kTillTransfer;
        movement.debt_entity_type = kCashierEndpoint;
        movement.debt_entity_number = session.caixa;
        movement.credit_entity_type = kPurseEndpoint;
        movement.credit_entity_number = session.codigo;
        movement.pay_method = static_cast<int32_t>(method);
        movement.cashier_value = purse[method];
        const auto found = FindMethod(static_cast<int>(method));
        // The method's short name is cut or padded to two characters: "EUR" and the name Anna give
        // "EU Anna".
        const String description = found ? String::Format("%2.2s %s", found->sigla, name.CStr())
                                         : TranslateFormat("Empl. %s\aLEN 18", name.CStr());
        SetFixedText(movement.description, description.View());
        (void)RegisterCashMovement(movement, quiet, nullptr, checked_employee, false);
    }
}

// A session that ended in the red is owed to the house by the employee's account, and the other
// way round.
void SettleEmployeeAccount(const CurSessionRecord& session, const std::optional<EmployeeRecord>& person,
                           double balance, int checked_employee) {
    CashMovement movement;
    // The sign picks the direction and the amount is booked without it. A balance of -12.50
    // becomes a receipt of 12.50 with the cashier on the debit side and the account on the credit
    // side; +12.50 becomes an outgoing with the two sides swapped. Zero takes the first branch.
    if (balance <= 0) {
        movement.doc_type = kTillReceipt;
        movement.debt_entity_type = kCashierEndpoint;
        movement.debt_entity_number = session.caixa;
        movement.credit_entity_type = kEmployeeAccount;
        movement.credit_entity_number = session.codigo;
    } else {
        movement.doc_type = kTillOutgoing;
        movement.debt_entity_type = kEmployeeAccount;
        movement.debt_entity_number = session.codigo;
        movement.credit_entity_type = kCashierEndpoint;
        movement.credit_entity_number = session.caixa;
    }
    movement.pay_method = kCashMethod;
    movement.cashier_value = balance < 0 ? -balance : balance;
    SetFixedText(movement.description,
                 TranslateFormat("Balance %s\aLEN 18", MovementName(session.codigo, person).CStr()).View());
    (void)RegisterCashMovement(movement, false, nullptr, checked_employee, false);
}

bool BeverageCreditsNegative() { return Reports().beverage_credits && Reports().beverage_credits(); }

}  // namespace

void SetClockOutReports(ClockOutReports reports) { Reports() = std::move(reports); }

// Prints whenever a slip can be built; the parameters that suppress the slip at clock-out are not
// consulted here.
void PrintClockOutSlip(int employee) {
    if (auto slip = BuildClockOutSlip(employee)) CashLinks().send_print_job(slip->job, slip->printer);
}

ClockOutResult ClockOut(int employee, bool quiet, int commission, ClockOutMode mode) {
    // The refusals up to the transaction come before any booking, so a new check belongs above it.
    // Returning from inside the transaction would skip its end.
    if (EmployeeOwnsOpenTables(employee)) return ClockOutResult::OpenTables;
    auto session = FindSession(employee);
    if (!session || session->numero == 0) return ClockOutResult::NotClockedIn;

    // The credits are asked for before the mode is tested, so their report is printed in a forced
    // clock-out too, where the answer is then ignored.
    if (BeverageCreditsNegative() && mode != ClockOutMode::Forced) {
        // Only an automatic clock-out with boxes allowed may be confirmed by the operator. An
        // interactive or quiet one is refused outright when a credit is negative.
        const bool may_ask = mode == ClockOutMode::Automatic && !quiet;
        if (!may_ask ||
            !CashLinks().confirm(Translate(
                "There are Beverage negative credits. Are you sure you want to close the session?")))
            return ClockOutResult::NegativeBeverageCredits;
    }

    // The purse and account movements are booked for the employee checked here, so that none of
    // them can be refused once the clock-out is under way.
    const int checked_employee = quiet ? employee : CurrentEmployee();
    if (CheckCashierUser(checked_employee, session->caixa, !quiet) == CashierUse::Refused)
        return ClockOutResult::CashierRefused;

    // Each employee's consumption table has the number consumption_base plus his code; without
    // such a table there is nothing to close.
    if (Mesa* consumption = FindMesa(Mesa::consumption_base + employee)) {
        // Another terminal working on his consumption table would lose the lines it is adding.
        if (consumption->CloseEmployeeConsumption(employee, false) == Mesa::ConsumptionClose::TableInUse)
            return ClockOutResult::OpenTables;
    }
    // The consumption close may have waited for the master; read the session as it is now.
    session = FindSession(employee);
    // Tested again because the session may have been closed during that wait, and going on would
    // log a second clock-out for it.
    if (!session || session->numero == 0) return ClockOutResult::NotClockedIn;
    const auto person = FindEmployee(employee);

    BeginTransaction();
    // Settled ahead of the session report, so that the transfers are already registered when the
    // report is made.
    if (session->bolsa) SettlePurse(*session, person, quiet, checked_employee);
    SessionRecord operation;
    operation.cashier_code = session->caixa;
    operation.shift_number = session->numero;
    operation.operation_type = kClockOut;
    operation.employee_code = employee;
    (void)RegisterSessionOperation(operation);

    const bool report_suppresses_slip = GetParamInt("GAPUR1", 0) != 0;
    std::optional<SlipJob> slip;
    // Built now, while the stored session still has its number, and kept until the transaction has
    // ended. Either parameter, when not 0, leaves the slip out.
    if (!report_suppresses_slip && GetParamInt("PRTSES", 0) == 0) slip = BuildClockOutSlip(employee);

    // Stays empty when no report is connected or the report made none, which differs from a
    // balance of 0.
    std::optional<double> balance;
    if (Reports().session_report) {
        SessionReportRequest request;
        request.employee = employee;
        request.clock_in_number = session->numero;
        request.commission = commission;
        request.quiet = quiet;
        balance = Reports().session_report(request);
    }
    if (Reports().session_close_reports) Reports().session_close_reports(employee, session->numero);

    // Only the number and the command are reset; the other fields, the cashier among them, are
    // stored again as they were. Number 0 is what FindSession's callers take as not clocked in.
    CurSessionRecord cleared = *session;
    cleared.numero = 0;
    cleared.comando = 0;
    if (Table* sessions = CurrentSessions()) {
        (void)sessions->Put(&cleared, true);
        (void)sessions->Save();
    }
    // Needs an employee on file, his account option and a balance. A balance of exactly 0 still
    // counts as present and is booked as a movement of 0.
    if (person && person->update_cc && balance)
        SettleEmployeeAccount(*session, person, *balance, checked_employee);
    EndTransaction();

    // Announced and printed after the transaction, when the session is already cleared.
    NotifyActiveEmployeesChanged();
    if (slip) CashLinks().send_print_job(slip->job, slip->printer);
    return ClockOutResult::ClockedOut;
}
