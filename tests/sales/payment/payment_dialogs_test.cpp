// The payment dialogs driven as a cashier would: amounts typed, method buttons pressed by their
// keys, OK pressed; the set they leave must sum to the table total with the change beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/catalogue/cash_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/parameter_records.h"
#include "sales/paying/payment_dialogs.h"
#include "sales/tables/mesa.h"
#include "support/site_tables.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/input/key_ring.h"

namespace {

// The tests count on cash being method 1, because a change line that nobody pressed for is booked
// under that code too, as the -7.5 after a card payment shows.
constexpr int kCash = 1;
constexpr int kCard = 3;

// Each test starts with an open table for two persons owing 27.11, employee 7, and two methods of
// which just cash gives change. A test that needs another total or more rows changes them before
// it opens its dialog.
class PaymentDialogsTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        AddMethod(kCash, "Cash", true);
        AddMethod(kCard, "Card", false);
        table_.state.is_open = 1;
        table_.header.total = 27.11;
        table_.header.persons = 2;
        employee_.code = 7;
    }
    // A rate of 1 keeps amounts in base currency, so the figures the tests expect need no
    // conversion.
    void AddMethod(int code, const char* name, bool gives_change) {
        PaymentMethodRecord method{};
        method.code = code;
        CopyText(method.name, name);
        method.parent = code;
        method.rate = 1;
        method.forpay = 1;
        method.change = gives_change ? 1 : 0;
        tables_.Put(method);
    }
    void SetParam(const char* code, int value) {
        ParamRecord record{};
        CopyText(record.tipo, code);
        record.valor = value;
        tables_.Put(record);
    }
    // The n-th edit field of the dialog on top.
    static Edit* TopEdit(int n) {
        Window* top = TopWindow();
        // The && chain lowers n at edit fields alone, so TopEdit(1) passes over the first edit and
        // returns the second, whatever labels or buttons lie between. The result is null when no
        // window is open or it has too few edits.
        for (int i = 0; top != nullptr && i < top->components.Count(); ++i)
            if (top->components.Get(i)->Kind() == ComponentKind::Edit && n-- == 0)
                return static_cast<Edit*>(top->components.Get(i));
        return nullptr;
    }
    // The code is the component's own, not a payment method: 1 is OK and 4 is the partial-payment
    // button. The cast is unchecked, so the code must belong to a button.
    static Button* TopButton(int code) {
        Window* top = TopWindow();
        return top ? static_cast<Button*>(top->FindComponentByCode(code)) : nullptr;
    }
    // Ctrl with F1 + code presses the button of method code.
    static void PressMethod(int code) { Key((kKeyF1 + code) | kKeyCtrl); }
    static void PressOk() { Key(kKeyEnter, 13); }
    // Negative change lines count as well: 20 + 15 - 5 gives 30, the table total.
    static double Sum(const PaymentSet& set) {
        double sum = 0;
        for (const PaymentLine& line : set.Lines()) sum += line.value;
        return sum;
    }

    // Declared before the table, so the site's tables exist when the Mesa is built and are
    // destroyed after it.
    SiteTables tables_;
    Mesa table_{5, 1, true};
    EmployeeRecord employee_{};
    PaymentSet set_;
};

