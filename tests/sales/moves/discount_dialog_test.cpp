// The discount dialog driven as a waiter would: lines moved to the right by their buttons, a
// percentage or a value typed, OK pressed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>

#include "data/catalogue/document_records.h"
#include "data/catalogue/employee_records.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/parameter_records.h"
#include "data/catalogue/product_records.h"
#include "data/journal/journal.h"
#include "data/memory/remembered_values.h"
#include "foundation/settings/terminal_identity.h"
#include "sales/tables/mesa.h"
#include "support/master_services.h"
#include "support/site_tables.h"
#include "support/temp_folder.h"
#include "ui/components/edit.h"
#include "ui/dialogs/dialog_fixture.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"

namespace {

constexpr int kWaiter = 7;

// A master in a folder of its own, so that the dialog's counter numbers are handed out.
class DiscountDialogTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(folder_.Path().c_str()), 0);
        mkdir("files", 0755);
        mkdir("files/data", 0755);
        mkdir("temp", 0755);
        ThisTerminal.number = 1;
        Journal::Instance().Reset();
        RecoverLostTransactions();
        StartMasterServices();
        site_.Of<DocCounterRecord>();
        LocalRecord local;
        local.code = 1;
        CopyText(local.tables, "1:9");
        local.price_type = 1;
        site_.Put(local);
        Mesa::SetLinesPresenter([](const Mesa& mesa, ListBox& list, bool skip_subtotalled) {
            mesa.lines.Show(list, false, skip_subtotalled);
        });
        table_.Open(kWaiter, 2, 500);
        LineItem item;
        item.operation_type = 1;
        item.product_code = 10;
        item.qnt = 2;
        item.base_price = 10;
        item.employee_code = kWaiter;
        (void)table_.lines.Append(item);
        table_.RecalcTotal();
        employee_.code = kWaiter;
        RememberedValues().Clear();
    }
    void TearDown() override {
        Mesa::SetLinesPresenter(nullptr);
        RememberedValues().Clear();
        StopMasterServices();
        Journal::Instance().Reset();
        ASSERT_EQ(chdir(previous_), 0);
        DialogFixture::TearDown();
    }
    // The shown button or field of the dialog on top with the code.
    static Component* Shown(int code) {
        Window* top = TopWindow();
        for (int i = 0; top != nullptr && i < top->components.Count(); ++i) {
            Component* component = top->components.Get(i);
            if (component->code == code && component->IsVisible()) return component;
        }
        return nullptr;
    }
    // A touch on the button or field of the dialog on top, and its release.
    static std::vector<std::function<void()>> Tap(int code) {
        auto place = [code](int buttons) {
            const Component* component = Shown(code);
            ASSERT_NE(component, nullptr) << code;
            SetPointerState((component->x1 + component->x2) / 2, (component->y1 + component->y2) / 2, buttons,
                            false);
        };
        return {[place] { place(1); }, [place] { place(0); }};
    }
    static Edit* Field(int code) { return static_cast<Edit*>(Shown(code)); }
    // Each group of steps, with a pause after it in which the dialog answers.
    void Run(std::vector<std::vector<std::function<void()>>> groups) {
        std::vector<std::function<void()>> steps;
        for (auto& group : groups) {
            steps.insert(steps.end(), group.begin(), group.end());
            steps.insert(steps.end(), 3, [] {});
        }
        ScriptedSteps scripted(std::move(steps));
        table_.DiscountDialog(employee_);
    }

    TempFolder folder_;
    char previous_[4096];
    SiteTables site_;
    Mesa table_{3, 1, true};
    EmployeeRecord employee_{};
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
    EXPECT_DOUBLE_EQ(RecallDouble("Oferta%d", kWaiter), 100);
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
