// The tabs of a local in table mode, driven as a waiter would: she picks another table of the
// local, cannot pick one outside her group, pages through a long local, and the screen's hold
// follows her choice only when no other terminal has that table.
#include "sales/maps/table_tabs_dialog.h"

#include "data/catalogue/local_records.h"
#include "net/locks/network_locks.h"
#include "sales/moves/chosen_lines_dialog.h"
#include "sales/tables/table_list.h"
#include "ui/input/key_ring.h"
#include "ui/window/toolbar_state.h"

namespace {

constexpr int kServed = 3;

class TableTabsDialogTest : public ChosenLinesDialogTest {
  protected:
    void SetUp() override {
        ChosenLinesDialogTest::SetUp();
        EmployeeRecord waiter;
        waiter.code = kDialogWaiter;
        CopyText(waiter.table_group, "1:5");
        site_.Put(waiter);
        employee_ = waiter;
    }
    void TearDown() override {
        FreeTables();
        ChosenLinesDialogTest::TearDown();
    }
    // The local's tables become tables; the waiter serves table 3.
    Mesa& Served(const char* tables = "1:9") {
        LocalRecord local;
        local.code = 1;
        CopyText(local.tables, tables);
        local.price_type = 1;
        site_.Put(local);
        CreateTables();
        return *FindMesa(kServed);
    }
    static bool Visible(int table) { return Shown(TableTabCode(table)) != nullptr; }
};

TEST_F(TableTabsDialogTest, TheWaiterPicksATableOfHerGroupAndCancelChoosesNothing) {
    Mesa& served = Served();
    bool outside_shown = false;
    ScriptedSteps choose(Steps({{[&] { outside_shown = Visible(8) && !Visible(10); }},
                                Tap(TableTabCode(8)),  // outside her group: no answer
                                Tap(TableTabCode(5))}));
    EXPECT_EQ(TableTabsDialog(served, employee_), 5);
    EXPECT_TRUE(outside_shown) << "every table of the local is shown, and only those";

    ScriptedSteps cancel(Steps({Tap(kTableTabsCancel)}));
    EXPECT_EQ(TableTabsDialog(served, employee_), 0);

    // An escape from the toolbar closes the tabs only, not the screen behind them.
    ScriptedSteps escape(Steps({{[] { Key(kKeyEsc); }}}));
    EXPECT_EQ(TableTabsDialog(served, employee_), 0);
    EXPECT_EQ(PendingToolbarCommand, kToolbarNone);
}

TEST_F(TableTabsDialogTest, ALongLocalOpensOnThePageOfTheServedTableAndPagesRoundIt) {
    CopyText(employee_.table_group, "1:40");
    site_.Put(employee_);
    // Table 3 is on the first page of 28; the second holds 29 to 40.
    Mesa& served = Served("1:40");
    bool first_page = false, second_page = false, back_again = false;
    ScriptedSteps steps(Steps({{[&] { first_page = Visible(1) && Visible(28) && !Visible(29); }},
                               Tap(kTableTabsForward),
                               {[&] { second_page = Visible(29) && Visible(40) && !Visible(1); }},
                               Tap(kTableTabsForward),
                               {[&] { back_again = Visible(1); }},
                               Tap(kTableTabsBack),
                               Tap(TableTabCode(33))}));
    EXPECT_EQ(TableTabsDialog(served, employee_), 33);
    EXPECT_TRUE(first_page);
    EXPECT_TRUE(second_page);
    EXPECT_TRUE(back_again) << "forward from the last page wraps to the first";
}

TEST_F(TableTabsDialogTest, TheHoldMovesOnlyToATableNoOtherTerminalHas) {
    Mesa& served = Served();
    ASSERT_EQ(served.RetryLockWhileShort(0), TableLockResult::Held);
    Mesa& busy = *FindMesa(4);
    Mesa& free = *FindMesa(5);
    HoldLockOnMaster("MESA4", 100);  // another screen has table 4

    EXPECT_FALSE(MoveTableHold(served, busy));
    EXPECT_TRUE(served.LockHeld()) << "a refusal leaves the screen on its table";
    EXPECT_FALSE(busy.LockHeld());

    EXPECT_TRUE(MoveTableHold(served, free));
    EXPECT_FALSE(served.LockHeld());
    EXPECT_TRUE(free.LockHeld());
    free.Unlock(false);
}

}  // namespace
