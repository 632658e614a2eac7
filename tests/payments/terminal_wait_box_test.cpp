// The card terminals' wait box, run without a screen under a fake clock.
#include "payments/terminal/terminal_wait_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/time/clocks.h"
#include "support/fake_clock.h"
#include "ui/input/user_event.h"

namespace {

TEST(TerminalWaitBox, AbortIsOfferedEveryTwoMinutesAndANestedWaitLeavesTheOuterOneItsTask) {
    FakeClock clock;
    const int64_t start = MonotonicMillis();
    std::vector<int64_t> asked_at;
    // The operator says no the first time and yes the second.
    SetTerminalWaitQuestion([&](const char* text) {
        EXPECT_STREQ(text, "Operation is taking too long. Do you wish to abort?");
        asked_at.push_back(MonotonicMillis() - start);
        return asked_at.size() == 2;
    });
    TerminalWaitBox box;
    box.text = "Communication Test";
    box.allow_abort = true;
    int outer_calls = 0;
    int holders_after_nested = -1;
    EXPECT_FALSE(RunTerminalWaitBox(box, [&] {
        // The first look comes before the box is up; the second is inside its loop.
        if (++outer_calls == 2) {
            // A second wait inside the first (a dialog of another driver) ends before it.
            int calls = 0;
            TerminalWaitBox inner;
            inner.text = "Refund...";
            EXPECT_TRUE(RunTerminalWaitBox(inner, [&] { return ++calls > 3; }));
            holders_after_nested = UserTaskGuard::Holders();
        }
        return false;
    }));
    SetTerminalWaitQuestion(nullptr);
    EXPECT_EQ(holders_after_nested, 1);
    EXPECT_EQ(UserTaskGuard::Holders(), 0);
    ASSERT_EQ(asked_at.size(), 2u);
    EXPECT_GT(asked_at[0], kTerminalWaitAbortMs);
    EXPECT_LT(asked_at[0], kTerminalWaitAbortMs + 1000);
    EXPECT_GT(asked_at[1] - asked_at[0], kTerminalWaitAbortMs);
}

}  // namespace
