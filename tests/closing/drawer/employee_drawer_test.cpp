/*
 * Tests opening the cash drawer for an employee, both directly and through the quick action panel.
 * The fixture's rig supplies the employee, the cashier and the terminal's parameters. Two traces
 * are then checked: rig_.drawers, which gains an entry when a drawer opens, and the stored
 * sessions, where an opening by a known employee leaves an operation. In the first test the
 * expectations build up, since later calls add to what earlier ones left in the rig.
 */
#include "closing/drawer/employee_drawer.h"

#include <gtest/gtest.h>

#include "cashday/cashiers/cashiers.h"
#include "cashday/support/cash_day_rig.h"
#include "closing/screens/quick_action_panel.h"
#include "data/access/current_employee.h"
#include "data/catalogue/employee_records.h"
#include "foundation/settings/terminal_identity.h"

namespace {

constexpr uint32_t kDrawerTwo = 0x07010002;

// Cashier 2 uses drawer 2, which is this terminal's; Eva (7) works here.
class EmployeeDrawerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        rig_.tables.Of<AccessRightRecord>();
        rig_.Employee(7, "Eva");
        rig_.Cashier(2, true);
        rig_.Param("GAVETA", 2, "", ThisTerminal.number);
        rig_.Param("OPC7", 1, "", ThisTerminal.number);
    }
    void Deny(int operation) {
        AccessRightRecord denied{};
        denied.group_code = 0;
        denied.access_id = operation;
        denied.allow = 0;
        rig_.tables.Put(denied);
    }
    // Counts openings under cashier 2 and employee 7 alone, so one recorded for somebody else
    // leaves the count at 0.
    int DrawerOperations() {
        int count = 0;
        for (const SessionRecord& record : rig_.Sessions())
            count += record.operation_type == kDrawerOpened && record.cashier_code == 2 &&
                     record.employee_code == 7;
        return count;
    }

    CashDayRig rig_;
};

TEST_F(EmployeeDrawerTest, OpensTheDrawerAndRecordsItForTheCashierThatUsesIt) {
    OpenEmployeeDrawer(7);
    EXPECT_EQ(DrawerOperations(), 1);
    EXPECT_EQ(rig_.drawers, (std::vector<uint32_t>{kDrawerTwo}));

    OpenEmployeeDrawer(0);  // nobody known: the drawer opens, nothing is recorded
    EXPECT_EQ(rig_.Sessions().size(), 1u);
    EXPECT_EQ(rig_.drawers.size(), 2u);

    // With GAVETA at 0 no drawer opens even for a known employee, so the list keeps its two
    // earlier entries.
    rig_.Param("GAVETA", 0, "", ThisTerminal.number);
    OpenEmployeeDrawer(7);
    EXPECT_EQ(rig_.drawers.size(), 2u);
}

TEST_F(EmployeeDrawerTest, TheDrawerKeyOpensTheDrawerWhenThatIsAllThereIs) {
    struct Case {
        const char* name;
        int option;
        int denied;  // 0 for none
        bool opens;
    } cases[] = {
        {"only the drawer on the panel", 1, 0, true},
        {"no panel, but the drawer", 1, 700, true},
        {"no drawer right", 1, 701, false},
        {"panel off on this terminal", 0, 0, false},
    };
    SetCurrentEmployee(7, false);
    for (const Case& c : cases) {
        // A right denied by the previous case would otherwise still apply to this one.
        rig_.tables.Of<AccessRightRecord>().Clear();
        if (c.denied) Deny(c.denied);
        rig_.Param("OPC7", c.option, "", ThisTerminal.number);
        rig_.drawers.clear();
        QuickActionPanel();
        EXPECT_EQ(rig_.drawers.size(), c.opens ? 1u : 0u) << c.name;
        EXPECT_EQ(CurrentEmployee(), 7) << c.name;
    }
}

}  // namespace
