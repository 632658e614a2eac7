#include "cashday/employees/employee_chooser.h"

#include "cashday/sessions/clock_in.h"
#include "cashday/support/cash_day_rig.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/input/card_data.h"
#include "ui/screen/screen_geometry.h"

namespace {

class EmployeeChooserTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        rig_ = std::make_unique<CashDayRig>();
        rig_->Employee(5, "Ana");
        rig_->Employee(6, "Rui");
    }
    void TearDown() override {
        rig_.reset();
        DialogFixture::TearDown();
    }
    static std::string TopTitle() {
        const Window* top = TopWindow();
        return top ? std::string(top->title) : std::string();
    }
    std::unique_ptr<CashDayRig> rig_;
};

// The screen's periodic work (the pass over the tables every 30 s, a drawer's state) wakes the
// waiting dialog; the chooser stays until it is answered or left.
TEST_F(EmployeeChooserTest, StaysThroughWakesUntilAnsweredOrLeft) {
    const struct {
        std::function<void()> answer;
        int chosen;
    } cases[] = {
        {[] { PushKeyRaw(kKeyEsc, 27); }, -1},
        {[] {
             // The idle log-out, as the toolbar's escape that ends the wait.
             PressToolbarButton(kEscapeBar);
             SignalCardEvent();
         },
         -1},
        {[] {
             Window* top = TopWindow();
             for (int i = 0; top && i < top->components.Count(); ++i)
                 if (top->components.Get(i)->code == EmployeeItemCode(6))
                     SetPointerState(top->components.Get(i)->x1 + 4, top->components.Get(i)->y1 + 4, 1,
                                     false);
         },
         6},
    };
    for (const auto& c : cases) {
        PendingToolbarCommand = kToolbarNone;
        std::vector<std::string> seen;
        ScriptedSteps steps({[] {}, [] { SignalCardEvent(); }, [&] { seen.push_back(TopTitle()); },
                             [] { SignalCardEvent(); }, [&] { seen.push_back(TopTitle()); }, c.answer,
                             [] { SetPointerState(0, 0, 0, false); }});
        EXPECT_EQ(ChooseEmployee(200, "Employees"), c.chosen);
        EXPECT_EQ(seen, (std::vector<std::string>{"Employees", "Employees"}));
    }
}

// On a portrait screen, 60 cells wide, the chooser's window with four buttons a row stays on it
// where it is placed.
TEST_F(EmployeeChooserTest, FitsAPortraitScreen) {
    const int saved = WorkColumns;
    WorkColumns = 60;
    int left = -1, right = 0;
    ScriptedSteps steps({[] {},
                         [&] {
                             if (const Window* top = TopWindow()) {
                                 left = top->left;
                                 right = top->left + top->width + 2;  // the frame's columns
                             }
                         },
                         [] { PushKeyRaw(kKeyEsc, 27); }});
    EXPECT_EQ(ChooseEmployee(200, "Employees"), -1);
    WorkColumns = saved;
    EXPECT_EQ(left, 2);
    EXPECT_LE(right, 60);
}

}  // namespace