TEST_F(PaymentDialogsTest, CardAndCashOverTheTotalGiveChangeFromTheCash) {
    // Both flags start at the opposite of what is expected, so a step that did not run fails the
    // test.
    bool ok_before_cash = true, ok_after_cash = false;
    // The steps are queued first and run while the dialog call below is still waiting for input,
    // which is why they can read its buttons and write to these locals. In the split dialog each
    // method press books a line from the typed value.
    ScriptedSteps steps({[] { TopEdit(0)->SetDouble(20.0); }, [] { PressMethod(kCard); },
                         [&] {
                             // 20 of 27.11 is paid here, so 7.11 is still missing and OK must be
                             // disabled.
                             ok_before_cash = TopButton(1)->IsEnabled();
                             TopEdit(0)->SetDouble(10.0);
                         },
                         [] { PressMethod(kCash); },
                         [&] {
                             ok_after_cash = TopButton(1)->IsEnabled();
                             PressOk();
                         }});
    ASSERT_EQ(SplitPaymentDialog(table_, employee_, set_, nullptr, false), SplitPaymentResult::Paid);
    EXPECT_FALSE(ok_before_cash);
    EXPECT_TRUE(ok_after_cash);
    ASSERT_EQ(set_.LineCount(), 2);
    EXPECT_NEAR(set_.Lines()[0].value, 20.0, 1e-9);
    EXPECT_EQ(set_.Lines()[0].method, kCard);
    // 20 + 10 is 30, which is 2.89 too much. It comes off the cash line, 10 - 2.89 = 7.11, and the
    // card line stays as typed.
    EXPECT_NEAR(set_.Lines()[1].value, 7.11, 1e-9);
    EXPECT_EQ(set_.Lines()[1].method, kCash);
    EXPECT_NEAR(set_.change, 2.89, 1e-9);
    EXPECT_NEAR(Sum(set_), 27.11, 1e-9);
    EXPECT_EQ(set_.document_type, 3);
    EXPECT_EQ(set_.print_kind, 0);
    EXPECT_EQ(set_.employee, 7);
    EXPECT_STREQ(set_.Lines()[0].text, "Payment Table 5");
}

TEST_F(PaymentDialogsTest, AnEmptyValuePaysWhatRemainsAndOverpaidCardNeedsItsChangeLine) {
    table_.header.total = 30;
    bool settled_short = true;
    ScriptedSteps steps({[] { TopEdit(0)->SetDouble(20.0); }, [] { PressMethod(kCard); },
                         [] { TopEdit(0)->SetDouble(15.0); }, [] { PressMethod(kCard); },
                         [&] { settled_short = TopButton(1)->IsEnabled(); },
                         [] { PressMethod(kCash); },  // an empty value: the 5 overpaid, handed back
                         [] { PressOk(); }});
    ASSERT_EQ(SplitPaymentDialog(table_, employee_, set_, nullptr, false), SplitPaymentResult::Paid);
    EXPECT_FALSE(settled_short);
    ASSERT_EQ(set_.LineCount(), 3);
    // Two card lines make 35 against 30, and the card gives no change. The remainder is 30 - 35 =
    // -5, and the empty value books just that under cash.
    EXPECT_NEAR(set_.Lines()[2].value, -5.0, 1e-9);
    EXPECT_EQ(set_.Lines()[2].method, kCash);
    // The line is negative but the change is reported as a positive amount.
    EXPECT_NEAR(set_.change, 5.0, 1e-9);
    EXPECT_NEAR(Sum(set_), 30.0, 1e-9);
}

TEST_F(PaymentDialogsTest, TheSplitDialogRefusesAnEmployeeWhoMayNotPay) {
    AccessRightRecord denied{};
    denied.group_code = 0;
    denied.access_id = 314;
    denied.allow = 0;
    tables_.Put(denied);
    CompositorRunning = false;  // the refusal goes to the console
    // No steps are queued, so the call has to return by itself, before any dialog waits for a key.
    EXPECT_EQ(SplitPaymentDialog(table_, employee_, set_, nullptr, false), SplitPaymentResult::Cancelled);
    EXPECT_EQ(set_.LineCount(), 0);
}

