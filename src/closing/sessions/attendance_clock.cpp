/*
 * Toggles one employee's attendance record and logs the change as a session operation. The record
 * holds the state, the clock-in number and two dates, the calendar day and the business day; the
 * "LegacyClockOut" setting decides which of them counts. The record is stored first, then the
 * operation built from it goes into today's session table or, for a legacy clock-out from an
 * earlier business day, into that day's table. Both writes sit in one transaction.
 */
#include "closing/sessions/attendance_clock.h"

#include "cashday/common/cashday_links.h"
#include "cashday/common/record_text.h"
#include "data/catalogue/cash_records.h"
#include "data/files/table_file.h"
#include "data/journal/journal.h"
#include "data/params/parameters.h"
#include "data/site/business_day.h"
#include "data/tables/table.h"
#include "documents/day/day_documents.h"
#include "documents/templates/field_codes.h"
#include "foundation/files/directory.h"
#include "foundation/settings/program_settings.h"
#include "foundation/text/fixed_text.h"
#include "foundation/time/clocks.h"
#include "foundation/translation/translate.h"
#include "net/counters/counters.h"

namespace {

constexpr int kNumbersPerDay = 99;

bool LegacyDays() { return ProgramSettings.GetInt("LegacyClockOut") != 0; }

// A missing table and a missing record look the same to the callers: the employee counts as out.
std::optional<AttendanceClockRecord> FindAttendance(int employee) {
    const Table* clock = Table::Lookup(AttendanceClockRecord::kTableName);
    return clock ? clock->GetByCode<AttendanceClockRecord>(employee) : std::nullopt;
}

// A past day's session table, while its file is there; with "EXPRT8" its copy for the head office
// must be there too, and is rewritten with it.
struct PastSessions {
    DayDocuments day;
    Table* table = nullptr;
    String modem_path;
};

// False sends the caller back to today's session table, so a day whose table is absent or empty,
// or whose required copy is not there, is left untouched.
bool OpenPastSessions(DayNumber day, PastSessions& past) {
    past.day.OpenDay(day);
    past.table = past.day.session;
    if (!past.table || past.table->IsEmpty()) return false;
    if (GetParamInt("EXPRT8", 0) == 0) return true;
    const auto path = TableFile::PathOfTable(past.table->Name().View());
    if (!path) return false;
    // Just the folder changes, so "...\export\x" becomes "...\modem\x" with the same file name.
    past.modem_path = path->Replace("\\export\\", "\\modem\\");
    return FileExists(past.modem_path.CStr());
}

void StoreInPastDay(PastSessions& past, const SessionRecord& record) {
    if (past.table->Insert(&record) != EditResult::Done) return;
    (void)past.table->Save(kSaveRewrite | kSaveCommit);
    if (past.modem_path.IsEmpty()) return;
    // The copy is written from the whole table as it stands after the insert, so it holds the new
    // operation too.
    std::vector<const void*> records;
    for (const RecordRef& stored : past.table->Records()) records.push_back(stored.Bytes());
    const int flags =
        kSaveRewrite | kSaveCommit | (ProgramSettings.GetInt("CompressExport") ? kSaveCompressed : 0);
    (void)SaveTableAs(past.table->Definition(), past.modem_path, records, flags);
}

}  // namespace

int EmployeeClockState(int employee) {
    const auto record = FindAttendance(employee);
    return record ? record->state : 0;
}

AttendanceChange RecordClockInOut(int employee, bool silent) {
    Table* clock = Table::Lookup(AttendanceClockRecord::kTableName);
    Table* today_sessions = Table::Lookup(SessionRecord::kTableName);
    if (!clock || !today_sessions) return AttendanceChange::ClockedOut;
    const bool legacy = LegacyDays();

    BeginTransaction();
    const DayNumber today = CurrentDayAndTime().day;
    const DayNumber business_day = CurrentBusinessDay();
    AttendanceClockRecord record;
    if (const auto found = FindAttendance(employee)) record = *found;
    record.code = employee;
    const bool clocking_out = record.state == 1;
    if (clocking_out) {
        record.state = 0;
        // Stamping the clock-out's day makes the next clock-in count on from it: in on day 10 as
        // number 3, out on day 11, in again on day 11 gives 4. Legacy mode keeps the clock-in's
        // dates, because the log below still needs its business day.
        if (!legacy) {
            record.date = today;
            record.cashbox_date = business_day;
        }
    } else {
        const bool new_day = legacy ? business_day != record.cashbox_date : today != record.date;
        // On the same day 4 is followed by 5 and 99 by 1; a new day gives 1 whatever the old
        // number was.
        record.number = new_day || record.number >= kNumbersPerDay ? 1 : record.number + 1;
        record.state = 1;
        record.date = today;
        record.cashbox_date = business_day;
    }
    (void)clock->Put(&record, true);
    (void)clock->Save();

    const AttendanceChange change = !clocking_out ? AttendanceChange::ClockedIn
                                    : silent      ? AttendanceChange::AutomaticOut
                                                  : AttendanceChange::ClockedOut;
    RefreshPrintDateTime();
    SessionRecord operation;
    operation.abs_number = CashLinks().next_counter(kSessionCounter, 1);
    operation.session_date = legacy ? record.cashbox_date : record.date;
    SetFixedText(operation.session_hour, CurrentHourText().View());
    operation.cashier_code = 0;
    operation.shift_number = record.number;
    operation.operation_type = static_cast<int>(change);
    operation.employee_code = employee;

    PastSessions past;
    // A business day below 1 means there is no past day to open. When the past table cannot be
    // opened, the operation goes into today's table but keeps the clock-in's business day as its
    // session date.
    if (legacy && clocking_out && record.cashbox_date >= 1 && record.cashbox_date != business_day &&
        OpenPastSessions(record.cashbox_date, past)) {
        StoreInPastDay(past, operation);
    } else if (today_sessions->Insert(&operation) == EditResult::Done) {
        (void)today_sessions->Save();
    }
    EndTransaction();

    // Shown after the transaction has ended, so that it is not held open by the message.
    if (!silent)
        ReportCashWarning(
            Translate(change == AttendanceChange::ClockedIn ? "Clock in recorded." : "Clock out recorded."));
    return change;
}
