/*
 * Tests the questions and checks that come up while a sale is being entered: the purchase document
 * of a refund, the number of persons, the right to cancel lines, the wait for a closed drawer and
 * the test order. Settings, local options and access rights are written to site tables, and
 * outside answers come from callbacks the tests install. Where a call opens a dialog and blocks,
 * ScriptedSteps must be set up before it, since its steps play the user while the call runs.
 * Country flags, callbacks and the drawer flag are global and are reset after each test.
 */
#include "sales/screens/sales_request_steps.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/product_records.h"
#include "devices/drawers/drawer_status.h"
#include "foundation/settings/program_settings.h"
#include "sales/lines/order_line_list.h"
#include "sales/pricing/prices.h"
#include "sales/tables/mesa.h"
#include "support/site_tables.h"
#include "ui/components/button.h"
#include "ui/components/edit.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/input/key_ring.h"

namespace {

// Table 5 of local 1; employee 3 of access level 2.
class SalesRequestStepsTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        saved_flags_ = CountryFlags;
        CountryFlags = 0;
        tables_.Of<AccessRightRecord>();
        tables_.Of<LocalSettingRecord>();
        EmployeeRecord employee{};
        employee.code = 3;
        employee.category = 2;
        tables_.Put(employee);
        local_.code = 1;
        tables_.Put(local_);
    }
    void TearDown() override {
        // The tests install lambdas that capture their own local variables by reference, so these
        // must not stay installed once a test has returned.
        SetPurchaseDocumentChoice(nullptr);
        SetLoyaltyPersonsQuery(nullptr);
        DrawerOpenFlag = 0;
        CountryFlags = saved_flags_;
        DialogFixture::TearDown();
    }
    void SetArea(int number, int value) {
        LocalSettingRecord setting{};
        setting.local_code = 1;
        setting.conf_id = number;
        setting.value = value;
        tables_.Put(setting);
    }
    // The member and the stored record are changed together: some calls are handed local_, while
    // AskPurchaseDocument gets just the table and the lines.
    void SetLocalOptions(int a, int b) {
        local_.mloc_autf = a;
        local_.mloc_aut2 = b;
        tables_.Put(local_);
    }
    // Group 2 is the category of employee 3. The tests call the same check before and after this
    // to show that an operation with no record is allowed.
    void Deny(int operation) {
        AccessRightRecord denied{};
        denied.group_code = 2;
        denied.access_id = operation;
        denied.allow = 0;
        tables_.Put(denied);
    }

    SiteTables tables_;
    LocalRecord local_{};
    Mesa table_{5, 1, true};
    OrderLineList lines_;
    uint32_t saved_flags_ = 0;
};

