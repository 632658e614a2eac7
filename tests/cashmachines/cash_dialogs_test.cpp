// The shared windows of the cash machines, run without a screen under a fake clock.
#include <gtest/gtest.h>

#include "cashmachines/dialogs/cash_choosers.h"
#include "cashmachines/dialogs/cash_sale_window.h"
#include "cashmachines/dialogs/cash_wait_box.h"
#include "cashmachines/dialogs/denomination_grid.h"
#include "cashmachines/dialogs/denomination_report.h"
#include "documents/jobs/print_job.h"
#include "foundation/format/money.h"
#include "foundation/messages/message_queue.h"
#include "foundation/time/clocks.h"
#include "support/fake_clock.h"

namespace {

// RunCashWaitBox() returns true when the operation reports its end and false when the operator
// agrees to abort. The fake clock must exist before start is read, or the differences would mix
// two clocks.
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
    // A "no" starts the full wait again, so the second question is measured from the first and not
    // from the start.
    EXPECT_GT(asked_at[1] - asked_at[0], kCashWaitAbortMs);
    // Giving up must release the user task guard as well as a normal end does.
    EXPECT_EQ(UserTaskGuard::Holders(), 0);

    // Without the permission it waits for the operation, however long it runs.
    box.allow_abort = false;
    asked = 0;
    // Five times the limit leaves room for several questions, so a count of zero proves that
    // allow_abort is obeyed.
    const int64_t until = MonotonicMillis() + 5 * kCashWaitAbortMs;
    EXPECT_TRUE(RunCashWaitBox(
        box, [&] { return MonotonicMillis() > until; }, ask));
    EXPECT_EQ(asked, 0);
}

TEST(CashButtonMenu, AButtonRunsOnlyWithItsAccessAndARefusalSaysSo) {
    ClearBufferedMessages();
    std::vector<int> ran;
    const CashMenuButton buttons[] = {
        {1, "Inventory", 2, 3, 205, "Inventory", [&] { ran.push_back(1); }},
        {13, "Status", 2, 46, 0, nullptr, [&] { ran.push_back(13); }},
    };
    CashButtonMenu menu;
    menu.title = "Glory";
    menu.buttons = buttons;
    // Refuses exactly the access number that the first button carries; the second one carries 0
    // and passes.
    menu.may_do = [](int access) { return access != 205; };
    EXPECT_FALSE(PressCashMenuButton(menu, 1));
    EXPECT_EQ(BufferedMessageCount(), 1u);
    EXPECT_TRUE(PressCashMenuButton(menu, 13));
    // No button has the id 99, so nothing runs.
    EXPECT_FALSE(PressCashMenuButton(menu, 99));
    menu.may_do = [](int) { return true; };
    EXPECT_TRUE(PressCashMenuButton(menu, 1));
    // 13 comes first because the earlier press of button 1 was refused and left no entry.
    EXPECT_EQ(ran, (std::vector<int>{13, 1}));
    ClearBufferedMessages();

    // An amount prompt's OK needs a positive amount unless its own rule says otherwise.
    CashAmountPrompt prompt;
    EXPECT_FALSE(CashAmountAllowed(prompt, 0));
    EXPECT_TRUE(CashAmountAllowed(prompt, 0.01));
    // The prompt's own rule replaces the default one, so zero is now accepted.
    prompt.allows = [](double value) { return value >= 0; };
    EXPECT_TRUE(CashAmountAllowed(prompt, 0));
}

