#include "closing/sessions/attendance_clock.h"

#include <gtest/gtest.h>

#include "cashday/support/cash_day_rig.h"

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
