#include "closing/screens/consult_day_list.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cashday/support/cash_day_rig.h"
#include "data/access/current_employee.h"
#include "support/temp_folder.h"
#include "ui/components/list_box.h"

namespace {

// Eva (7) consults the days of a site whose export folder holds the archives of two days of store
// zone 3, unsorted, a folder among them, and one of another zone.
class ConsultDayListTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        mkdir("files/export", 0755);
        TempFolder::Write("files/export/x241002.003", "archive");
        mkdir("files/export/x240930.003", 0755);
        TempFolder::Write("files/export/x241001.004", "other zone");
        rig_.tables.Of<AccessRightRecord>();
        rig_.Employee(7, "Eva");
        rig_.Param("ZONABO", 3);
        SetCurrentEmployee(7, false);
    }
    void TearDown() override {
        SetCurrentEmployee(0, false);
        ASSERT_EQ(chdir(previous_), 0);
    }
    void DenyOtherDays() {
        AccessRightRecord denied{};
        denied.access_id = 528;
        denied.allow = 0;
        rig_.tables.Put(denied);
    }
    static std::vector<int> Codes(const ListBox& list) {
        std::vector<int> codes;
        for (int i = 0; i < list.Count(); ++i) codes.push_back(list.CodeFromIndex(i));
        return codes;
    }

    TempFolder folder_;
    char previous_[4096] = {};
    CashDayRig rig_;
    ListBox list_;
};

TEST_F(ConsultDayListTest, ArchivedDaysInDateOrderThenTodayWhenItHasDocuments) {
    const int first = DateToDay(2024, 9, 30);
    const int second = DateToDay(2024, 10, 2);
    FillConsultDayList(list_, false);
    EXPECT_EQ(Codes(list_), (std::vector<int>{first, second}));  // today holds nothing yet
    EXPECT_STREQ(list_.GetTextFromIndex(1), "2024/10/02  WED");

    rig_.Session(1, 1, 21, 7);
    FillConsultDayList(list_, false);
    EXPECT_EQ(Codes(list_), (std::vector<int>{first, second, CashDayRig::kToday}));
    EXPECT_EQ(list_.SelectedCode(), CashDayRig::kToday);

    FillConsultDayList(list_, true);
    EXPECT_EQ(Codes(list_), (std::vector<int>{first, second}));
    EXPECT_TRUE(rig_.boxes.empty());
}

TEST_F(ConsultDayListTest, WithoutTheRightToConsultOtherDaysOnlyTodayIsOffered) {
    DenyOtherDays();
    rig_.Session(1, 1, 21, 7);
    FillConsultDayList(list_, false);
    EXPECT_EQ(Codes(list_), (std::vector<int>{CashDayRig::kToday}));
    FillConsultDayList(list_, true);
    EXPECT_EQ(list_.Count(), 0);
}

}  // namespace