TEST_F(SalesRequestStepsTest, ARefundLocalAsksItsPurchaseDocumentWhenItMust) {
    struct Case {
        const char* name;
        int a, b;
        uint32_t country;
        bool always_ask;
        bool needed;
    };
    // A refund local needs its document when setting 47 is on or the country flag is set. Without
    // the refund option neither matters, and external software overrides the country flag.
    const std::vector<Case> cases = {
        {"not a refund local", 0, 0, kSpanishRules, true, false},
        {"refund local that always asks", 0, kLocal2Refund, 0, true, true},
        {"refund local under certified rules", 0, kLocal2Refund, kSpanishRules, false, true},
        {"documents handled by external software", kLocalExternalSoftware, kLocal2Refund, kSpanishRules,
         false, false},
        {"refund local without either", 0, kLocal2Refund, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetLocalOptions(c.a, c.b);
        CountryFlags = c.country;
        SetArea(47, c.always_ask ? 1 : 0);
        EXPECT_EQ(PurchaseDocumentNeeded(table_, local_).has_value(), c.needed);
    }
}

TEST_F(SalesRequestStepsTest, ThePurchaseDocumentChoiceDecidesTheRequest) {
    SetLocalOptions(0, kLocal2Refund);
    SetArea(47, 1);
    SetArea(46, 1);
    // Nobody to choose the original document: the refund stops.
    EXPECT_EQ(AskPurchaseDocument(table_, lines_), PurchaseDocumentStep::Stop);

    PurchaseDocumentRequest seen;
    int answer = 0;
    // The lambda reads answer by reference, so the loop below changes the reply without installing
    // it again. The request is copied because it is checked after the calls have returned.
    SetPurchaseDocumentChoice([&](Mesa&, OrderLineList&, const PurchaseDocumentRequest& request) {
        seen = request;
        return answer;
    });
    // 0 means there is nothing to do and the positive 4 lets the refund go on. The two negative
    // answers differ: -2 drops the lines and -1 stops.
    const std::vector<std::pair<int, PurchaseDocumentStep>> answers = {{0, PurchaseDocumentStep::NothingToDo},
                                                                       {4, PurchaseDocumentStep::GoOn},
                                                                       {-2, PurchaseDocumentStep::DropLines},
                                                                       {-1, PurchaseDocumentStep::Stop}};
    for (const auto& [given, step] : answers) {
        answer = given;
        EXPECT_EQ(AskPurchaseDocument(table_, lines_), step) << given;
    }
    EXPECT_EQ(seen.kind, 2);
    EXPECT_EQ(seen.table_number, 5);
    EXPECT_TRUE(seen.with_loyalty_card);
    EXPECT_FALSE(seen.legacy_form);
}

TEST_F(SalesRequestStepsTest, PersonsComeFromTheLoyaltyServiceOrAreAsked) {
    SetArea(37, 1);
    SetArea(48, 1);
    int given = 4;
    // given is captured by reference, so each later assignment changes what the service reports.
    SetLoyaltyPersonsQuery([&](const Mesa&) { return given; });
    EXPECT_EQ(RequestPersons(table_, lines_, local_, -1), 4);
    // The service would still say 4, but a number that is passed in wins over it.
    EXPECT_EQ(RequestPersons(table_, lines_, local_, 2), 2);  // already known

    // A connection error is told before the number is asked.
    given = -1;
    std::vector<std::string> warning;
    {
        // The first Enter dismisses the warning, and the 3 and the second Enter answer the number
        // dialog behind it. The labels are read in the first step, while the warning is still on
        // top.
        ScriptedSteps steps({[&] { warning = TopLabels(); }, [] { Key(kKeyEnter, 13); },
                             [] { Key('3', '3'); }, [] { Key(kKeyEnter, 13); }});
        EXPECT_EQ(RequestPersons(table_, lines_, local_, -1), 3);
    }
    ASSERT_FALSE(warning.empty());
    EXPECT_EQ(warning[0], "Error connecting to loyalty server");

    // No walk-in count from the service: asked without a warning.
    given = kNoLoyaltyPersons;
    std::vector<std::string> asked;
    {
        // There is no step to dismiss a warning here, so the 6 goes to the number dialog, which
        // has to be the first one to open.
        ScriptedSteps steps(
            {[&] { asked = TopLabels(); }, [] { Key('6', '6'); }, [] { Key(kKeyEnter, 13); }});
        EXPECT_EQ(RequestPersons(table_, lines_, local_, -1), 6);
    }
    EXPECT_TRUE(std::find(asked.begin(), asked.end(), "Error connecting to loyalty server") == asked.end());
}

TEST_F(SalesRequestStepsTest, CancellingAfterASubtotalNeedsItsRight) {
    table_.state.is_open = 1;
    EXPECT_TRUE(MayCancelLines(table_, 3));
    // A printed subtotal alone does not block cancelling. It takes the denied right 313 as well,
    // and with the subtotal flag back at 0 the denial no longer matters.
    table_.state.subtotal_printed = 1;
    EXPECT_TRUE(MayCancelLines(table_, 3));
    Deny(313);
    EXPECT_FALSE(MayCancelLines(table_, 3));
    table_.state.subtotal_printed = 0;
    EXPECT_TRUE(MayCancelLines(table_, 3));
}

TEST_F(SalesRequestStepsTest, TheDrawerWaitEndsWhenTheDrawerClosesOrIsCancelled) {
    DrawerOpenFlag = 1;
    EXPECT_TRUE(WaitForDrawerClosed(3, true));  // allowed to work with the drawer open

    // From here on the open drawer holds the employee up, so the calls below open the waiting
    // dialog.
    Deny(321);
    // Starts as true so that the check fails if the step that looks for the button never runs.
    bool cancel_shown = true;
    {
        ScriptedSteps steps({[&] {
                                 auto* cancel = static_cast<Button*>(TopWindow()->FindComponentByCode(2));
                                 cancel_shown = cancel && cancel->IsVisible();
                             },
                             [] {
                                 // The drawer status arrives while the dialog is open and ends the
                                 // wait with true, without any key or click.
                                 HandleDrawerStatus(std::vector<uint8_t>{51, 0});
                             }});
        EXPECT_TRUE(WaitForDrawerClosed(3, false));
    }
    EXPECT_FALSE(cancel_shown);  // nothing to drop

    DrawerOpenFlag = 1;
    std::vector<std::string> labels;
    {
        int x = 0, y = 0;
        ScriptedSteps steps({[&] {
                                 labels = TopLabels();
                                 Component* cancel = TopWindow()->FindComponentByCode(2);
                                 // The centre of the cancel button can only be worked out while
                                 // the dialog exists. The press and the release are separate
                                 // steps, which together make the click.
                                 x = (cancel->x1 + cancel->x2) / 2;
                                 y = (cancel->y1 + cancel->y2) / 2;
                             },
                             [&] { SetPointerState(x, y, 1, false); },
                             [&] { SetPointerState(x, y, 0, false); }});
        // Cancelling returns false, so a caller can tell it from a drawer that was closed.
        EXPECT_FALSE(WaitForDrawerClosed(3, true));
    }
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels[0], "Please close the drawer to continue");
}

}  // namespace

namespace {

TEST_F(SalesRequestStepsTest, TheTestOrderTakesOneOfEveryNormalAndSerialProduct) {
    // Types 0 and 5 are taken, and types 1 and 2 are left out although they are for sale and
    // priced too. That leaves products 10 and 12, on a line each.
    for (const auto& [code, type] : std::vector<std::pair<int, int>>{{10, 0}, {11, 1}, {12, 5}, {13, 2}}) {
        ProductRecord product{};
        product.code = code;
        product.product_type = type;
        product.forsale = 1;
        product.price1 = 2.5;
        tables_.Put(product);
    }
    AddEveryProduct(lines_, table_, 3);
    ASSERT_EQ(lines_.Count(), 2);
    EXPECT_EQ(lines_.At(0).main.product_code, 10);
    EXPECT_EQ(lines_.At(1).main.product_code, 12);
}

}  // namespace
