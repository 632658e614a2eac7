// The daily report numbering and the grand total of the numbered days.
#include "documents/day/daily_grand_total.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/catalogue/cash_records.h"
#include "foundation/settings/program_settings.h"
#include "support/site_tables.h"

namespace {

constexpr DayNumber kDay = 45000;

// CountryFlags is global, so each test saves it, switches on the one rule these functions depend
// on and puts the old value back afterwards.
class DailyGrandTotalTest : public testing::Test {
  protected:
    void SetUp() override {
        saved_country_ = CountryFlags;
        CountryFlags = kDailyGrandTotal;
        // Brings the report table into being while it is still empty, so that a test can start
        // with no numbered day.
        site_.Of<DailyReportRecord>();
    }
    void TearDown() override { CountryFlags = saved_country_; }

    void PutDay(DayNumber day, int serial, double value) {
        DailyReportRecord record;
        record.date = day;
        record.serial = serial;
        record.value = value;
        site_.Put(record);
    }
    int Stored() { return site_.Of<DailyReportRecord>().Count(); }

    SiteTables site_;
    uint32_t saved_country_ = 0;
};

// Asking twice for one day returns the stored number 1 and adds no record. The gap of two days
// uses up no numbers, so kDay + 3 gets 2.
TEST_F(DailyGrandTotalTest, EachNewDayTakesTheNextNumberOnce) {
    EXPECT_EQ(DailyGrandTotalSerial(kDay), 1);
    EXPECT_EQ(DailyGrandTotalSerial(kDay), 1);
    EXPECT_EQ(DailyGrandTotalSerial(kDay + 3), 2);
    ASSERT_EQ(Stored(), 2);
    const std::vector<DailyReportRecord> days = site_.All<DailyReportRecord>();
    EXPECT_EQ(days[1].date, kDay + 3);
    EXPECT_EQ(days[1].serial, 2);
    EXPECT_EQ(days[1].value, 0);

    // A day skipped over is never numbered afterwards.
    EXPECT_EQ(DailyGrandTotalSerial(kDay + 1), 0);
    EXPECT_EQ(Stored(), 2);
}

// The next number is the highest serial plus one, 9 + 1 = 10, and not the count of records plus
// one, which would be 3.
TEST_F(DailyGrandTotalTest, NumbersFollowTheHighestStoredOne) {
    PutDay(kDay, 7, 10);
    PutDay(kDay + 1, 9, 20);
    EXPECT_EQ(DailyGrandTotalSerial(kDay + 1), 9);
    EXPECT_EQ(DailyGrandTotalSerial(kDay + 2), 10);
}

// The day itself is included and need not have a record: kDay + 4 gives 100.25 + 50.50 = 150.75,
// as kDay + 1 does.
TEST_F(DailyGrandTotalTest, GrandTotalSumsTheDaysUpToTheDay) {
    PutDay(kDay, 1, 100.25);
    PutDay(kDay + 1, 2, 50.50);
    PutDay(kDay + 5, 3, 7.00);
    EXPECT_NEAR(GrandTotalUpTo(kDay - 1), 0, 1e-9);
    EXPECT_NEAR(GrandTotalUpTo(kDay + 1), 150.75, 1e-9);
    EXPECT_NEAR(GrandTotalUpTo(kDay + 4), 150.75, 1e-9);
    EXPECT_NEAR(GrandTotalUpTo(kDay + 9), 157.75, 1e-9);
}

TEST_F(DailyGrandTotalTest, TheDayCloseTotalIsStoredInTheDaysRecordAndJoinsTheGrandTotal) {
    PutDay(kDay, 1, 100);
    SetDailyGrandTotal(kDay + 1, 42.5);  // not numbered yet: numbered, then its total stored
    SetDailyGrandTotal(kDay, 60);        // an existing record takes the new total
    EXPECT_EQ(DailyGrandTotalSerial(kDay + 1), 2);
    // The new total replaces the 100 of kDay instead of adding to it: 60 + 42.5 = 102.5.
    EXPECT_NEAR(GrandTotalUpTo(kDay + 1), 102.5, 1e-9);
    SetDailyGrandTotal(kDay - 1, 5);  // before the latest numbered day: nothing is stored
    EXPECT_EQ(Stored(), 2);
    EXPECT_NEAR(GrandTotalUpTo(kDay + 1), 102.5, 1e-9);
}

// With the rule off even the stored serial 4 and its value are ignored, and asking for a new day
// adds no record.
TEST_F(DailyGrandTotalTest, NothingIsCountedWithoutTheCountryRule) {
    CountryFlags = 0;
    PutDay(kDay, 4, 100);
    EXPECT_EQ(DailyGrandTotalSerial(kDay), 0);
    EXPECT_EQ(DailyGrandTotalSerial(kDay + 1), 0);
    EXPECT_EQ(GrandTotalUpTo(kDay), 0);
    EXPECT_EQ(Stored(), 1);
}

}  // namespace
