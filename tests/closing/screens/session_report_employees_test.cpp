#include <gtest/gtest.h>

#include <vector>

#include "cashday/support/cash_day_rig.h"
#include "closing/screens/cash_report_dialogs.h"
#include "ui/components/list_box.h"

namespace {

// Ana (3), Bea (5) and Carl (9); Carl's level 2 is the one whose rights each case takes away.
class SessionReportEmployeesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rig_.tables.Of<AccessRightRecord>();
        rig_.Employee(5, "Bea");
        rig_.Employee(3, "Ana");
        EmployeeRecord carl{};
        carl.code = 9;
        CopyText(carl.internal_name, "Carl");
        carl.category = 2;
        rig_.tables.Put(carl);
    }
    void Deny(int operation) {
        AccessRightRecord denied{};
        denied.group_code = 2;
        denied.access_id = operation;
        denied.allow = 0;
        rig_.tables.Put(denied);
    }

    CashDayRig rig_;
};

TEST_F(SessionReportEmployeesTest, OnlyThoseWhoMaySeeEverySessionChooseOthersOrAll) {
    struct Case {
        const char* name;
        int requester;
        std::vector<int> denied;
        std::vector<int> codes;
    } cases[] = {
        {"no requester", 0, {}, {3, 5, 9, 0}},
        {"every session", 9, {}, {3, 5, 9, 0}},
        {"every session but not his own", 9, {521}, {3, 5, 0}},
        {"only his own", 9, {514}, {9}},
        {"neither", 9, {514, 521}, {9}},
    };
    for (const Case& c : cases) {
        rig_.tables.Of<AccessRightRecord>().Clear();
        for (const int operation : c.denied) Deny(operation);
        ListBox list;
        FillSessionReportEmployees(list, c.requester);
        std::vector<int> codes;
        for (int i = 0; i < list.Count(); ++i) codes.push_back(list.CodeFromIndex(i));
        EXPECT_EQ(codes, c.codes) << c.name;
    }
}

}  // namespace
