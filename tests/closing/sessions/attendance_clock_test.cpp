#include "closing/sessions/attendance_clock.h"

#include <gtest/gtest.h>

#include "cashday/support/cash_day_rig.h"
#include "data/catalogue/catalogue.h"
#include "data/exchange/day_files.h"
#include "data/files/table_file.h"
#include "data/params/parameters.h"
#include "documents/day/day_documents.h"
#include "support/master_folder.h"

namespace {

constexpr int64_t kDayNs = 86400 * int64_t{1000000000};

TEST(AttendanceClock, EachChangeIsLoggedAndTheNumberCountsThroughTheDay) {
    CashDayRig rig;
    (void)rig.tables.Of<AttendanceClockRecord>();
    rig.boxes.clear();
    EXPECT_EQ(EmployeeClockState(7), 0);
    EXPECT_EQ(RecordClockInOut(7, false), AttendanceChange::ClockedIn);
    EXPECT_EQ(EmployeeClockState(7), 1);
    EXPECT_EQ(RecordClockInOut(7, false), AttendanceChange::ClockedOut);
    EXPECT_EQ(RecordClockInOut(7, false), AttendanceChange::ClockedIn);
    EXPECT_EQ(RecordClockInOut(7, true), AttendanceChange::AutomaticOut);
    EXPECT_EQ(rig.boxes,
              (std::vector<std::string>{"Clock in recorded.", "Clock out recorded.", "Clock in recorded."}));

    const auto log = rig.Sessions();
    ASSERT_EQ(log.size(), 4u);
    const int types[] = {51, 52, 51, 53};
    const int numbers[] = {1, 1, 2, 2};
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].operation_type, types[i]);
        EXPECT_EQ(log[i].shift_number, numbers[i]);
        EXPECT_EQ(log[i].cashier_code, 0);
        EXPECT_EQ(log[i].employee_code, 7);
        EXPECT_EQ(log[i].session_date, CashDayRig::kToday);
    }
    EXPECT_NE(log[0].abs_number, log[1].abs_number);

    // The 100th clock-in of a day is number 1 again, and so is the first of the next day.
    AttendanceClockRecord record =
        *rig.tables.Of<AttendanceClockRecord>().GetByCode<AttendanceClockRecord>(7);
    record.number = 99;
    rig.tables.Put(record);
    (void)RecordClockInOut(7, true);
    EXPECT_EQ(rig.Sessions().back().shift_number, 1);
    (void)RecordClockInOut(7, true);
    (void)RecordClockInOut(7, true);
    EXPECT_EQ(rig.Sessions().back().shift_number, 2);
    (void)RecordClockInOut(7, true);
    rig.clock.realtime_ns += kDayNs;
    (void)RecordClockInOut(7, true);
    EXPECT_EQ(rig.Sessions().back().shift_number, 1);
    EXPECT_EQ(rig.Sessions().back().session_date, CashDayRig::kToday + 1);
}

TEST(AttendanceClock, LegacyDaysFollowTheBusinessDay) {
    CashDayRig rig;
    (void)rig.tables.Of<AttendanceClockRecord>();
    ProgramSettings.Set("LegacyClockOut", "1");
    (void)RecordClockInOut(7, true);
    rig.clock.realtime_ns += kDayNs;  // past midnight, the business day is still open
    (void)RecordClockInOut(7, true);
    (void)RecordClockInOut(7, true);
    const auto log = rig.Sessions();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].shift_number, 2);  // same business day: the count goes on
    for (const SessionRecord& record : log) EXPECT_EQ(record.session_date, CashDayRig::kToday);
}

}  // namespace

namespace {

// With the day already closed, a late clock-out is written into the archive of its clock-in's day,
// and into the copy for the head office beside it.
class LegacyAttendanceTest : public MasterFolderTest {};

TEST_F(LegacyAttendanceTest, ALateClockOutGoesIntoTheDayOfItsClockIn) {
    CashDayRig rig;
    (void)rig.tables.Of<AttendanceClockRecord>();
    // The session table as the catalogue opens it: a file table with its day code.
    Table& live = rig.tables.Of<SessionRecord>();
    const CatalogueTable* declared = FindCatalogueTable("session");
    ASSERT_NE(declared, nullptr);
    live.Open(declared->Definition());
    live.SetTableCode(0, declared->code[0]);
    ProgramSettings.Set("LegacyClockOut", "1");
    rig.Param("EXPRT8", 1);
    (void)RecordClockInOut(7, true);

    // The day close archived the day (with the clock-in) and moved the business day on.
    const String name = DayDocuments::ArchiveName(live.TableCode(), CashDayRig::kToday, GetStoreZone());
    const String path = *TableFile::PathOfTable(name.View());
    const String modem = path.Replace("\\export\\", "\\modem\\");
    mkdir("files/export", 0755);
    mkdir("files/modem", 0755);
    std::vector<const void*> records;
    for (const RecordRef& record : live.Records()) records.push_back(record.Bytes());
    ASSERT_TRUE(SaveTableAs(live.Definition(), path, records, kSaveRewrite));
    ASSERT_TRUE(SaveTableAs(live.Definition(), modem, records, kSaveRewrite));
    live.Clear();
    rig.tables.Of<BusinessDayRecord>().Clear();
    BusinessDayRecord next;
    next.data = CashDayRig::kToday + 1;
    rig.tables.Put(next);
    rig.clock.realtime_ns += kDayNs;

    EXPECT_EQ(RecordClockInOut(7, true), AttendanceChange::AutomaticOut);
    EXPECT_EQ(live.Count(), 0);
    for (const String& file : {path, modem}) {
        const auto stored = ReadTableFileAt(live.Definition(), file.CStr());
        ASSERT_TRUE(stored.has_value()) << file.CStr();
        ASSERT_EQ(stored->size(), 2u) << file.CStr();
        Table content(live.SharedDefinition());
        for (const RecordRef& record : *stored) (void)content.Put(record.Bytes(), false);
        const SessionRecord out = *content.GetAt<SessionRecord>(1);
        EXPECT_EQ(out.operation_type, 53);
        EXPECT_EQ(out.session_date, CashDayRig::kToday);
    }

    // Without the day's archive the clock-out stays in today's table.
    (void)RecordClockInOut(7, true);
    std::remove(path.CStr());
    rig.tables.Of<BusinessDayRecord>().Clear();
    next.data = CashDayRig::kToday + 2;
    rig.tables.Put(next);
    (void)RecordClockInOut(7, true);
    ASSERT_EQ(live.Count(), 2);
    EXPECT_EQ(rig.Sessions().back().operation_type, 53);
}

}  // namespace
