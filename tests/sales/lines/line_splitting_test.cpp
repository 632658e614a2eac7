// Cutting lines into pieces and taking lines out of a table by best matches.
#include "data/catalogue/product_records.h"
#include "line_fixture.h"

namespace {

// Employee 1 is the default, so two items differ in employee only where a test asks for it, as the
// match scores do. Fields not set here keep the defaults of LineItem.
LineItem Item(int article, double quantity, double price, int employee = 1) {
    LineItem item;
    item.product_code = article;
    item.qnt = quantity;
    item.base_price = price;
    item.employee_code = employee;
    item.operation_type = 1;
    return item;
}

class LineSplitting : public LineFixture {
  protected:
    // Rows with the same menu and position are alternatives for that position, so two calls with
    // position 1 offer a choice of two articles.
    void AddMenuChoice(int menu, int position, int article, double cost) {
        PromotionRecord record;
        record.menu_code = menu;
        record.product_pos = position;
        record.product_code = article;
        record.cost = cost;
        site.Put(record);
    }
};

}  // namespace

// Three burgers cut by 1 give three pieces. The size 5 add-ons total 3, so each piece is due 3 / 3
// = 1 of them, whichever article it is; the sauce is shared out separately, also 3 / 3 = 1.
TEST_F(LineSplitting, PiecesShareAddOnsOfOneSizeAndTheLastTakesTheRest) {
    OrderLine burger(Item(kBurger, 3, 8));
    for (int part : {kCheese, kBacon, kCheese}) ASSERT_TRUE(burger.AddComponent(Item(part, 1, 0.5)));
    ASSERT_TRUE(burger.AddComponent(Item(kSauce, 3, 0.2)));
    OrderLineList pieces;
    burger.Split(pieces, 1, false);

    // Split moves the contents into the pieces and leaves the source line drained, so the caller
    // must not go on using it as a full line.
    EXPECT_DOUBLE_EQ(burger.main.qnt, 0);
    EXPECT_TRUE(burger.components.empty());
    ASSERT_EQ(pieces.Count(), 3);
    for (int i = 0; i < 3; ++i) {
        const OrderLine& piece = pieces.At(i);
        EXPECT_DOUBLE_EQ(piece.main.qnt, 1);
        double size_5 = 0;
        for (const LineItem& part : piece.components)
            if (part.product_code != kSauce) size_5 += part.qnt;
        EXPECT_DOUBLE_EQ(size_5, 1) << i;
        EXPECT_DOUBLE_EQ(piece.ArticleQuantity(kSauce), 1) << i;  // another size: one each
    }
    // Add-ons are handed out in the order they were added: cheese to the first piece, bacon to the
    // second.
    EXPECT_EQ(pieces.At(0).components[0].product_code, kCheese);
    EXPECT_EQ(pieces.At(1).components[0].product_code, kBacon);

    // The last piece takes every add-on still left.
    OrderLine crowded(Item(kBurger, 2, 8));
    // Three add-ons do not divide evenly over two burgers: the first piece gets one and the last
    // gets two, so nothing is lost.
    for (int part : {kCheese, kBacon, kCheese}) ASSERT_TRUE(crowded.AddComponent(Item(part, 1, 0.5)));
    OrderLineList two;
    crowded.Split(two, 1, false);
    ASSERT_EQ(two.Count(), 2);
    EXPECT_EQ(two.At(0).components.size(), 1u);
    EXPECT_EQ(two.At(1).components.size(), 2u);

    OrderLineList whole;  // a piece of nothing is the whole line
    OrderLine beer(Item(kBeer, 2, 2));
    beer.Split(whole, 0, false);
    ASSERT_EQ(whole.Count(), 1);
    EXPECT_DOUBLE_EQ(whole.At(0).main.qnt, 2);
}

