// The transfer dialog driven as a waiter would, at a local that asks a reason of every transfer:
// she picks table 4, moves one of the two units of table 3 and can confirm only once a reason is
// chosen.
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "sales/maps/table_selection.h"
#include "sales/moves/chosen_lines_dialog.h"
#include "sales/moves/line_move_panel.h"
#include "sales/tables/table_list.h"
#include "ui/components/list_box.h"

namespace {

// Codes by which Tap and Shown find the dialog's controls; they have to match the codes the dialog
// itself gives them.
constexpr int kChosenRight = 2, kChosenLeft = 3, kOk = 5, kReasons = 14;
// Serves both as the value selected in the list and as the reason expected in the document, so it
// must agree with the code stored in SetUp.
constexpr int kWindowSeat = 4;
constexpr int kSource = 3, kDestination = 4;

class TransferDialogTest : public ChosenLinesDialogTest {
  protected:
    void SetUp() override {
        ChosenLinesDialogTest::SetUp();
        LocalSettingRecord reason_needed;
        reason_needed.local_code = 1;
        reason_needed.conf_id = 54;
        reason_needed.value = 1;
        site_.Put(reason_needed);
        TypedParamRecord reason;
        CopyText(reason.param_type, "TRTP");
        CopyText(reason.code, "  4");
        CopyText(reason.description, "Window seat");
        site_.Put(reason);
        site_.Of<ParamRecord>();
        headers_ = &site_.Of<AuxDocHeaderRecord>();
        site_.Of<AuxDocMoveRecord>();
        EmployeeRecord waiter;
        waiter.code = kDialogWaiter;
        // The group covers tables 3 and 4, so the waiter's own limits never stand in the way of
        // the transfer.
        CopyText(waiter.table_group, "1:9");
        site_.Put(waiter);
        employee_ = waiter;
        CreateTables();
        Mesa& source = *FindMesa(kSource);
        // Table 3 becomes a copy of the base fixture's table: one line with two units, worth 20
        // together. It can be filled only after CreateTables.
        source.CopyFrom(table_);
    }
    void TearDown() override {
        FreeTables();
        ChosenLinesDialogTest::TearDown();
    }

    Table* headers_ = nullptr;
};

TEST_F(TransferDialogTest, OkWaitsForAReasonAndTheTransferIsRecordedWithIt) {
    // Starts as true, so the test also fails if the step that reads the button never runs.
    bool ok_without_reason = true;
    // The steps must be in place before TransferDialog is called. The button code takes the
    // table's number and its position counted from 0, so table 4 is at 3. The two empty steps tap
    // nothing between picking the table and the first move.
    ScriptedSteps scripted(Steps({Tap(TableButtonCode(kDestination, kDestination - 1)),
                                  {},
                                  {},
                                  Tap(kChosenRight),
                                  {[&] { ok_without_reason = Shown(kOk)->IsEnabled(); }},
                                  Tap(kOk),  // refused: nothing was said about why
                                  {[] { static_cast<ListBox*>(Shown(kReasons))->SetSelected(kWindowSeat); }},
                                  // Back and forth: the dialog looks at the reason again.
                                  Tap(kChosenLeft),
                                  Tap(kChosenRight),
                                  Tap(kOk)}));
    Mesa& source = *FindMesa(kSource);
    source.TransferDialog(employee_);

    EXPECT_FALSE(ok_without_reason);
    const Mesa& destination = *FindMesa(kDestination);
    // One unit goes right, comes back and goes right again, so each table ends with one unit worth
    // 10.
    ASSERT_EQ(source.lines.Count(), 1);
    EXPECT_DOUBLE_EQ(source.lines.At(0).main.qnt, 1);
    ASSERT_EQ(destination.lines.Count(), 1);
    EXPECT_DOUBLE_EQ(destination.lines.At(0).main.qnt, 1);
    EXPECT_TRUE(destination.state.is_open);
    EXPECT_DOUBLE_EQ(source.header.total + destination.header.total, 20);
    // OK was tapped twice, but the first tap came without a reason and must leave no document
    // behind.
    ASSERT_EQ(headers_->Count(), 1);
    const auto header = headers_->GetAt<AuxDocHeaderRecord>(0);
    EXPECT_EQ(header->reason_type, kWindowSeat);
    EXPECT_EQ(header->table_src_id, kSource);
    EXPECT_EQ(header->table_dest_id, kDestination);
    EXPECT_STREQ(header->reason, "");
    EXPECT_FALSE(source.LockHeld());
    EXPECT_FALSE(destination.LockHeld());
}

// One unit is moved before the cancel, so the test shows that the move touched only the dialog's
// copies: the source still has its two units and the destination was never opened.
TEST_F(TransferDialogTest, CancelLeavesBothTablesAsTheyWere) {
    ScriptedSteps scripted(Steps({Tap(TableButtonCode(kDestination, kDestination - 1)),
                                  {},
                                  {},
                                  Tap(kChosenRight),
                                  Tap(kPanelCancel)}));
    Mesa& source = *FindMesa(kSource);
    source.TransferDialog(employee_);

    ASSERT_EQ(source.lines.Count(), 1);
    EXPECT_DOUBLE_EQ(source.lines.At(0).main.qnt, 2);
    EXPECT_TRUE(FindMesa(kDestination)->lines.IsEmpty());
    EXPECT_FALSE(FindMesa(kDestination)->state.is_open);
    EXPECT_EQ(headers_->Count(), 0);
}

}  // namespace
