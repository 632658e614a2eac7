// Moving lines between the two working copies of the chosen-lines dialogs, and the marks of a
// partial bill.
#include "sales/moves/line_moves.h"

#include <gtest/gtest.h>

#include <memory>

#include "data/catalogue/local_options.h"
#include "data/catalogue/local_records.h"
#include "data/catalogue/product_records.h"
#include "foundation/settings/program_settings.h"
#include "sales/moves/partial_subtotal.h"
#include "sales/tables/mesa.h"
#include "support/master_folder.h"
#include "support/site_tables.h"
#include "ui/components/list_box.h"

namespace {

enum Article : int { kBurger = 1, kCheese = 2, kBacon = 3, kLarge = 4, kSoup = 5 };

class LineMovesTest : public MasterFolderTest {
  protected:
    void SetUp() override {
        MasterFolderTest::SetUp();
        ProgramSettings.Clear();
        SetLocal(0);
        AddArticle(kBurger, 0, 0);
        AddArticle(kCheese, 1, 1);
        AddArticle(kBacon, 1, 1);  // the same size as the cheese
        AddArticle(kLarge, 1, 2);
        AddArticle(kSoup, 0, 0);
        Mesa::SetLinesPresenter([](const Mesa& mesa, ListBox& list, bool skip_subtotalled) {
            mesa.lines.Show(list, false, skip_subtotalled);
        });
        left_.Open(7, 2, 500);
        right_.header = left_.header;
        right_.state = left_.state;
    }
    void TearDown() override {
        Mesa::SetLinesPresenter(nullptr);
        ProgramSettings.Clear();
        MasterFolderTest::TearDown();
    }
    void SetLocal(int options) {
        LocalRecord local;
        local.code = 1;
        CopyText(local.tables, "1:9");
        local.price_type = 1;
        local.mloc_autf = options;
        site_.Put(local);
    }
    void AddArticle(int code, int type, int size) {
        ProductRecord article;
        article.code = code;
        CopyText(article.short_name, "x");
        article.product_type = type;
        article.product_size = size;
        article.price1 = 1;
        site_.Put(article);
    }
    static LineItem Item(int product, double qnt) {
        LineItem item;
        item.operation_type = 1;
        item.product_code = product;
        item.qnt = qnt;
        item.base_price = 2;
        item.employee_code = 7;
        return item;
    }
    // A burger line of quantity with the add-ons, each of that quantity too.
    static std::unique_ptr<OrderLine> Burger(double quantity, std::initializer_list<int> addons) {
        auto line = std::make_unique<OrderLine>(Item(kBurger, quantity));
        for (int addon : addons) EXPECT_TRUE(line->AddComponent(Item(addon, quantity)));
        return line;
    }
    void Show() {
        left_.ShowLines(left_list_, false);
        right_.ShowLines(right_list_, false);
    }
    void Move(LineMove move, double quantity, bool one_by_one = false) {
        LineMoveOptions options;
        options.quantity = quantity;
        options.one_by_one = one_by_one;
        MoveTableLines(move, left_list_, right_list_, left_, right_, options);
    }

