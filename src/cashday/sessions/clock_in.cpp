/*
 * Records who is working on which cashier. The current session table holds one record per
 * employee, found by employee code, and a nonzero numero in it is what counts as clocked in.
 * ClockIn checks its input, then inside one transaction writes that record, registers the
 * operation for the day and, if a purse is given, books the money from the cashier to the
 * employee. The slip and the list of clocked-in employees read the same table back, and a listener
 * is told when it changes.
 */
#include "cashday/sessions/clock_in.h"

#include "cashday/cashiers/cashiers.h"
#include "cashday/common/cashday_links.h"
#include "cashday/common/record_text.h"
#include "cashday/movements/cash_movements.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/jobs/print_job.h"
#include "documents/templates/field_codes.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "ui/components/list_box.h"

namespace {

constexpr double kMoneyEpsilon = 1e-6;
constexpr int kLastClockInNumber = 99;

// There is a single slot: setting a listener replaces the previous one, and null switches
// notification off.
void (*active_employees_listener)() = nullptr;

Table* CurrentSessions() { return Table::Lookup(CurSessionRecord::kTableName); }

// A missing table and a missing record both give nullopt, so callers treat either as "no session".
std::optional<CurSessionRecord> FindSession(int employee) {
    const Table* sessions = CurrentSessions();
    return sessions ? sessions->GetByCode<CurSessionRecord>(employee) : std::nullopt;
}

std::optional<EmployeeRecord> FindEmployee(int employee) {
    const Table* employees = Table::Lookup(EmployeeRecord::kTableName);
    return employees ? employees->GetByCode<EmployeeRecord>(employee) : std::nullopt;
}

String DayText(DayNumber day) {
    const PackedDate date = DayToDate(day);
    return String::Format("%02d/%02d/%04d", date.Day(), date.Month(), date.Year());
}

}  // namespace

void SetActiveEmployeesListener(void (*listener)()) { active_employees_listener = listener; }

void NotifyActiveEmployeesChanged() {
    if (active_employees_listener) active_employees_listener();
}

// The record alone is not enough: one with numero 0 counts as not clocked in.
bool EmployeeClockedIn(int employee) {
    const auto session = FindSession(employee);
    return session && session->numero != 0;
}

// Returns the lowest number without a clock-in operation of this employee today: with 1 and 2
// taken it gives 3. The search covers 1 to 98; when all are taken the answer is 99, however often
// it is asked. Without the day table the answer is 1.
int NextClockInNumber(int employee) {
    const Table* day = Table::Lookup(SessionRecord::kTableName);
    for (int number = 1; number < kLastClockInNumber; ++number) {
        if (!day ||
            !day->ExistsWhere(
                {{"employee_code", employee}, {"shift_number", number}, {"operation_type", int{kClockIn}}}))
            return number;
    }
    return kLastClockInNumber;
}

// Writes just the session record, with no day operation and no purse money; ClockIn adds those.
// The employee must exist and the cashier be open, but an existing session is not looked for here,
// so that check belongs to the caller.
ClockInRecordResult WriteClockInRecord(int employee, int cashier, int handheld, bool purse, int number) {
    if (!FindEmployee(employee)) return ClockInRecordResult::Refused;
    const auto till = FindCashier(cashier);
    if (!till || till->aberta != 1) {
        QueueError(ErrorType::Internal, Translate("Clock-in on a closed cashier."));
        return ClockInRecordResult::Refused;
    }
    Table* sessions = CurrentSessions();
    if (!sessions) return ClockInRecordResult::Refused;
    CurSessionRecord record;
    record.codigo = employee;
    record.hora = static_cast<int32_t>(ProgramLocalSeconds());
    record.comando = handheld;
    record.caixa = cashier;
    record.bolsa = purse ? 1 : 0;
    // A numero of 0 would make the new record read as not clocked in, hence the replacement by 1.
    record.numero = number == 0 ? 1 : number;
    if (sessions->Put(&record, true) == PutResult::Refused) return ClockInRecordResult::Refused;
    // Told after the record is in the table, so a listener that reads the sessions finds the new
    // one.
    NotifyActiveEmployeesChanged();
    (void)sessions->Save();
    return ClockInRecordResult::Written;
}

