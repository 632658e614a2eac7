// The discount dialog driven as a waiter would: lines moved to the right by their buttons, a
// percentage or a value typed, OK pressed.
#include <string>

#include "data/memory/remembered_values.h"
#include "sales/moves/chosen_lines_dialog.h"
#include "ui/input/key_ring.h"

namespace {

class DiscountDialogTest : public ChosenLinesDialogTest {
  protected:
    void Run(std::vector<std::vector<std::function<void()>>> groups) {
        ScriptedSteps scripted(Steps(std::move(groups)));
        table_.DiscountDialog(employee_);
    }
};

constexpr int kAllRight = 1, kOk = 5, kValue = 8, kPercentage = 15;

TEST_F(DiscountDialogTest, APercentageAboveAHundredIsShownAndGivenAsAHundred) {
    double shown = -1;
    Run({{[] { Field(kPercentage)->SetDouble(120); }},
         Tap(kAllRight),
         {[&] { shown = Field(kPercentage)->GetDouble(); }},
         Tap(kOk)});
    EXPECT_DOUBLE_EQ(shown, 100);
    EXPECT_NEAR(table_.header.total, 0, 1e-9);
    EXPECT_NEAR(table_.lines.OfferTotal(), 20, 1e-9);
    EXPECT_DOUBLE_EQ(RecallDouble("Oferta%d", kDialogWaiter), 100);
}

TEST_F(DiscountDialogTest, AValueBecomesItsPercentageUnlessItIsAboveTheChosenLines) {
    struct Case {
        double value;
        double total;                 // of the table afterwards
    } cases[] = {{5, 15}, {25, 18}};  // 25 is above the 20 chosen: the 10 % remembered stays
    for (const Case& c : cases) {
        table_.lines.ApplyOfferFactor(0);
        table_.RecalcTotal();
        RememberedValues().Clear();
        const std::string typed = std::to_string(static_cast<int>(c.value));
        std::vector<std::function<void()>> keys;
        for (char digit : typed) keys.push_back([digit] { PushKeyRaw(0, digit); });
        keys.push_back([] { PushKeyRaw(kKeyEnter, 13); });
        Run({Tap(kAllRight), Tap(kValue), keys, Tap(kOk)});
        EXPECT_NEAR(table_.header.total, c.total, 1e-9) << c.value;
    }
}

}  // namespace
