// The shared windows of the cash machines, run without a screen under a fake clock.
#include <gtest/gtest.h>

#include "cashmachines/dialogs/cash_sale_window.h"
#include "cashmachines/dialogs/cash_wait_box.h"
#include "foundation/time/clocks.h"
#include "support/fake_clock.h"

namespace {

TEST(CashWaitBox, AbortIsOfferedEveryTwoMinutesAndOnlyWhenAllowed) {
    FakeClock clock;
    const int64_t start = MonotonicMillis();
    int asked = 0;
    std::vector<int64_t> asked_at;
    // The operator says no the first time and yes the second.
    auto ask = [&](const char* text) {
        EXPECT_STREQ(text, "Operation is taking too long. Do you wish to abort?");
        asked_at.push_back(MonotonicMillis() - start);
        return ++asked == 2;
    };
    CashWaitBox box;
    box.text = "Please Wait...";
    box.allow_abort = true;
    EXPECT_FALSE(RunCashWaitBox(
        box, [] { return false; }, ask));
    ASSERT_EQ(asked_at.size(), 2u);
    EXPECT_GT(asked_at[0], kCashWaitAbortMs);
    EXPECT_LT(asked_at[0], kCashWaitAbortMs + 1000);
    EXPECT_GT(asked_at[1] - asked_at[0], kCashWaitAbortMs);
    EXPECT_EQ(UserTaskGuard::Holders(), 0);

    // Without the permission it waits for the operation, however long it runs.
    box.allow_abort = false;
    asked = 0;
    const int64_t until = MonotonicMillis() + 5 * kCashWaitAbortMs;
    EXPECT_TRUE(RunCashWaitBox(
        box, [&] { return MonotonicMillis() > until; }, ask));
    EXPECT_EQ(asked, 0);
}

}  // namespace