TEST_F(PaymentDialogsTest, TenderedAndChangeFormOnOneMethod) {
    // With this parameter at 1 the full amount handed over is booked, followed by a negative cash
    // line for the change, even for a card: 20 - 12.5 = 7.5.
    SetParam("CGWD", 1);
    table_.header.total = 12.5;
    // Here a method button just selects the method and nothing is booked until OK, so the amount
    // can be typed after it. Edit 1 is the "Paid" field.
    ScriptedSteps steps({[] { PressMethod(kCard); }, [] { TopEdit(1)->SetDouble(20.0); }, [] { PressOk(); }});
    ASSERT_EQ(PaymentDialog(table_, employee_, set_, {}, true), PaymentDialogResult::Paid);
    ASSERT_EQ(set_.LineCount(), 2);
    EXPECT_NEAR(set_.Lines()[0].value, 20.0, 1e-9);
    EXPECT_EQ(set_.Lines()[0].method, kCard);
    EXPECT_NEAR(set_.Lines()[1].value, -7.5, 1e-9);
    EXPECT_EQ(set_.Lines()[1].method, kCash);
    EXPECT_NEAR(set_.change, 7.5, 1e-9);
    EXPECT_EQ(table_.header.client_code, kNoClient);
}

// Without the local's must-type rule "Paid" starts at the total and, left as it is, pays it; an
// amount the cashier typed is what the customer handed over, and short of the total it pays nothing.
TEST_F(PaymentDialogsTest, ATypedAmountShortOfTheTotalKeepsTheDialogOpenWithoutTheRule) {
    std::vector<std::string> warning;
    std::string top_after_warning;
    ScriptedSteps steps({[] { TopEdit(1)->SetDouble(10.0); }, [] { PressOk(); },
                         [&] {
                             warning = TopLabels();
                             clock_.AdvanceMs(1000);
                         },
                         [] { Key(kKeyEnter, 13); },
                         [&] {
                             // The title shows that Enter closed the warning alone and that the
                             // payment dialog is still open beneath it.
                             top_after_warning = TopWindow() ? TopWindow()->title : "";
                             TopEdit(1)->SetDouble(30.0);
                         },
                         [] { PressOk(); }});
    ASSERT_EQ(PaymentDialog(table_, employee_, set_, {}, true), PaymentDialogResult::Paid);
    // The whole label is compared, letter for letter, so the dialog's text and this string have to
    // change together.
    EXPECT_NE(std::find(warning.begin(), warning.end(), "Must type in the value paid by the costumer"),
              warning.end());
    EXPECT_EQ(top_after_warning, "Payment");
    ASSERT_EQ(set_.LineCount(), 1);
    EXPECT_NEAR(set_.Lines()[0].value, 27.11, 1e-9);
    EXPECT_NEAR(set_.change, 2.89, 1e-9);

    // Left untouched, "Paid" still means the total.
    ScriptedSteps untouched({[] { PressOk(); }});
    ASSERT_EQ(PaymentDialog(table_, employee_, set_, {}, true), PaymentDialogResult::Paid);
    EXPECT_NEAR(set_.Lines()[0].value, 27.11, 1e-9);
}

TEST_F(PaymentDialogsTest, WalletPaymentsStartThePaidAmountOrHandOverToTheSplit) {
    CelupayTransaction wallet{};
    wallet.amount = 10;
    wallet.pay_method_code = kCard;
    wallet.status = 1;
    double paid_at_open = 0;
    ScriptedSteps steps({[&] {
                             paid_at_open = TopEdit(1)->GetDouble();
                             // The 30 is everything received, the wallet's 10 included: 30 - 27.11
                             // leaves 2.89 to hand back, and 27.11 - 10 leaves 17.11 for cash.
                             TopEdit(1)->SetDouble(30.0);
                         },
                         [] { PressMethod(kCash); }, [] { PressOk(); }});
    ASSERT_EQ(PaymentDialog(table_, employee_, set_, {wallet}, true), PaymentDialogResult::Paid);
    EXPECT_NEAR(paid_at_open, 10.0, 1e-9);
    // The wallet's 10 is a line of its own; the rest is cash, with 2.89 handed back.
    ASSERT_EQ(set_.LineCount(), 2);
    EXPECT_NEAR(set_.Lines()[0].value, 10.0, 1e-9);
    EXPECT_EQ(set_.Lines()[0].method, kCard);
    EXPECT_NEAR(set_.Lines()[1].value, 17.11, 1e-9);
    EXPECT_EQ(set_.Lines()[1].method, kCash);
    EXPECT_NEAR(set_.change, 2.89, 1e-9);

    // A wallet payment without an amount cannot start "Paid". The dialog asks for the split at
    // once, with no step queued.
    wallet.amount = 0;
    EXPECT_EQ(PaymentDialog(table_, employee_, set_, {wallet}, true), PaymentDialogResult::SplitAsked);
}

