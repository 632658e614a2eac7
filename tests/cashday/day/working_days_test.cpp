#include "cashday/day/working_days.h"

#include "cashday/screens/business_day_dialogs.h"

#include "cashday/support/cash_day_rig.h"
#include "data/catalogue/document_records.h"
#include "data/site/business_day.h"
#include "foundation/time/calendar.h"
#include "support/master_folder.h"

TEST(WorkingDays, DaysOffAreSkippedInTheStepDirection) {
    const DayNumber saturday = DateToDay(2024, 6, 1);
    ASSERT_EQ(WeekDay(saturday), 6);
    struct Case {
        int value;
        const char* text;
        DayNumber from;
        int direction;
        DayNumber expected;
    } cases[] = {
        {0, "", saturday, +1, saturday + 1},         // no days off
        {1, "", saturday, +1, saturday + 2},         // Sunday off: Saturday to Monday
        {-1, "65", saturday - 1, +1, saturday + 2},  // weekends off: Friday to Monday
        {-1, "65", saturday + 2, -1, saturday - 1},  // and back from Monday to Friday
        {-1, "127", saturday, +1, saturday + 1},     // every day off means none
        {-1, "0", saturday, -1, saturday - 1},
    };
    for (const Case& c : cases) {
        CashDayRig rig;
        rig.Param("GDIAFG", c.value, c.text);
        EXPECT_EQ(StepWorkingDay(c.from, c.direction), c.expected) << c.value << " " << c.text;
    }
}

TEST(WorkingDays, BusinessDayOnlyMovesForward) {
    CashDayRig rig;
    const DayNumber today = CashDayRig::kToday;
    EXPECT_EQ(SetBusinessDay(today), DayChange::Done);
    EXPECT_TRUE(rig.boxes.empty());

    EXPECT_EQ(SetBusinessDay(today - 1), DayChange::Refused);
    EXPECT_THAT(rig.boxes, testing::ElementsAre("Cannot move the logic date backwards."));
    EXPECT_EQ(CurrentBusinessDay(), today);

    EXPECT_EQ(SetBusinessDay(today + 3), DayChange::Done);
    EXPECT_EQ(CurrentBusinessDay(), today + 3);
    EXPECT_EQ(rig.tables.Of<BusinessDayRecord>().Count(), 1);
}

TEST(WorkingDays, CashierDateDifferenceRules) {
    struct Case {
        int difference;
        int silent, confirm;
        bool answer;
        bool expected;
        bool asked;
    } cases[] = {
        {0, 0, 0, true, true, false},   // same day: silent
        {1, 0, 0, true, false, true},   // opening: any difference only informs and refuses
        {1, 1, 5, false, true, false},  // one day at a sale: silent
        {3, 1, 5, true, true, true},    // asked, confirmed
        {3, 1, 5, false, false, true},  // asked, cancelled
        {6, 1, 5, true, false, true},   // beyond the limit: informs, refuses
        {-6, 1, 5, true, false, true},  // the clock behind the business day counts the same
    };
    for (const Case& c : cases) {
        CashDayRig rig;
        rig.answer = c.answer;
        rig.clock.realtime_ns += int64_t{c.difference} * 86400 * 1000000000;
        EXPECT_EQ(ConfirmCashierDate(c.silent, c.confirm), c.expected) << c.difference;
        EXPECT_EQ(!rig.boxes.empty(), c.asked) << c.difference;
    }
}

TEST(WorkingDays, ClockCheckPassesWithoutDocuments) {
    CashDayRig rig;
    EXPECT_TRUE(ConfirmClockAfterLastDocument());
    EXPECT_TRUE(rig.boxes.empty());
}

using WorkingDaysFolder = MasterFolderTest;

TEST_F(WorkingDaysFolder, ClockCheckFollowsTheDocumentsOfTheDay) {
    // Today's signatures as the day's documents find them: a file table with its day code.
    Table hashes;
    hashes.Open(TableDef(DocSignRecord::kTableName, FieldsOf<DocSignRecord>()));
    hashes.SetTableCode(0, 'h');
    CashDayRig rig;
    const UnixSeconds now = rig.clock.realtime_ns / 1000000000;
    const auto sign = [&](int process, UnixSeconds entry) {
        DocSignRecord record;
        record.doc_type = 1;
        record.number = process;
        CopyText(record.system_entry_date, FormatIso8601(entry, true).View());
        (void)hashes.Put(&record, false);
    };
    rig.answer = false;
    // Each change of the day's documents is seen: one added later, one moved on, one taken away.
    const struct {
        int process;
        UnixSeconds entry;
        bool erase;
        bool passes;
    } steps[] = {
        {1, now - 3600, false, true}, {2, now + 3600, false, false},
        {2, now - 60, false, true},   {3, now + 60, false, false},
        {3, 0, true, true},
    };
    for (const auto& step : steps) {
        if (step.erase) {
            DocSignRecord record;
            record.doc_type = 1;
            record.number = step.process;
            EXPECT_EQ(hashes.Erase(&record, false), EditResult::Done);
        } else {
            sign(step.process, step.entry);
        }
        rig.boxes.clear();
        EXPECT_EQ(ConfirmClockAfterLastDocument(), step.passes) << step.process;
        EXPECT_EQ(rig.boxes.empty(), step.passes) << step.process;
    }
}

TEST(WorkingDays, ManualDateReachesFiveDaysPastTheClock) {
    const DayNumber today = DateToDay(2024, 6, 1);
    EXPECT_FALSE(TooFarAheadOfClock(today + 5, today));
    EXPECT_TRUE(TooFarAheadOfClock(today + 6, today));
}
