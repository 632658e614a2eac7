// Which month and year closes a business day offers, and what a close records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "closing/periods/period_closes.h"
#include "closing/periods/period_print_dialogs.h"
#include "data/catalogue/cash_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/parameters.h"
#include "foundation/settings/program_settings.h"
#include "support/site_tables.h"

namespace {

DayNumber Day(int year, int month, int day) { return DateToDay(year, month, day); }

// Each case gives the business day and the first day of the last closed month and year, with 0 for
// none. The expected offers are first days as well, and an empty optional means no offer.
TEST(FindDuePeriodCloses, OffersOnlyThePeriodJustBefore) {
    struct Case {
        const char* what;
        DayNumber today, last_month, last_year;
        bool test_mode;
        std::optional<DayNumber> month, year;
    };
    // The month offered is the one before the business day's month, unless it is already closed.
    // On 31 March 2020 that is February, which is closed, so nothing is due; on 1 April it becomes
    // March. The year works the same way: 2021 looks at 2020, 2022 at 2021. The 2018 cases fix the
    // lower limit, and test mode lifts it for the month but not for the year.
    const Case cases[] = {
        {"first start, nothing closed", Day(2020, 3, 10), 0, 0, false, Day(2020, 2, 1), Day(2019, 1, 1)},
        {"February closed: nothing until April", Day(2020, 3, 31), Day(2020, 2, 1), Day(2019, 1, 1), false,
         std::nullopt, std::nullopt},
        {"April offers March", Day(2020, 4, 1), Day(2020, 2, 1), Day(2019, 1, 1), false, Day(2020, 3, 1),
         std::nullopt},
        {"January offers December", Day(2021, 1, 5), Day(2020, 11, 1), Day(2019, 1, 1), false,
         Day(2020, 12, 1), Day(2020, 1, 1)},
        {"a skipped month is never offered", Day(2021, 3, 2), Day(2020, 12, 1), Day(2020, 1, 1), false,
         Day(2021, 2, 1), std::nullopt},
        {"year 2020 closed: none in 2021", Day(2021, 6, 1), Day(2021, 5, 1), Day(2020, 1, 1), false,
         std::nullopt, std::nullopt},
        {"2022 offers 2021", Day(2022, 1, 3), Day(2021, 12, 1), Day(2020, 1, 1), false, std::nullopt,
         Day(2021, 1, 1)},
        {"a business year of 2018 offers no year", Day(2018, 5, 1), Day(2018, 4, 1), 0, false, std::nullopt,
         std::nullopt},
        {"before February 2018 nothing", Day(2018, 1, 20), 0, 0, false, std::nullopt, std::nullopt},
        {"test mode before February 2018", Day(2017, 6, 1), 0, 0, true, Day(2017, 5, 1), std::nullopt},
    };
    for (const Case& c : cases) {
        const DuePeriodCloses due = FindDuePeriodCloses(c.today, c.last_month, c.last_year, c.test_mode);
        EXPECT_EQ(due.month, c.month) << c.what;
        EXPECT_EQ(due.year, c.year) << c.what;
    }
}

// Replaces the question, the choice of employee and the printing with lambdas that log their
// arguments, so a test can check what was asked, for which right and what was printed. answer_ and
// chosen_ steer the replies.
class OfferPeriodClosesTest : public testing::Test {
  protected:
    void SetUp() override {
        // CountryFlags is global, so its value is kept here and put back in TearDown; otherwise
        // the chosen rules would leak into other tests.
        saved_country_ = CountryFlags;
        CountryFlags = kChainWithLinesDigest;
        ProgramSettings.Clear();
        site_.Of<ParamRecord>();
        BusinessDayRecord day;
        // A day in early January makes both December 2020 and the year 2020 due.
        day.data = Day(2021, 1, 5);
        site_.Put(day);
        steps_.confirm = [this](const char* question) {
            questions_.emplace_back(question);
            return answer_;
        };
        steps_.choose_employee = [this](int operation) {
            operations_.push_back(operation);
            return chosen_;
        };
        // The packed date is turned back into a day number so that it compares directly with
        // Day().
        steps_.print = [this](int kind, PackedDate date) { printed_.push_back({kind, DateToDay(date)}); };
    }
    void TearDown() override {
        CountryFlags = saved_country_;
        ProgramSettings.Clear();
    }