    SiteTables site_;
    Mesa left_{3, 1, true};
    Mesa right_{3, 1, true};
    ListBox left_list_;
    ListBox right_list_;
};

TEST_F(LineMovesTest, PartOfALineTakesItsShareOfTheAddOnsAndOneAddOnOfEachSize) {
    struct Case {
        bool ignore_sizes;
        double bacon_moved;  // the second add-on of the cheese's size
    } cases[] = {{false, 0}, {true, 2}};
    for (const Case& c : cases) {
        OrderLineList from, to;
        from.Append(Burger(5, {kCheese, kBacon, kLarge}));
        EXPECT_DOUBLE_EQ(MoveLineQuantity(to, from, 0, 2, c.ignore_sizes, true), 2);

        ASSERT_EQ(from.Count(), 1);
        ASSERT_EQ(to.Count(), 1);
        EXPECT_DOUBLE_EQ(from.At(0).main.qnt, 3);
        EXPECT_DOUBLE_EQ(to.At(0).main.qnt, 2);
        EXPECT_DOUBLE_EQ(to.At(0).ArticleQuantity(kCheese), 2);
        EXPECT_DOUBLE_EQ(from.At(0).ArticleQuantity(kCheese), 3);
        EXPECT_DOUBLE_EQ(to.At(0).ArticleQuantity(kLarge), 2);
        EXPECT_DOUBLE_EQ(to.At(0).ArticleQuantity(kBacon), c.bacon_moved) << c.ignore_sizes;
        EXPECT_DOUBLE_EQ(from.At(0).ArticleQuantity(kBacon), 5 - c.bacon_moved) << c.ignore_sizes;
    }
}

TEST_F(LineMovesTest, AWholeLineMovesWithEveryPartAndMergesIntoAnEqualLine) {
    OrderLineList from, to;
    from.Append(Burger(2, {kCheese, kBacon}));
    to.Append(Burger(1, {kCheese, kBacon}));
    EXPECT_DOUBLE_EQ(MoveLineQuantity(to, from, 0, 3, false, false), 2);
    EXPECT_TRUE(from.IsEmpty());
    ASSERT_EQ(to.Count(), 1);
    EXPECT_DOUBLE_EQ(to.At(0).main.qnt, 3);
    EXPECT_DOUBLE_EQ(to.At(0).ArticleQuantity(kBacon), 3);
}

TEST_F(LineMovesTest, AQuantityOfNothingOrLessMovesNothing) {
    left_.lines.Append(Burger(3, {kCheese}));
    left_.lines.Append(Item(kSoup, 2));
    Show();
    for (const double quantity : {0.0, -1.0, 1e-9}) {
        Move(LineMove::ChosenRight, quantity);
        Move(LineMove::AllRight, quantity, true);  // would otherwise never end
        ASSERT_EQ(left_.lines.Count(), 2) << quantity;
        EXPECT_DOUBLE_EQ(left_.lines.At(0).main.qnt, 3) << quantity;
        EXPECT_TRUE(right_.lines.IsEmpty()) << quantity;
    }
}

TEST_F(LineMovesTest, TheChosenLineMovesByTheQuantityAndAllLinesMoveBack) {
    left_.lines.Append(Burger(3, {kCheese}));
    left_.lines.Append(Item(kSoup, 2));
    left_.RecalcTotal();
    Show();
    left_list_.SetSelected(left_list_.CodeFromIndex(left_list_.Count() - 1));  // the soup

    Move(LineMove::ChosenRight, 1);
    EXPECT_DOUBLE_EQ(left_.lines.ArticleQuantity(kSoup), 1);
    EXPECT_DOUBLE_EQ(right_.lines.ArticleQuantity(kSoup), 1);
    EXPECT_DOUBLE_EQ(right_.header.total, 2);
    EXPECT_EQ(right_list_.Count(), 1);

    Move(LineMove::AllLeft, 1);
    EXPECT_TRUE(right_.lines.IsEmpty());
    EXPECT_DOUBLE_EQ(left_.lines.ArticleQuantity(kSoup), 2);
    EXPECT_DOUBLE_EQ(left_.header.total, 16);
}

TEST_F(LineMovesTest, APartialBillMarksItsLinesAndTheNextOneOffersOnlyTheRest) {
    Mesa table(3, 1, true);
    table.Open(7, 2, 500);
    table.lines.flags = kServiceChargeRemoved;
    table.lines.Append(Item(kSoup, 3));
    table.lines.Append(Item(kBurger, 1));
    left_.CopyFrom(table);
    left_.ShowLines(left_list_, true);
    right_.ShowLines(right_list_, false);
    left_list_.SelectFirst();

    Move(LineMove::ChosenRight, 2);  // two of the three soups are billed
    MarkPartialSubtotal(table, right_.lines, left_.lines);

    ASSERT_EQ(table.lines.Count(), 3);
    EXPECT_EQ(table.lines.At(0).main.product_code, kSoup);
    EXPECT_DOUBLE_EQ(table.lines.At(0).main.qnt, 2);
    EXPECT_EQ(table.lines.At(0).subtotal_mark, 1);
    EXPECT_DOUBLE_EQ(table.lines.At(1).main.qnt, 1);  // the soup left is not merged into the billed one
    EXPECT_EQ(table.lines.At(1).subtotal_mark, 0);
    EXPECT_EQ(table.lines.At(2).subtotal_mark, 0);
    EXPECT_EQ(table.lines.flags, kServiceChargeRemoved);
    EXPECT_DOUBLE_EQ(table.header.total, 8);

    // The next partial bill: all that is offered moves one by one, the billed soups stay behind.
    left_.CopyFrom(table);
    right_.lines.Clear();
    left_.ShowLines(left_list_, true);
    EXPECT_EQ(left_list_.Count(), 2);
    Move(LineMove::AllRight, 1, true);
    EXPECT_EQ(left_list_.Count(), 0);
    EXPECT_DOUBLE_EQ(right_.lines.ArticleQuantity(kSoup), 1);
    EXPECT_DOUBLE_EQ(right_.lines.ArticleQuantity(kBurger), 1);
    ASSERT_EQ(left_.lines.Count(), 1);
    EXPECT_EQ(left_.lines.At(0).subtotal_mark, 1);
}

}  // namespace
