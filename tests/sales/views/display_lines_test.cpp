// A table's lines on the customer screen's list of the sale.
#include <cstring>

#include "../lines/line_fixture.h"
#include "devices/displays/display_list.h"
#include "sales/tables/mesa.h"

namespace {

LineItem Item(int article, double quantity, double price, const char* name) {
    LineItem item;
    item.product_code = article;
    item.qnt = quantity;
    item.base_price = price;
    item.operation_type = 1;
    std::strcpy(item.description, name);
    return item;
}

class DisplayLines : public LineFixture {
  protected:
    // The display list is shared state that outlives a test, so it is emptied here even when a
    // failed ASSERT ends the body early.
    void TearDown() override { ClearDisplayList(); }
};

}  // namespace

TEST_F(DisplayLines, MainItemsCarryTheirLinesValueAndComponentsNone) {
    Mesa table(5, 1, true);
    OrderLine* burger = table.lines.Append(Item(kBurger, 2, 8, "Burger"));
    ASSERT_TRUE(burger->AddComponent(Item(kCheese, 2, 0.5, "Cheese")));
    ASSERT_TRUE(burger->AddComponent(Item(kBacon, 2, 0, "Bacon")));  // a free component still shows no price
    table.lines.Append(Item(kBeer, 1, 2.5, "Beer"));

    // CopyLinesToDisplay appends, so the list has to start empty for the burger to land at index
    // 0.
    ClearDisplayList();
    table.CopyLinesToDisplay();
    struct Expected {
        int article;
        double quantity;
        const char* name;
        double price;
    } expected[] = {
        {kBurger, 2, "Burger", burger->NetValue()},
        {kCheese, 2, "Cheese", DisplayListItem::kNoPrice},
        {kBacon, 2, "Bacon", DisplayListItem::kNoPrice},
        {kBeer, 1, "Beer", 2.5},
    };
    // The main item carries the whole line: 2 x 8 for the burger, 2 x 0.5 for the cheese and 0 for
    // the bacon make 17. The pointer is used after the beer was appended, so lines must stay in
    // place as others join.
    EXPECT_DOUBLE_EQ(burger->NetValue(), 17);
    auto items = DisplayListItems();
    // An ASSERT, because the loop below indexes expected by the list's size.
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].product_code, expected[i].article) << i;
        EXPECT_DOUBLE_EQ(items[i].quantity, expected[i].quantity) << i;
        EXPECT_EQ(items[i].description.View(), expected[i].name) << i;
        EXPECT_DOUBLE_EQ(items[i].price, expected[i].price) << i;
    }

    // A table's lines follow what is already listed (the lines still to order come after them).
    table.lines.At(1).AddToDisplayList();
    // The beer has no components, so it adds one item to the four already there.
    EXPECT_EQ(DisplayListItems().size(), 5u);
    ClearDisplayList();
    EXPECT_TRUE(DisplayListItems().empty());
}
