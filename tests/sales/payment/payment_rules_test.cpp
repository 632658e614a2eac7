/*
 * Checks the sums and the order of work behind a payment without opening a dialog. Amounts handed
 * over go through BuildPaymentLines for one method, or through ComputeSplitFigures, SplitSettles
 * and SettleSplitLines for several, and either way the booked lines must add up to the total with
 * the change reported beside them. The lookups for invoice limit, loyalty methods and wallet
 * payments read rows and settings that each test puts in place first. The payment steps live in a
 * list shared by the whole program, so their tests clear it before and after use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "data/catalogue/parameter_records.h"
#include "foundation/settings/program_settings.h"
#include "sales/payment/payment_rules.h"
#include "sales/payment/payment_steps.h"
#include "sales/tables/mesa.h"
#include "support/site_tables.h"

namespace {

// No payment method or parameter is put in by default, so each test adds the rows its rule depends
// on.
class PaymentRulesTest : public ::testing::Test {
  protected:
    // The rate is what one unit of the method is worth in base currency.
    void AddMethod(int code, const char* name, double rate, bool gives_change) {
        PaymentMethodRecord method{};
        method.code = code;
        CopyText(method.name, name);
        method.parent = code;
        method.rate = rate;
        method.forpay = 1;
        method.change = gives_change ? 1 : 0;
        tables_.Put(method);
    }
    // The value is stored as text in dscr, not as a number in valor, and the row counts for the
    // one local given in codigo.
    void SetLocalParam(int local, const char* code, const char* text) {
        ParamRecord record{};
        record.codigo = local;
        CopyText(record.tipo, code);
        CopyText(record.dscr, text);
        tables_.Put(record);
    }
    static double Sum(const std::vector<PaymentLine>& lines) {
        double sum = 0;
        for (const PaymentLine& line : lines) sum += line.value;
        return sum;
    }

    SiteTables tables_;
};

TEST_F(PaymentRulesTest, TheMinimumInvoiceAllowsOneMillionthBelowTheLocalsLimit) {
    SetLocalParam(7, "MINFAC", "50");
    EXPECT_TRUE(ExceedsMinimumInvoice(50.0, 7));
    // This is 0.0000005 under the limit and so within the millionth allowed, while 49.99 is 0.01
    // short and fails.
    EXPECT_TRUE(ExceedsMinimumInvoice(49.9999995, 7));
    EXPECT_FALSE(ExceedsMinimumInvoice(49.99, 7));
    EXPECT_FALSE(ExceedsMinimumInvoice(5000.0, 8));  // no parameter: 999999
}

TEST_F(PaymentRulesTest, OneMethodPaymentsSumToTheTotal) {
    AddMethod(3, "Visa", 1, false);
    AddMethod(5, "Dollar", 0.8, false);
    // The payment's fields are filled by position: total, method, rate, amount handed over in that
    // method's units, wallet amount, wallet method, and whether the change gets a line of its own.
    // The amount handed over includes the wallet's part: 30 with a wallet of 10 means 20 in cash.
    struct Case {
        const char* what;
        TenderedPayment payment;
        std::vector<std::pair<double, int>> lines;
        double change;
    };
    const std::vector<Case> cases = {
        {"exact cash", {27.11, 1, 1, 27.11, 0, 1, false}, {{27.11, 1}}, 0},
        {"cash with change", {27.11, 1, 1, 30, 0, 1, false}, {{27.11, 1}}, 2.89},
        {"tendered and change", {12.5, 3, 1, 20, 0, 1, true}, {{20, 3}, {-7.5, 1}}, 7.5},
        // 20 units worth 0.8 each are 16 in base currency: 3.5 change in cash.
        {"foreign rate, tendered and change", {12.5, 5, 0.8, 20, 0, 1, true}, {{16, 5}, {-3.5, 1}}, 3.5},
        {"foreign rate, one line", {12.5, 5, 0.8, 20, 0, 1, false}, {{12.5, 5}}, 3.5},
        {"wallet covers part", {27.11, 1, 1, 30, 10, 9, false}, {{10, 9}, {17.11, 1}}, 2.89},
        {"wallet covers all", {10, 1, 1, 10, 10, 9, false}, {{10, 9}}, 0},
        {"wallet part, tendered and change",
         {27.11, 1, 1, 30, 10, 9, true},
         {{10, 9}, {20, 1}, {-2.89, 1}},
         2.89},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PaymentLines made = BuildPaymentLines(c.payment);
        // The sizes must agree before the lines are indexed. A mismatch ends the whole test, so
        // later cases do not run.
        ASSERT_EQ(made.lines.size(), c.lines.size());
        for (size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_NEAR(made.lines[i].value, c.lines[i].first, 1e-9);
            EXPECT_EQ(made.lines[i].method, c.lines[i].second);
        }
        EXPECT_NEAR(made.change, c.change, 1e-9);
        EXPECT_NEAR(Sum(made.lines), c.payment.total, 1e-9);
    }
}

TEST_F(PaymentRulesTest, SplitPaymentsHandBackTheCashOverpaidAndSumToTheTotal) {
    AddMethod(1, "Cash", 1, true);
    AddMethod(3, "Visa", 1, false);
    // 27.11 paid 20.00 by card and 10.00 in cash: 2.89 change, the cash line keeps 7.11.
    std::vector<SplitLine> lines = {{20.0, 3}, {10.0, 1}};
    // The remainder goes below zero when too much is paid: 27.11 - 30 = -2.89. Cash gives change
    // and its 10 covers that, so the split settles.
    SplitFigures figures = ComputeSplitFigures(lines, 27.11);
    EXPECT_NEAR(figures.remaining, -2.89, 1e-9);
    EXPECT_NEAR(figures.change, 2.89, 1e-9);
    EXPECT_TRUE(SplitSettles(figures));
    PaymentLines settled = SettleSplitLines(lines, 27.11);
    ASSERT_EQ(settled.lines.size(), 2u);
    EXPECT_NEAR(settled.lines[0].value, 20.0, 1e-9);
    EXPECT_NEAR(settled.lines[1].value, 7.11, 1e-9);
    EXPECT_EQ(settled.lines[1].method, 1);
    EXPECT_NEAR(settled.change, 2.89, 1e-9);
    EXPECT_NEAR(Sum(settled.lines), 27.11, 1e-9);

    // Overpaid by card alone: nothing to hand back from, so it does not settle until the change
    // is entered as a line of its own.
    lines = {{35.0, 3}};
    // 5 too much, but Visa gives no change, so the overpayment blocks the split.
    EXPECT_FALSE(SplitSettles(ComputeSplitFigures(lines, 30)));
    // 35 - 5 leaves nothing over, and settling then takes the change from this negative line
    // instead of trimming another.
    lines.push_back({-5.0, 1});
    figures = ComputeSplitFigures(lines, 30);
    EXPECT_TRUE(SplitSettles(figures));
    settled = SettleSplitLines(lines, 30);
    EXPECT_NEAR(settled.change, 5.0, 1e-9);
    EXPECT_NEAR(Sum(settled.lines), 30.0, 1e-9);

    // Short of the total never settles.
    lines = {{20.0, 1}};
    // Cash makes no difference here, as 7.11 is still owed.
    EXPECT_FALSE(SplitSettles(ComputeSplitFigures(lines, 27.11)));
}

TEST_F(PaymentRulesTest, LoyaltyMethodsAreListedBySettingAndWalletPaymentsByProcess) {
    // The codes may be separated by commas, blanks or line breaks.
    ProgramSettings.Set("LOYALTYPAYMETHODS", "4, 12\n7");
    PaymentSet set;
    PaymentLine line;
    line.method = 3;
    set.SetLines({line});
    const PaymentSet* sets[] = {&set};
    EXPECT_FALSE(HasLoyaltyPayMethod(sets));
    line.method = 12;
    // The braces copy the line, so each change to it needs a new SetLines before the set shows it.
    set.SetLines({line});
    EXPECT_TRUE(HasLoyaltyPayMethod(sets));
    line.method = 1;  // "12" must not match "1"
    set.SetLines({line});
    EXPECT_FALSE(HasLoyaltyPayMethod(sets));
    ProgramSettings.Set("LOYALTYPAYMETHODS", nullptr);

    CelupayTransaction pending{};
    pending.code = 1;
    pending.process = 55;
    pending.status = 1;
    pending.amount = 10;
    pending.pay_method_code = 6;
    tables_.Put(pending);
    // Same process and amount, so the status alone keeps this one out of the result.
    CelupayTransaction failed = pending;
    failed.code = 2;
    failed.status = 2;
    tables_.Put(failed);
    CelupayTransaction by_plugin = pending;
    // Without a method code the choice falls to the method text.
    by_plugin.code = 3;
    by_plugin.pay_method_code = 0;
    CopyText(by_plugin.method, "../../etc/x");  // never a path; booked as cash
    tables_.Put(by_plugin);
    const std::vector<CelupayTransaction> found = PendingWalletPayments(55);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(WalletPaymentMethod(found[0]), 6);
    EXPECT_EQ(WalletPaymentMethod(found[1]), 1);
    EXPECT_TRUE(PendingWalletPayments(56).empty());
}

TEST(PaymentSteps, StepsRunInKindOrderAndStopAtTheFirstFailure) {
    ClearPaymentSteps();
    Mesa table(1, 1, true);
    PaymentSet set;
    EXPECT_EQ(RunPaymentSteps(table, set), PaymentStepResult::Passed);  // no rows: passes

    std::vector<int> ran;
    bool machine_fails = false;
    // Added in the order 3, 1, 2 on purpose: each number is the place its kind should run in, so a
    // list run in order of adding would fail.
    AddPaymentStep(PaymentStepKind::CashMachine, "cash machine", [&](Mesa&, PaymentSet&) {
        ran.push_back(3);
        return machine_fails ? PaymentStepResult::Failed : PaymentStepResult::Passed;
    });
    AddPaymentStep(PaymentStepKind::CardTerminal, "card terminal", [&](Mesa&, PaymentSet&) {
        ran.push_back(1);
        return PaymentStepResult::Passed;
    });
    AddPaymentStep(PaymentStepKind::PaymentService, "payment service", [&](Mesa&, PaymentSet& payments) {
        ran.push_back(2);
        // 99 is just this test's switch to make the service fail on the second run.
        return payments.print_kind == 99 ? PaymentStepResult::Failed : PaymentStepResult::Passed;
    });
    EXPECT_EQ(RunPaymentSteps(table, set), PaymentStepResult::Passed);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));

    ran.clear();
    set.print_kind = 99;
    EXPECT_EQ(RunPaymentSteps(table, set), PaymentStepResult::Failed);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));  // the cash machine takes no money after a failure
    // The steps hold references to this test's locals and must be gone before those are.
    ClearPaymentSteps();
}

TEST(PaymentSteps, AFailureUndoesTheStepsThatHadTakenMoneyLatestFirst) {
    ClearPaymentSteps();
    Mesa table(1, 1, true);
    PaymentSet set;
    std::vector<std::string> log;
    bool machine_fails = true;
    // The last argument is the undo, called when a later step fails. The cash machine below is
    // added without one, so its own failure logs nothing more.
    AddPaymentStep(
        PaymentStepKind::CardTerminal, "card terminal",
        [&](Mesa&, PaymentSet&) {
            log.push_back("card charged");
            return PaymentStepResult::Passed;
        },
        [&] { log.push_back("card refunded"); });
    AddPaymentStep(
        PaymentStepKind::PaymentService, "payment service",
        [&](Mesa&, PaymentSet&) {
            log.push_back("service paid");
            return PaymentStepResult::Passed;
        },
        [&] { log.push_back("service returned"); });
    AddPaymentStep(PaymentStepKind::CashMachine, "cash machine", [&](Mesa&, PaymentSet&) {
        log.push_back("machine");
        return machine_fails ? PaymentStepResult::Failed : PaymentStepResult::Passed;
    });
    EXPECT_EQ(RunPaymentSteps(table, set), PaymentStepResult::Failed);
    EXPECT_EQ(log, (std::vector<std::string>{"card charged", "service paid", "machine", "service returned",
                                             "card refunded"}));
    // The retry charges once, and a close that goes through undoes nothing.
    log.clear();
    // The step reads this flag by reference, so the retry passes without adding the steps again.
    machine_fails = false;
    EXPECT_EQ(RunPaymentSteps(table, set), PaymentStepResult::Passed);
    EXPECT_EQ(log, (std::vector<std::string>{"card charged", "service paid", "machine"}));
    ClearPaymentSteps();
}

}  // namespace