    struct Printed {
        int kind;
        DayNumber first;
        bool operator==(const Printed&) const = default;
    };
    SiteTables site_;
    PeriodCloseSteps steps_;
    bool answer_ = true;
    int chosen_ = 7;
    std::vector<std::string> questions_;
    std::vector<int> operations_;
    std::vector<Printed> printed_;
    uint32_t saved_country_ = 0;
};

TEST_F(OfferPeriodClosesTest, ClosesTheMonthThenTheYearAndRecordsBoth) {
    // November is the last closed month and LSTCLY is not set, so December and the whole of 2020
    // are both open to be closed.
    SetParamInt("LSTCLM", Day(2020, 11, 1));
    OfferPeriodCloses(steps_);
    EXPECT_EQ(questions_, (std::vector<std::string>{"Close Month: 12/2020", "Close Year: 2020"}));
    EXPECT_EQ(operations_, (std::vector<int>{kCloseMonthRight, kCloseYearRight}));
    EXPECT_EQ(printed_, (std::vector<Printed>{{1, Day(2020, 12, 1)}, {2, Day(2020, 1, 1)}}));
    // What is stored is the first day of the closed period, not the day on which it was closed.
    EXPECT_EQ(GetParamTextInt("LSTCLM", 0), Day(2020, 12, 1));
    EXPECT_EQ(GetParamTextInt("LSTCLY", 0), Day(2020, 1, 1));

    // Both are done: the next start asks nothing.
    questions_.clear();
    OfferPeriodCloses(steps_);
    EXPECT_TRUE(questions_.empty());
}

TEST_F(OfferPeriodClosesTest, ARefusalOrNoEmployeeChangesNothingAndAsksAgain) {
    answer_ = false;
    OfferPeriodCloses(steps_);
    answer_ = true;
    chosen_ = -1;
    OfferPeriodCloses(steps_);
    // Each run asks about the month and the year, which makes four questions. A refusal ends the
    // step before an employee is asked for, so the two operations come from the second run, where
    // -1 means nobody was chosen.
    EXPECT_EQ(questions_.size(), 4u);
    EXPECT_EQ(operations_.size(), 2u);
    EXPECT_TRUE(printed_.empty());
    // Reading back the default of -1 shows that the parameter was not written at all.
    EXPECT_EQ(GetParamTextInt("LSTCLM", -1), -1);
    EXPECT_EQ(GetParamTextInt("LSTCLY", -1), -1);
}

TEST_F(OfferPeriodClosesTest, WithoutTheFrenchRulesNothingIsOffered) {
    CountryFlags = 0;
    OfferPeriodCloses(steps_);
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ(GetParamTextInt("LSTCLM", -1), -1);
}

TEST(RememberedPrintMonth, KeptInTheTypedParametersUnderTheirFourCharacterType) {
    SiteTables site;
    site.Of<TypedParamRecord>();
    // Nothing is stored yet, so the month falls back to 1.
    EXPECT_EQ(RememberedPrintMonth(), 1);
    RememberPrintMonth(9);
    RememberPrintMonth(10);
    EXPECT_EQ(RememberedPrintMonth(), 10);
    const std::vector<TypedParamRecord> records = site.All<TypedParamRecord>();
    // Remembering 10 after 9 replaces the stored record instead of adding a second one.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_STREQ(records[0].param_type, "CLOS");
    EXPECT_STREQ(records[0].code, "MONTH");
}

}  // namespace
