/*
 * Drives ShowFollowUpProducts against a small product table and a button column, and checks which
 * products it suggests after a given one. Choices recorded in the global usage ranking go in, and
 * the codes array and the button geometry come out. Because the ranking outlives a test, the
 * fixture clears it on both sides of each one.
 */
#include "sales/screens/follow_up_products.h"

#include <gtest/gtest.h>

#include "data/catalogue/product_records.h"
#include "data/memory/remembered_values.h"
#include "data/memory/usage_ranking.h"
#include "support/site_tables.h"
#include "ui/components/button.h"
#include "ui/dialogs/dialog_fixture.h"

namespace {

class FollowUpProductsTest : public DialogFixture {
  protected:
    void SetUp() override {
        DialogFixture::SetUp();
        UsageRankings().Clear();
        for (int code : {10, 20, 21}) Put(code, 0);
        // The ranking can hold choices after this product too, so its type is what sets it apart
        // from 10, 20 and 21.
        Put(30, 1);  // an add-on
        for (Button& button : buttons_) button.Init(&window_, 55, 13, 9, 5, "", 16011, 255, 0);
    }
    void TearDown() override {
        UsageRankings().Clear();
        DialogFixture::TearDown();
    }
    void Put(int code, int type) {
        ProductRecord product{};
        product.code = code;
        product.product_type = type;
        product.forsale = 1;
        CopyText(product.button_name, "P");
        tables_.Put(product);
    }

    SiteTables tables_;
    Window window_{0, 0, 71, 56, ""};
    Button buttons_[kFollowUpButtons];
    std::array<int, kFollowUpButtons> codes_{};
    SalesLayout layout_;
};

TEST_F(FollowUpProductsTest, TheMostOrderedAfterShareTheColumnInRankOrder) {
    // Three choices of 21 against one of 20 put 21 first, although 20 has the lower code.
    for (int i = 0; i < 3; ++i) UsageRankings().Choose(10, 21);
    UsageRankings().Choose(10, 20);
    UsageRankings().Choose(10, 99);  // no longer a product
    ShowFollowUpProducts(10, buttons_, codes_, layout_, false);

    EXPECT_EQ(codes_, (std::array<int, kFollowUpButtons>{21, 20, 0, 0}));
    EXPECT_TRUE(buttons_[0].IsVisible());
    EXPECT_TRUE(buttons_[1].IsVisible());
    EXPECT_FALSE(buttons_[2].IsVisible());
    EXPECT_EQ(buttons_[0].top, 13);
    EXPECT_EQ(buttons_[1].top, 13 + buttons_[0].height);
    // The two buttons share 19 units, which do not halve evenly, so the next check lets the first
    // be the taller.
    EXPECT_EQ(buttons_[0].height + buttons_[1].height, 19);
    EXPECT_GE(buttons_[0].height, buttons_[1].height);
    EXPECT_GE(buttons_[1].height, 5);
}

TEST_F(FollowUpProductsTest, WithoutRankingOneBlankButtonAndAnAddOnChangesNothing) {
    ShowFollowUpProducts(10, buttons_, codes_, layout_, false);
    EXPECT_EQ(codes_, (std::array<int, kFollowUpButtons>{}));
    EXPECT_TRUE(buttons_[0].IsVisible());
    EXPECT_EQ(buttons_[0].height, 19);
    EXPECT_FALSE(buttons_[1].IsVisible());
    EXPECT_NE(buttons_[0].transparent, 0) << "the blank one shows no face";

    UsageRankings().Choose(10, 20);
    UsageRankings().Choose(30, 21);
    ShowFollowUpProducts(10, buttons_, codes_, layout_, false);
    // Product 30 has 21 ranked after it, yet codes_[0] stays 20: the call for an add-on leaves the
    // earlier suggestion standing.
    ShowFollowUpProducts(30, buttons_, codes_, layout_, false);
    EXPECT_EQ(codes_[0], 20);
    EXPECT_EQ(buttons_[0].transparent, 0) << "a suggestion has its face back";
}

}  // namespace