// The checks come before the transaction begins, so their returns have nothing to end. Past that
// point both ways out must call EndTransaction.
ClockInResult ClockIn(int employee, int cashier, bool purse, double purse_amount, int source,
                      bool book_to_employee, bool quiet) {
    const auto person = FindEmployee(employee);
    if (!person) return ClockInResult::UnknownEmployee;
    const auto till = FindCashier(cashier);
    if (!till || till->aberta != 1) return ClockInResult::CashierClosed;
    if (EmployeeClockedIn(employee)) return ClockInResult::AlreadyClockedIn;

    BeginTransaction();
    // Negative amounts and rounding remains become 0, and the purse movement below is then
    // skipped.
    if (purse_amount < kMoneyEpsilon) purse_amount = 0.0;
    // Determined before this clock-in is registered, and used for both the session record and the
    // day operation so that the two agree.
    const int number = NextClockInNumber(employee);
    if (WriteClockInRecord(employee, cashier, source, purse, number) != ClockInRecordResult::Written) {
        EndTransaction();
        return ClockInResult::CashierClosed;
    }
    SessionRecord operation;
    operation.cashier_code = cashier;
    operation.shift_number = number;
    operation.operation_type = kClockIn;
    operation.employee_code = employee;
    (void)RegisterSessionOperation(operation);
    if (purse && purse_amount > kMoneyEpsilon) {
        CashMovement movement;
        // The purse is debited and the cashier credited. As a balance is debits less credits, 50
        // raises the purse by 50 and lowers the cashier by 50.
        movement.doc_type = kTillTransfer;
        movement.debt_entity_type = kPurseEndpoint;
        movement.debt_entity_number = employee;
        movement.credit_entity_type = kCashierEndpoint;
        movement.credit_entity_number = cashier;
        movement.pay_method = kCashMethod;
        movement.cashier_value = purse_amount;
        SetFixedText(movement.description,
                     TranslateFormat("Employee purse %s\aLEN 30", person->internal_name).View());
        // A refusal stays on the cashier's side: the clock-in itself is done.
        (void)RegisterCashMovement(movement, quiet, nullptr, book_to_employee ? employee : 0, false);
    }
    EndTransaction();
    return ClockInResult::ClockedIn;
}

// Prints on the printer of the session's cashier, so without a session or a cashier record there
// is no slip. A missing employee record only leaves the name line empty. Any nonzero PRTSES turns
// the slip off.
void PrintClockInSlip(int employee) {
    if (GetParamInt("PRTSES", 0) != 0) return;
    const auto session = FindSession(employee);
    if (!session || session->numero == 0) return;
    const auto till = FindCashier(session->caixa);
    if (!till) return;
    const auto person = FindEmployee(employee);

    // The print clock is refreshed first; the time on the slip is read from it.
    RefreshPrintDateTime();
    const PrintClock& clock = PrintDateTime();
    PrintJob job;
    job.AddControl(PrintCode::StartDocument);
    job.AddDoubleCentredLine(Translate("CLOCK-IN\aLEN C20"));
    job.AddCentredLine(person ? person->name : "");
    job.AddCentredLine(TranslateFormat("Date %s  Time %02d:%02d\aLEN 40",
                                       DayText(CurrentBusinessDay()).CStr(), clock.hours, clock.minutes)
                           .View());
    job.AddCentredLine(
        TranslateFormat("Clock-in n.%d Cashier %d\aLEN 40", session->numero, session->caixa).View());
    if (session->bolsa) {
        // The amount is the purse's cash balance over the day's movements, not just what this
        // clock-in handed out. Other payment methods are filled in but not printed.
        MethodAmounts purse{};
        (void)CashierBalance(kPurseEndpoint, employee, &purse);
        job.AddCentredLine(
            TranslateFormat("Handling Funds %s\aLEN 40", FormatMoney(purse[kCashMethod]).CStr()).View());
    }
    job.AddControl(PrintCode::EndDocument);
    CashLinks().send_print_job(job, till->impr);
}

// Returns whether this call added a row; complain affects only the message. A missing table counts
// as nobody clocked in.
bool ListClockedInEmployees(ListBox& list, bool complain) {
    int added = 0;
    if (const Table* sessions = CurrentSessions()) {
        for (int i = 0; i < sessions->Count(); ++i) {
            const auto session = sessions->GetAt<CurSessionRecord>(i);
            if (!session || session->numero == 0) continue;
            const auto person = FindEmployee(session->codigo);
            // A session whose employee record is gone is still listed, under dashes, and keeps its
            // own item code.
            list.AddItem(person ? person->internal_name : "--------", EmployeeItemCode(session->codigo), 0);
            ++added;
        }
    }
    if (added > 0 || !complain) return added > 0;
    ReportCashError(ErrorType::Database, Translate("There are no employees clocked-in."));
    return false;
}