TEST(DenominationGrid, CountsStayWithinWhatTheMachineHoldsAndOkFollowsTheRule) {
    DenominationList held;
    held.Add({DenominationKind::Note, 1000, 0, 1});  // one 10.00 note held
    held.Add({DenominationKind::Coin, 200, 0, 0});   // no 2.00 coins
    held.Add({DenominationKind::Coin, 50, 0, 20});

    // Values are in cents: the chosen pieces must come to exactly 11.00.
    DenominationCounts exchange(held, true, DenominationOkRule::EqualsTarget, 1100);
    exchange.Add(0, 1);
    exchange.Add(0, 1);
    // The second Add() has no effect, as the machine holds a single note.
    EXPECT_EQ(exchange.Row(0).count, 1);
    EXPECT_TRUE(exchange.Capped(0));
    EXPECT_FALSE(exchange.Usable(1));
    exchange.Add(1, 1);
    EXPECT_EQ(exchange.Row(1).count, 0);
    EXPECT_FALSE(exchange.OkAllowed());
    // 1000 + 2 x 50 = 1100, which meets the target.
    exchange.Set(2, 2);
    EXPECT_TRUE(exchange.OkAllowed());
    exchange.Set(2, 99);
    // 99 is cut to the 20 coins held, which makes 1000 + 20 x 50 = 2000 and misses the target
    // again.
    EXPECT_EQ(exchange.Row(2).count, 20);
    EXPECT_FALSE(exchange.OkAllowed());

    // Levelling: any total that reaches the target is taken, and becomes the target.
    DenominationCounts levelling(held, true, DenominationOkRule::AtLeastTarget, 1000);
    levelling.Set(0, 1);
    levelling.Set(2, 4);
    EXPECT_TRUE(levelling.OkAllowed());
    // 1000 + 4 x 50 = 1200 is above the 1000 asked for, so the target moves up. Clean() brings
    // back the original one along with empty counts.
    EXPECT_EQ(levelling.TargetCents(), 1200);
    levelling.Clean();
    EXPECT_EQ(levelling.TargetCents(), 1000);
    EXPECT_EQ(levelling.TotalCents(), 0);

    // Setting a fund: no limits, any counts.
    DenominationCounts fund(held, false, DenominationOkRule::Free, 0);
    fund.Set(1, 1500);
    // Without limits even a row with no pieces held can be filled, but a count still stops at 999.
    EXPECT_EQ(fund.Row(1).count, 999);
    EXPECT_TRUE(fund.OkAllowed());
}

TEST(DenominationReport, ThePrintoutListsEveryRowSmallestFirstAndTheTotalsOfCoinsAndNotes) {
    FakeClock clock;
    DenominationList moved;
    // Added out of order on purpose of the check below: the rows must come out sorted by value,
    // not as they were added.
    moved.Add({DenominationKind::Note, 1000, 2});
    moved.Add({DenominationKind::Coin, 50, 3});
    moved.Add({DenominationKind::Coin, 200, 1});
    DenominationReport report;
    report.print_heading = "SafePay Replenish Relatory";
    PrintJob job;
    BuildDenominationPrintout(report, moved, job);
    XmlNode text("lines");
    job.ToTextLines(text);
    std::string printed;
    for (const auto& line : text.Children()) printed += std::string(line->Text().View()) + "\n";
    // Each search gives the first place where an amount appears, so comparing the positions
    // compares the order of the rows.
    const size_t half = printed.find(FormatMoney(0.50).View());
    const size_t two = printed.find(FormatMoney(2.00).View());
    const size_t ten = printed.find(FormatMoney(10.00).View());
    ASSERT_NE(half, std::string::npos) << printed;
    EXPECT_LT(half, two);
    EXPECT_LT(two, ten);
    EXPECT_NE(printed.find("SafePay Replenish Relatory"), std::string::npos);
    EXPECT_NE(printed.find("Total Coins Inserted:"), std::string::npos);
    // Coins: 3 x 0.50 + 1 x 2.00 = 3.50. With the two notes of 10.00 the whole comes to 23.50.
    EXPECT_NE(printed.find(std::string(FormatMoney(3.50).View())), std::string::npos) << printed;
    EXPECT_NE(printed.find(std::string(FormatMoney(23.50).View())), std::string::npos) << printed;
}

}  // namespace
