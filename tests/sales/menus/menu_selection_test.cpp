// The menu selection dialog driven by touches on its buttons, as a touch screen would, while the
// dialog waits.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "foundation/scheduler/scheduler.h"
#include "sales/menus/menu_model.h"
#include "sales/menus/menu_selection.h"
#include "sales/menus/touches.h"
#include "support/pricing_site.h"
#include "ui/components/component_fixture.h"
#include "ui/input/key_ring.h"
#include "ui/input/pointer.h"
#include "ui/window/window.h"

using namespace pricing_site;

namespace {

constexpr int kArticleButton = 13;

int ButtonOf(int code) { return code * 16 + kArticleButton; }

class MenuSelectionTest : public ComponentFixture, protected PricingSite {
  protected:
    void SetUp() override {
        ComponentFixture::SetUp();
        ClearKeysAndState();
        ClearPointerQueue();
        Fill();
    }
    void TearDown() override {
        Restore();
        ClearKeys();
        ComponentFixture::TearDown();
    }
    std::unique_ptr<OrderLine> Select(int menu, std::vector<int> taps, bool escape_after = false) {
        Touches touches(std::move(taps), escape_after);
        std::vector<int> nesting;
        const auto local = table_.Local();
        return MenuSelectionDialog(menu, 0, table_, 2, nesting, &*local, false);
    }

    FakeClock clock_;
};

}  // namespace

TEST_F(MenuSelectionTest, AChoiceForEveryPositionEndsTheDialogWithTheComposedMenu) {
    const auto line = Select(kMenu, {ButtonOf(kSoup), ButtonOf(kSteak), ButtonOf(kBeer)});
    ASSERT_TRUE(line);
    ASSERT_EQ(line->components.size(), 3u);
    EXPECT_EQ(line->components[1].product_code, kSteak);
    EXPECT_EQ(line->components[1].promotion, 1);
    ExpectMoney(-3.65, line->main.base_price);
    ExpectMoney(29.00, line->NetValue());
    EXPECT_EQ(line->main.promotion, 1);
}

TEST_F(MenuSelectionTest, EscapeCancelsAndNonMenusOpenNothing) {
    EXPECT_FALSE(Select(kMenu, {ButtonOf(kSoup)}, true));
    EXPECT_FALSE(Select(kSoup, {}, true));
}

TEST_F(MenuSelectionTest, AMenuAtItsOwnPositionIsChosenAsAPlainArticle) {
    AddMenuEntry(kMenu, 3, kMenu, 1.00);
    const auto line = Select(
        kMenu, {ButtonOf(kSalad), ButtonOf(kChicken), Touches::kWaitFor + ButtonOf(kWater), ButtonOf(kMenu)});
    ASSERT_TRUE(line);
    ASSERT_EQ(line->components.size(), 3u);
    EXPECT_EQ(line->components[2].product_code, kMenu);
    EXPECT_EQ(line->components[2].promotion, 2);
    // 12.00 plus the 1.00 supplement.
    ExpectMoney(13.00 * 2, line->NetValue());
}

TEST_F(MenuSelectionTest, SeventeenArticlesMakeTwoPages) {
    for (int i = 0; i < 17; ++i) {
        AddArticle(200 + i, "Wine", 3, 2);
        AddMenuEntry(kMenu, 3, 200 + i, 0);
    }
    // The last wine is on the second page: without turning it is not there.
    const auto line = Select(
        kMenu, {ButtonOf(kSoup), ButtonOf(kSteak), Touches::kWaitFor + ButtonOf(200), 5, ButtonOf(216)});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->components[2].product_code, 216);
}
