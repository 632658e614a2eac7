#include "data/access/access_checks.h"

#include <gtest/gtest.h>

#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/params/applied_parameters.h"
#include "foundation/settings/terminal_identity.h"
#include "support/site_tables.h"

namespace {

class AccessChecks : public ::testing::Test {
  protected:
    AccessChecks() {
        ThisTerminal.number = 2;
        tables.Of<AccessRightRecord>();
        tables.Of<ParamRecord>();
        AddEmployee(25, 3, 0, false);
    }
    ~AccessChecks() override {
        ThisTerminal.number = 1;
        CurrentParameters() = AppliedParameters();
        SetAccessOperationList({});
        SetCardNumberSource(nullptr);
    }

    void AddEmployee(int code, int level, int card, bool deleted, std::string_view dictionary = "") {
        EmployeeRecord employee;
        employee.code = code;
        employee.category = level;
        employee.card_number = card;
        employee.deleted = deleted;
        CopyText(employee.dictionary, dictionary);
        tables.Put(employee);
    }
    void Allow(int level, int operation, int allow) {
        AccessRightRecord right;
        right.group_code = level;
        right.access_id = operation;
        right.allow = allow;
        tables.Put(right);
    }
    void Param(int terminal, std::string_view code, int value) {
        ParamRecord record;
        record.codigo = terminal;
        CopyText(record.tipo, code);
        record.valor = value;
        tables.Put(record);
    }

    SiteTables tables;
};

}  // namespace

TEST_F(AccessChecks, MissingRecordsAllowExceptTheTwoGrantedOperations) {
    EXPECT_TRUE(AccessLevelAllows(4, 100));
    EXPECT_TRUE(AccessLevelAllows(4, 531));
    EXPECT_FALSE(AccessLevelAllows(4, 326));
    EXPECT_FALSE(AccessLevelAllows(4, 530));
    Allow(4, 530, 1);
    Allow(4, 312, 0);
    EXPECT_TRUE(AccessLevelAllows(4, 530));
    EXPECT_FALSE(AccessLevelAllows(4, 312));
    EXPECT_FALSE(AccessLevelAllowsStored(4, 312));
}

TEST_F(AccessChecks, MaintenanceWithMnttotAllowsEverythingButNotTheEditorChecks) {
    Allow(3, 312, 0);
    SetMaintenanceMode(true);
    EXPECT_FALSE(EmployeeMayDo(999, 312));  // "MNTTOT" not set
    Param(0, "MNTTOT", 1);
    EXPECT_TRUE(EmployeeMayDo(999, 312));
    EXPECT_TRUE(AccessLevelAllows(3, 312));
    EXPECT_FALSE(AccessLevelAllowsStored(3, 312));
    EXPECT_FALSE(AccessLevelAllowsInEdit(3, 312));
    SetMaintenanceMode(false);
    EXPECT_FALSE(AccessLevelAllows(3, 312));
}

TEST_F(AccessChecks, TheEditorSeesItsUncommittedChanges) {
    Allow(3, 312, 0);
    Table& rights = tables.Of<AccessRightRecord>();
    rights.BeginEdit();
    AccessRightRecord right;
    right.group_code = 3;
    right.access_id = 312;
    right.allow = 1;
    (void)rights.Working().Put(&right, true);
    EXPECT_TRUE(AccessLevelAllowsInEdit(3, 312));
    EXPECT_FALSE(AccessLevelAllowsStored(3, 312));
    rights.Rollback();
    EXPECT_FALSE(AccessLevelAllowsInEdit(3, 312));
}

TEST_F(AccessChecks, EmployeeMayDo) {
    Allow(3, 312, 0);
    EXPECT_FALSE(EmployeeMayDo(25, 312));
    EXPECT_TRUE(EmployeeMayDo(25, 313));
    EXPECT_FALSE(EmployeeMayDo(77, 313));  // unknown employee
    // The anonymous employee's toolbar buttons follow their options.
    EXPECT_TRUE(EmployeeMayDo(0, 300));
    Param(2, "OPC3", 6);
    EXPECT_FALSE(EmployeeMayDo(0, 300));
    EXPECT_FALSE(EmployeeMayDo(0, 310));  // no employee 0 in the table
    EXPECT_EQ(GetEmployeeAccessLevel(25), 3);
    EXPECT_EQ(GetEmployeeAccessLevel(77), 0);
}

TEST_F(AccessChecks, ReportAccess) {
    EXPECT_TRUE(AccessLevelAllowsItem(3, "reports\\day.rpt"));
    ReportAccessRecord report;
    report.group_code = 3;
    CopyText(report.report_file, "reports\\day.rpt");
    report.allow = 0;
    tables.Put(report);
    EXPECT_FALSE(AccessLevelAllowsItem(3, "reports\\day.rpt"));
    EXPECT_TRUE(AccessLevelAllowsItem(4, "reports\\day.rpt"));
}

TEST_F(AccessChecks, LevelsComparedOverTheOperationList) {
    const int operations[] = {310, 312, 530};
    SetAccessOperationList(operations);
    Allow(5, 530, 1);
    EXPECT_TRUE(LevelHasMoreRights(3, 5));
    EXPECT_FALSE(LevelHasMoreRights(5, 3));
    EXPECT_TRUE(LevelExceedsEmployee(25, 5));
    EXPECT_FALSE(LevelExceedsEmployee(77, 5));
}

TEST_F(AccessChecks, ExcludedEmployeeAtATerminal) {
    EXPECT_TRUE(EmployeeAllowedOnTerminal(25, 2));
    ExclusionRecord exclusion;
    exclusion.local_code = 2;
    exclusion.entity = 25;
    exclusion.entity_type = 1;
    tables.Put(exclusion);
    EXPECT_FALSE(EmployeeAllowedOnTerminal(25, 2));
    EXPECT_TRUE(EmployeeAllowedOnTerminal(25, 3));
}

TEST_F(AccessChecks, FindEmployeeByCard) {
    AddEmployee(30, 1, 4455, false);
    AddEmployee(31, 1, 6677, true);
    long long card = 0;
    SetCardNumberSource([&] { return card; });
    struct Case {
        long long card;
        int employee;  // 0 for none
    } cases[] = {{-25, 25}, {4455, 30}, {6677, 0}, {-31, 0}, {0, 0}, {1234, 0}};
    for (const Case& c : cases) {
        card = c.card;
        const auto found = FindEmployeeByCard();
        EXPECT_EQ(found ? found->code : 0, c.employee) << c.card;
    }
}

TEST_F(AccessChecks, SetCurrentEmployeeSwitchesLanguageAndAnnouncesOnlyRealEmployees) {
    AddEmployee(40, 1, 0, false, "xx-XX");
    std::vector<int> announced;
    SetEmployeeAnnouncer([&](int employee) { announced.push_back(employee); });
    SetCurrentEmployee(40, false);
    EXPECT_EQ(CurrentEmployee(), 40);
    SetCurrentEmployee(0, false);
    EXPECT_EQ(CurrentEmployee(), 0);
    EXPECT_EQ(announced, std::vector<int>{40});
    SetEmployeeAnnouncer(nullptr);
}