// The original-document row shows only where partial payment is barred (or in a credit-note area);
// the partial-payment button works only once there is a partial payment to hand over to.
TEST_F(PaymentDialogsTest, TheRowsAndThePartialButtonFollowTheRightAndThePartialPayment) {
    // The height tells whether the original-document row is there: 30 with it, 23 without.
    struct Case {
        bool barred;
        bool partial_available;
        int height;
        bool partial_enabled;
    };
    // The last case has a handler and is barred all the same: the bar wins and the button stays
    // disabled.
    for (const Case& c : {Case{false, false, 23, false}, Case{false, true, 23, true},
                          Case{true, false, 30, false}, Case{true, true, 30, false}}) {
        SetPartialPaymentHandler(
            c.partial_available ? PartialPaymentHandler([](Mesa&, const EmployeeRecord&) { return false; })
                                : PartialPaymentHandler());
        int height = 0;
        // Starts at the wrong answer for this case, so a step that did not run shows up as a
        // failure.
        bool enabled = !c.partial_enabled;
        ScriptedSteps steps({[&] {
                                 height = TopWindow()->height;
                                 enabled = TopButton(4)->IsEnabled();
                             },
                             [] { Key(kKeyEsc, 27); }});
        EXPECT_EQ(PaymentDialog(table_, employee_, set_, {}, c.barred), PaymentDialogResult::Cancelled);
        EXPECT_EQ(height, c.height) << "barred " << c.barred << ", partial " << c.partial_available;
        EXPECT_EQ(enabled, c.partial_enabled) << "barred " << c.barred << ", partial " << c.partial_available;
    }
    // The handler is set outside the fixture and would otherwise stay in place for later tests.
    SetPartialPaymentHandler(nullptr);
}

TEST_F(PaymentDialogsTest, PayRefusesBeforeItsDialogAndACancelKeepsTheTableOpenWithItsPersons) {
    CompositorRunning = false;  // the refusals go to the console
    table_.state.is_open = 0;
    EXPECT_EQ(table_.Pay(employee_, PayLock::Keep).result, PayResult::Refused);
    table_.state.is_open = 1;
    // The table is open now, so this refusal comes from the employee having no session row yet.
    EXPECT_EQ(table_.Pay(employee_, PayLock::Keep).result, PayResult::Refused);  // not clocked in

    CurSessionRecord session{};
    session.codigo = employee_.code;
    session.numero = 1;
    tables_.Put(session);
    CompositorRunning = true;
    ScriptedSteps steps({[] { TopEdit(4)->SetInt(4); },  // "Clients"
                         [] { Key(kKeyEsc, 27); }});
    const PayOutcome outcome = table_.Pay(employee_, PayLock::Keep);
    // Refused means stopped before the dialog opened. NotPaid means it opened and was left without
    // paying.
    EXPECT_EQ(outcome.result, PayResult::NotPaid);
    EXPECT_TRUE(outcome.NotPaid());
    EXPECT_TRUE(table_.state.is_open);
    // The number of persons typed is kept although the dialog was cancelled: it goes from 2 to 4
    // while the total stays the same.
    EXPECT_EQ(table_.header.persons, 4);
    EXPECT_NEAR(table_.header.total, 27.11, 1e-9);
}

}  // namespace