// The choice rows make this a choice menu. Half a soup over two menus is 0.5 / 2 = 0.25 in each
// piece, not a whole part given to one of them.
TEST_F(LineSplitting, AChoiceMenuSplitsItsFractionalPartsByShare) {
    AddMenuChoice(kMenu, 1, kSoup, 0);
    AddMenuChoice(kMenu, 1, kSalad, 0);
    OrderLine menu(Item(kMenu, 2, 10));
    ASSERT_TRUE(menu.AddComponent(Item(kSoup, 0.5, 0)));
    OrderLineList pieces;
    menu.Split(pieces, 1, false);
    ASSERT_EQ(pieces.Count(), 2);
    EXPECT_DOUBLE_EQ(pieces.At(0).components.at(0).qnt, 0.25);
    EXPECT_DOUBLE_EQ(pieces.At(1).components.at(0).qnt, 0.25);
}

// Three beers are taken from two lines of 2: one line is used up and disappears, the other keeps 4
// - 3 = 1. The returned 1 stands for the wine, which the table does not have.
TEST_F(LineSplitting, SubtractingTakesFromTheBestMatchesFirst) {
    OrderLineList table;
    table.Append(Item(kBeer, 2, 2));
    table.Append(Item(kBeer, 2, 2));
    table.Append(Item(kBurger, 1, 8));
    OrderLineList take;
    take.Append(Item(kBeer, 3, 2));
    take.Append(Item(kWine, 1, 4));  // nothing matches it

    EXPECT_EQ(table.Subtract(take, 0, false, false), 1);
    ASSERT_EQ(table.Count(), 2);
    EXPECT_DOUBLE_EQ(table.At(0).main.qnt, 1);
    EXPECT_EQ(table.At(1).main.product_code, kBurger);
    ASSERT_EQ(take.Count(), 1);  // what was really taken, merged
    EXPECT_DOUBLE_EQ(take.At(0).main.qnt, 3);
}

TEST_F(LineSplitting, MatchScoresPreferTheSameEmployeeAndTheSameParts) {
    const OrderLine wanted(Item(kBeer, 1, 2, 1));
    const OrderLine mine(Item(kBeer, 1, 2, 1));
    const OrderLine theirs(Item(kBeer, 1, 2, 2));
    // An identical line scores 100. Another employee lowers the score but keeps it above 0, so
    // such a line can still be taken; another article gives 0.
    EXPECT_EQ(mine.MatchScore(wanted, 0), 100);
    EXPECT_GT(theirs.MatchScore(wanted, 0), 0);
    EXPECT_LT(theirs.MatchScore(wanted, 0), mine.MatchScore(wanted, 0));
    EXPECT_EQ(OrderLine(Item(kWine, 1, 2)).MatchScore(wanted, 0), 0);

    OrderLine with_cheese(Item(kBurger, 1, 8));
    ASSERT_TRUE(with_cheese.AddComponent(Item(kCheese, 1, 0.5)));
    const OrderLine bare(Item(kBurger, 1, 8));
    EXPECT_EQ(with_cheese.MatchScore(bare, 1), 0);  // options ask for the same parts
    EXPECT_GT(with_cheese.MatchScore(bare, 0), 0);

    // The components of the line to take come from the best line's parts, or from whole lines.
    OrderLineList table;
    // The table gets a copy, which it owns through the unique_ptr.
    table.Append(std::make_unique<OrderLine>(with_cheese));
    table.Append(Item(kCheese, 1, 0.5));
    OrderLineList take;
    OrderLine* line = take.Append(Item(kBurger, 1, 8));
    // Two cheeses are wanted with one burger: one comes from the burger line's own add-on, the
    // other from the separate cheese line. That empties the table and leaves nothing unmatched,
    // hence the result 0.
    ASSERT_TRUE(line->AddComponent(Item(kCheese, 2, 0.5)));
    EXPECT_EQ(table.Subtract(take, 0, true, false), 0);
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_DOUBLE_EQ(take.ArticleQuantity(kCheese), 2);
}
