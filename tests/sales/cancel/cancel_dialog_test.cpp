// The cancellation dialog driven as a waiter would, at a local that asks a reason of every
// cancellation.
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "sales/moves/chosen_lines_dialog.h"
#include "ui/components/list_box.h"

namespace {

// Numbers of the dialog's controls, as the scripted taps address them.
constexpr int kChosenRight = 2, kOk = 5, kWaste = 11, kServiceTax = 12, kReasons = 14;
// Has to match the code of the reason stored in SetUp, which the list box selects by and the
// document records.
constexpr int kBurnt = 4;

class CancelDialogTest : public ChosenLinesDialogTest {
  protected:
    void SetUp() override {
        ChosenLinesDialogTest::SetUp();
        LocalSettingRecord reason_needed;
        // The setting belongs to local 1; with its value at 1 the dialog insists on a reason.
        reason_needed.local_code = 1;
        reason_needed.conf_id = 54;
        reason_needed.value = 1;
        site_.Put(reason_needed);
        TypedParamRecord reason;
        CopyText(reason.param_type, "CATP");
        CopyText(reason.code, "  4");
        CopyText(reason.description, "Burnt");
        site_.Put(reason);
        headers_ = &site_.Of<AuxDocHeaderRecord>();
        site_.Of<AuxDocMoveRecord>();
    }

    Table* headers_ = nullptr;
};

TEST_F(CancelDialogTest, OkWaitsForAReasonAndTheCancellationTakesTheBoxesAsTheyAreTicked) {
    // Starts as true, so the check below also fails if the step that reads the button never runs.
    bool ok_without_reason = true;
    // The steps are set up first because they run inside CancelDialog, which returns after the
    // last tap on OK. Had the first OK been accepted, the steps behind it would find no dialog.
    ScriptedSteps scripted(Steps({Tap(kChosenRight),
                                  {[&] { ok_without_reason = Shown(kOk)->IsEnabled(); }},
                                  Tap(kOk),  // refused: nothing was said about why
                                  {[] { static_cast<ListBox*>(Shown(kReasons))->SetSelected(kBurnt); }},
                                  Tap(kWaste),
                                  Tap(kServiceTax),
                                  Tap(kOk)}));
    table_.CancelDialog(employee_);

    EXPECT_FALSE(ok_without_reason);
    // One unit stays on the table; the other was cancelled.
    ASSERT_EQ(table_.lines.Count(), 1);
    EXPECT_DOUBLE_EQ(table_.lines.At(0).main.qnt, 1);
    EXPECT_TRUE(table_.lines.flags & kServiceChargeRemoved);
    // The cancelled unit is entered twice, as ordered and as cancelled; the second entry carries
    // the waste tick.
    ASSERT_EQ(table_.pending_lines.Count(), 2);
    EXPECT_EQ(table_.pending_lines.At(1).main.operation_type, 3);  // with waste
    ASSERT_EQ(headers_->Count(), 1);
    EXPECT_EQ(headers_->GetAt<AuxDocHeaderRecord>(0)->reason_type, kBurnt);
}

}  // namespace
